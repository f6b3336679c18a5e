// Assets: where pictures, sounds and particle descriptions are found, and the size of a picture
// read from its PNG header (no decoding). Sizes are cached per file name.
#pragma once

#include "engine/math/Rect.h"

#include <optional>
#include <string>

namespace engine {

class Assets {
public:
    static void setRoot(const std::string& dir);
    static const std::string& root();
    // root/name, or name itself when it is absolute.
    static std::string fullPath(const std::string& name);
    static bool exists(const std::string& name);
    // Pixel size from the PNG header; nullopt (and one log line per file) when missing or not PNG.
    static std::optional<Size> pictureSize(const std::string& name);
    static void clearCache();
};

// The size the engine assumes for a picture it cannot read.
inline constexpr Size kPlaceholderSize{64.0f, 64.0f};

} // namespace engine
