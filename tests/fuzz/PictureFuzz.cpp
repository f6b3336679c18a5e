// Fuzz target: the picture-size reader (a PNG's signature and IHDR), the picture decoder (libpng,
// as every platform decodes pictures) and the embedded picture's decoder (inflate with its bound).
// What the reader accepts is within the size limit, a decoded picture has the header's size and
// four bytes a pixel (a refused one a reason), and the embedded decoder never gives more than a
// PNG of that size can hold.
#include "engine/base/Assets.h"
#include "engine/particles/ParticleConfigLoader.h"
#include "engine/render/PngCodec.h"

#include "../HostileFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const char* why = "";
    if (const auto header = engine::readPngHeader(bytes, why)) {
        if (header->width == 0 || header->height == 0 || header->width > engine::kMaxPictureSide ||
            header->height > engine::kMaxPictureSide ||
            engine::pngImageDataBytes(*header) < header->height) {
            std::abort();
        }
        engine::PixelImage image;
        std::string why;
        if (engine::decodePng(bytes, engine::PixelOrder::Rgba, image, why)) {
            if (static_cast<std::uint32_t>(image.width) != header->width ||
                static_cast<std::uint32_t>(image.height) != header->height ||
                image.pixels.size() != std::size_t{header->width} * header->height * 4) {
                std::abort();
            }
        } else if (why.empty() || !image.pixels.empty()) {
            std::abort();
        }
    } else if (why == nullptr || *why == '\0') {
        std::abort();
    }
    // The same bytes as a compressed embedded picture.
    std::string picture;
    std::string problem;
    if (engine::decodeTextureImageData(hostile::base64(bytes), picture, problem)) {
        const auto header = engine::readPngHeader(picture, why);
        if (!header || picture.size() > engine::kMaxPictureFileBytes) {
            std::abort();
        }
    } else if (problem.empty() || !picture.empty()) {
        std::abort();
    }
    return 0;
}
