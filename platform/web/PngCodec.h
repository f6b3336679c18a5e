// PngCodec: PNG pictures to and from straight-alpha RGBA pixels, in C++ on zlib, so that the
// browser build decodes the game's pictures to the same pixels as the desktop's image library.
// Decodes every PNG colour type at bit depths 1 to 16 (16-bit samples keep their high byte, as
// the desktop's loader does), with transparency chunks and Adam7 interlacing, checking every
// chunk's CRC; other ancillary chunks (gamma, colour profiles) are ignored there too. Encodes 8-bit
// RGBA without filtering. It does not read files or know about textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes: R, G, B, A, rows top down
};

// The largest side decoded (bigger pictures are refused before any memory is taken for them).
inline constexpr int kMaxPngSide = 8192;

// Decodes `size` bytes at `data`; false with `why` set when they are not a PNG it can read.
bool decodePng(const std::uint8_t* data, std::size_t size, RgbaImage& out, std::string& why);
// The image as a PNG file's bytes.
std::string encodePng(const RgbaImage& image);

} // namespace engine
