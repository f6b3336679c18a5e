// AffineTransform: 2D affine map  x' = a x + c y + tx,  y' = b x + d y + ty.
#pragma once

#include "engine/math/Rect.h"

namespace engine {

struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(Vec2 t);
    static AffineTransform scaling(float sx, float sy);
    // Rotation by `degrees` clockwise as seen on screen (y up), the engine's convention.
    static AffineTransform rotationClockwise(float degrees);

    // (this * o)(p) == this(o(p))
    AffineTransform operator*(const AffineTransform& o) const;
    Vec2 apply(Vec2 p) const;
    // Axis-aligned box of the transformed rect; an empty input stays empty (at the mapped origin).
    Rect apply(const Rect& r) const;
    AffineTransform inverse() const;
};

} // namespace engine
