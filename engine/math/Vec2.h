// Vec2: a 2D point or vector in design units (floats). Plain data with the usual arithmetic.
#pragma once

#include <cmath>

namespace engine {

// Does componentwise arithmetic on a pair of floats that starts at (0, 0); the compound
// assignments change the vector in place, the other operators return a new one.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Exact comparison of both floats with no tolerance, so results that differ only by rounding
    // are unequal.
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    // Symmetric, since length squares the differences: (1, 1) to (4, 5) gives (-3, -4), then
    // sqrt(9 + 16) = 5.
    float distance(Vec2 o) const { return (*this - o).length(); }
};

} // namespace engine
