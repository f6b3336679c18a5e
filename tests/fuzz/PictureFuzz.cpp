// Fuzz target: the picture-size reader (a PNG's signature and IHDR) and the embedded picture's
// decoder (inflate with its bound). What the reader accepts is within the size limit, and the
// decoder never gives more than a PNG of that size can hold.
#include "engine/base/Assets.h"
#include "engine/particles/ParticleConfigLoader.h"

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
