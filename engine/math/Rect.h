// Size and Rect: axis-aligned extents in design units. An empty rect (zero or negative width or
// height) contains no point and meets no rect; otherwise edges are inclusive.
#pragma once

#include "engine/math/Vec2.h"

namespace engine {

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr bool operator==(const Rect&) const = default;

    constexpr float minX() const { return origin.x; }
    constexpr float minY() const { return origin.y; }
    constexpr float maxX() const { return origin.x + size.width; }
    constexpr float maxY() const { return origin.y + size.height; }
    constexpr float midX() const { return origin.x + size.width * 0.5f; }
    constexpr float midY() const { return origin.y + size.height * 0.5f; }
    constexpr bool isEmpty() const { return !(size.width > 0.0f) || !(size.height > 0.0f); }

    constexpr bool containsPoint(Vec2 p) const {
        return !isEmpty() && p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    constexpr bool intersectsRect(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && minX() <= o.maxX() && o.minX() <= maxX() &&
               minY() <= o.maxY() && o.minY() <= maxY();
    }
};

} // namespace engine
