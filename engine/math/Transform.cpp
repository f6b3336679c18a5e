// AffineTransform: construction, composition, application to points and boxes, inversion.
// Rotation snaps values that are zero in exact arithmetic (multiples of 90 degrees) to exactly 0,
// so right-angle turns map grid points to grid points without float dust.
#include "engine/math/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

AffineTransform AffineTransform::translation(Vec2 t) {
    AffineTransform m;
    m.tx = t.x;
    m.ty = t.y;
    return m;
}

AffineTransform AffineTransform::scaling(float sx, float sy) {
    AffineTransform m;
    m.a = sx;
    m.d = sy;
    return m;
}

AffineTransform AffineTransform::rotationClockwise(float degrees) {
    if (degrees == 0.0f) {
        return identity(); // the common case, without trigonometry
    }
    // Clockwise on screen with y up is a negative mathematical angle.
    const double radians = -static_cast<double>(degrees) * std::numbers::pi / 180.0;
    auto snap = [](double v) { return std::fabs(v) < 1e-12 ? 0.0f : static_cast<float>(v); };
    const float cs = snap(std::cos(radians));
    const float sn = snap(std::sin(radians));
    AffineTransform m;
    m.a = cs;
    m.b = sn;
    m.c = -sn;
    m.d = cs;
    return m;
}

AffineTransform AffineTransform::operator*(const AffineTransform& o) const {
    AffineTransform r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

Vec2 AffineTransform::apply(Vec2 p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isEmpty()) {
        return Rect(apply(r.origin), Size());
    }
    const Vec2 p0 = apply(Vec2(r.minX(), r.minY()));
    const Vec2 p1 = apply(Vec2(r.maxX(), r.minY()));
    const Vec2 p2 = apply(Vec2(r.minX(), r.maxY()));
    const Vec2 p3 = apply(Vec2(r.maxX(), r.maxY()));
    const float minX = std::min({p0.x, p1.x, p2.x, p3.x});
    const float maxX = std::max({p0.x, p1.x, p2.x, p3.x});
    const float minY = std::min({p0.y, p1.y, p2.y, p3.y});
    const float maxY = std::max({p0.y, p1.y, p2.y, p3.y});
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::inverse() const {
    const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
    if (det == 0.0 || !std::isfinite(det)) {
        // A collapsed node (scale 0) has no inverse; map everything onto its origin rather than
        // producing infinities.
        return AffineTransform{0, 0, 0, 0, 0, 0};
    }
    const double inv = 1.0 / det;
    AffineTransform r;
    r.a = static_cast<float>(d * inv);
    r.b = static_cast<float>(-b * inv);
    r.c = static_cast<float>(-c * inv);
    r.d = static_cast<float>(a * inv);
    r.tx = static_cast<float>((static_cast<double>(c) * ty - static_cast<double>(d) * tx) * inv);
    r.ty = static_cast<float>((static_cast<double>(b) * tx - static_cast<double>(a) * ty) * inv);
    return r;
}

} // namespace engine
