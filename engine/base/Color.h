// Colours: Color3B/Color4B (8-bit channels) for layers, Color4F (0..1) for particles.
#pragma once

#include <cstdint>

namespace engine {

struct Color4B {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color4B&) const = default;
};

struct Color4F {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color4F&) const = default;
};

} // namespace engine
