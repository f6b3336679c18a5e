// Assets: where pictures, sounds and particle descriptions are found, and the size of a picture
// read from its PNG header (no decoding). Sizes are cached per file. Pictures are PNG files of
// at most kMaxPictureSide pixels on either side; anything larger is refused before it is decoded.
#pragma once

#include "engine/math/Rect.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

inline constexpr std::uint32_t kMaxPictureSide = 4096;
// A picture file larger than this is refused unread (a 4096 x 4096 picture is a few MB).
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} << 20;

// What a PNG's signature and IHDR chunk say.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    bool interlaced = false;
};
// The bytes that hold the signature and the IHDR chunk.
inline constexpr std::size_t kPngHeaderBytes = 33;

// Reads the header from the first bytes of a file; nullopt with `why` when they are not a PNG
// header or the picture is larger than kMaxPictureSide on a side.
std::optional<PngHeader> readPngHeader(std::string_view bytes, const char*& why);
// The size of the picture's inflated image data (every scanline with its filter byte, each pass
// of an interlaced one): what a PNG of this header needs, at most.
std::size_t pngImageDataBytes(const PngHeader& header);

class Assets {
public:
    // A folder named from the working directory is kept as its absolute name (it names the same
    // folder after a change of directory, and a full path made from it is full).
    static void setRoot(const std::string& dir);
    static const std::string& root();
    // root/name, or name itself when it is absolute.
    static std::string fullPath(const std::string& name);
    static bool exists(const std::string& name);
    // Pixel size from the PNG header; nullopt (and one log line per file) when missing, not a
    // regular file, not PNG or too large. A name and its full path are the same file.
    static std::optional<Size> pictureSize(const std::string& name);
    static void clearCache();
    // A pack of assets is still on their way (the browser starts the game with the first
    // screen's and fetches the others after): true from setArriving(pack, true) until
    // setArriving(pack, false) says they are there, which also forgets the pictures that could
    // not be read before. The packs are the program's names; on the desktop none is ever
    // arriving.
    static void setArriving(const std::string& pack, bool arriving);
    static bool arriving(const std::string& pack);
    // Some pack is still on its way: a file not there yet may still come.
    static bool anyArriving();
};

// The size the engine assumes for a picture it cannot read.
inline constexpr Size kPlaceholderSize{64.0f, 64.0f};

} // namespace engine
