// PngCodec: PNG files to and from 8-bit pixels with straight alpha, on libpng, for every platform
// (the desktop links the machine's libpng, the browser build its own copy). Every colour type at
// bit depths 1 to 16 decodes to four bytes a pixel: 16-bit samples keep their high byte, palettes
// and grey become colour, transparency chunks become alpha, pictures without alpha get 255, Adam7
// is undone; no gamma or colour profile is applied (as SDL_image does). libpng's own messages
// never reach stderr: they come back as `why` (the error, or the warnings of a picture that still
// decoded) for the caller's one log line. Pictures larger than kMaxPictureSide are refused before
// any memory is taken for them. It does not read files or know about textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The order of a pixel's four bytes in memory: R G B A, or B G R A (SDL's ARGB8888 on a
// little-endian machine).
enum class PixelOrder : std::uint8_t { Rgba, Bgra };

struct PixelImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes, rows top down
};

// Decodes `bytes` into `out` with its pixels in `order`. False with `why` (libpng's error) when
// they are not a PNG it can read; true with `why` empty, or holding libpng's warnings for a
// damaged but readable picture (a bad ancillary chunk). With `shrink` above 1 the picture comes
// out that many times smaller on each side (rounded up), each pixel the average of the block it
// stands for, on premultiplied alpha; the whole picture is then never held at its full size
// (but for an interlaced one, whose passes need it).
bool decodePng(std::string_view bytes, PixelOrder order, PixelImage& out, std::string& why,
               int shrink = 1);
// The image (R G B A) as a PNG file's bytes; empty when it cannot be encoded.
std::string encodePng(const PixelImage& image);

} // namespace engine
