// TriangleFill: SDL 2.26's software triangle (SDL_triangle.c's rules: one bit of fixed point,
// edge functions stepped per pixel, the top-left rule as a bias of -1) with each row's covered
// span solved for once and the texel position kept as an exact quotient and remainder.
#include "platform/desktop/TriangleFill.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::trianglefill {
namespace {

struct Point {
    std::int64_t x = 0, y = 0;
};

// (b - a) x (c - a), as SDL's cross_product.
std::int64_t cross(const Point& a, const Point& b, std::int64_t cx, std::int64_t cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

bool topLeft(const Point& a, const Point& b, bool clockwise) {
    if (clockwise) {
        return (a.y == b.y && a.x < b.x) || b.y < a.y;
    }
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

std::int64_t floorDiv(std::int64_t n, std::int64_t d) { // d > 0
    const std::int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { // d > 0
    return -floorDiv(-n, d);
}

// n / d truncated (C's division), stepped by a constant: n = q * d + r with 0 <= r < d.
struct Stepper {
    std::int64_t q = 0, r = 0, dq = 0, dr = 0, d = 1;
    void start(std::int64_t n, std::int64_t step, std::int64_t div) {
        d = div;
        q = floorDiv(n, d);
        r = n - q * d;
        dq = floorDiv(step, d);
        dr = step - dq * d;
    }
    // The quotient rounded down: below 0 it differs from C's division, which rounds towards 0,
    // but a texel below 0 is taken as 0 either way.
    int value() const { return static_cast<int>(q); }
    void next() { // without a branch: the carry comes at no pattern a predictor could learn
        r += dr;
        const std::int64_t carry = r >= d ? 1 : 0;
        r -= d & -carry;
        q += dq + carry;
    }
};

// A pixel's four channels (B G R A) as 16-bit lanes, worked on at once: SSE2's where there is
// SSE2, GCC's vectors otherwise.
#if defined(__SSE2__)
using Lanes = __m128i;
Lanes load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}
void store(std::uint8_t* p, Lanes x) {
    const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
    std::memcpy(p, &v, 4);
}
Lanes lanes(std::uint16_t b, std::uint16_t g, std::uint16_t r, std::uint16_t a) {
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r),
                          static_cast<short>(a), 0, 0, 0, 0);
}
Lanes mul(Lanes x, Lanes y) {
    return _mm_mullo_epi16(x, y);
}
Lanes add(Lanes x, Lanes y) {
    return _mm_add_epi16(x, y);
}
Lanes sub(Lanes x, Lanes y) {
    return _mm_sub_epi16(x, y);
}
Lanes both(Lanes x, Lanes y) {
    return _mm_and_si128(x, y);
}
Lanes atMost255(Lanes x) {
    return _mm_min_epi16(x, _mm_set1_epi16(255));
}
// Every lane the alpha lane's value.
Lanes alphaEverywhere(Lanes x) {
    return _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3));
}
Lanes withAlpha(Lanes x, Lanes from) { // x's colour lanes, from's alpha lane
    const Lanes alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, 0);
    return _mm_or_si128(_mm_andnot_si128(alpha, x), _mm_and_si128(alpha, from));
}
// x / 255 in each lane, exact for x up to 65534 (a product of two bytes is at most 65025).
Lanes div255(Lanes x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                          8);
}
#else
typedef std::uint16_t Lanes __attribute__((vector_size(8)));
typedef std::uint8_t Bytes __attribute__((vector_size(4)));
Lanes load(const std::uint8_t* p) {
    Bytes b;
    std::memcpy(&b, p, 4);
    return __builtin_convertvector(b, Lanes);
}
void store(std::uint8_t* p, Lanes x) {
    const Bytes b = __builtin_convertvector(x, Bytes);
    std::memcpy(p, &b, 4);
}
Lanes lanes(std::uint16_t b, std::uint16_t g, std::uint16_t r, std::uint16_t a) {
    return Lanes{b, g, r, a};
}
Lanes mul(Lanes x, Lanes y) {
    return x * y;
}
Lanes add(Lanes x, Lanes y) {
    return x + y;
}
Lanes sub(Lanes x, Lanes y) {
    return x - y;
}
Lanes both(Lanes x, Lanes y) {
    return x & y;
}
Lanes atMost255(Lanes x) {
    return x > 255 ? Lanes{255, 255, 255, 255} : x;
}
Lanes alphaEverywhere(Lanes x) {
    return Lanes{x[3], x[3], x[3], x[3]};
}
Lanes withAlpha(Lanes x, Lanes from) {
    return Lanes{x[0], x[1], x[2], from[3]};
}
Lanes div255(Lanes x) {
    return (x + 1 + (x >> 8)) >> 8;
}
#endif

// The pixel work, SDL_BlitTriangle_Slow's arithmetic (its fast copy gives the same bytes):
// texel times the colour (truncated), then for blending premultiplied (truncated: SDL does it
// only below 255, where x * 255 / 255 is x anyway) and blended. kClamp: texels outside the
// picture are taken from its edge (a span wholly inside needs no such care).
template <DrawBlend kBlend, bool kClamp>
void span(std::uint8_t* out, int count, bool dstAlpha, const Pixels& src, Stepper& sx, Stepper& sy,
          Color4B c) {
    const Lanes mod = lanes(c.b, c.g, c.r, c.a);
    const bool modulate = c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255;
    const Lanes all = lanes(255, 255, 255, 255);
    const Lanes keep = lanes(255, 255, 255, dstAlpha ? 255 : 0);
    for (int i = 0; i < count; ++i, out += 4) {
        int tx = sx.value(), ty = sy.value();
        if constexpr (kClamp) {
            tx = std::clamp(tx, 0, src.w - 1);
            ty = std::clamp(ty, 0, src.h - 1);
        }
        sx.next();
        sy.next();
        Lanes t = load(src.data + static_cast<std::ptrdiff_t>(ty) * src.pitch + tx * 4);
        if (modulate) {
            t = div255(mul(t, mod));
        }
        Lanes d;
        if constexpr (kBlend == DrawBlend::Opaque) {
            d = t;
        } else {
            const Lanes a = alphaEverywhere(t);
            const Lanes pre = div255(mul(t, withAlpha(a, all)));
            const Lanes below = load(out);
            if constexpr (kBlend == DrawBlend::Normal) {
                d = add(pre, div255(mul(below, sub(all, a))));
            } else {
                d = withAlpha(atMost255(add(pre, below)), below);
            }
        }
        store(out, both(d, keep));
    }
}

template <DrawBlend kBlend>
void span(std::uint8_t* out, int count, bool dstAlpha, const Pixels& src, Stepper& sx, Stepper& sy,
          Color4B c, bool inside) {
    if (inside) {
        span<kBlend, false>(out, count, dstAlpha, src, sx, sy, c);
    } else {
        span<kBlend, true>(out, count, dstAlpha, src, sx, sy, c);
    }
}

} // namespace

void triangle(const Pixels& dst, bool dstAlpha, const Clip& clip, const Pixels& src,
              const DrawVertex& a, const DrawVertex& b, const DrawVertex& c, Color4B colour,
              DrawBlend blend) {
    if (src.data == nullptr || src.w <= 0 || src.h <= 0 || dst.data == nullptr) {
        return;
    }
    // Vertices as SDL queues them: whole pixels (truncated) in one bit of fixed point; texels
    // truncated.
    const auto fixed = [](const DrawVertex& v) {
        return Point{static_cast<std::int64_t>(static_cast<int>(v.x)) * 2,
                     static_cast<std::int64_t>(static_cast<int>(v.y)) * 2};
    };
    const auto texel = [&](const DrawVertex& v) {
        return Point{static_cast<int>(v.u * static_cast<float>(src.w)),
                     static_cast<int>(v.v * static_cast<float>(src.h))};
    };
    const Point d0 = fixed(a), d1 = fixed(b), d2 = fixed(c);
    Point s0 = texel(a), s1 = texel(b), s2 = texel(c);
    // Texels at the far edge of the triangle's texel box are taken one in (SDL keeps them within
    // the box's last texel).
    const std::int64_t maxU = std::max({s0.x, s1.x, s2.x}), minU = std::min({s0.x, s1.x, s2.x});
    const std::int64_t maxV = std::max({s0.y, s1.y, s2.y}), minV = std::min({s0.y, s1.y, s2.y});
    for (Point* s : {&s0, &s1, &s2}) {
        s->x -= maxU > minU && s->x == maxU ? 1 : 0;
        s->y -= maxV > minV && s->y == maxV ? 1 : 0;
    }
    std::int64_t area = cross(d0, d1, d2.x, d2.y);
    if (area == 0) {
        return;
    }
    const bool clockwise = area > 0;
    area = std::abs(area);
    // The bounding box in pixels, within the target and the clip.
    const std::int64_t minX = std::min({d0.x, d1.x, d2.x}), maxX = std::max({d0.x, d1.x, d2.x});
    const std::int64_t minY = std::min({d0.y, d1.y, d2.y}), maxY = std::max({d0.y, d1.y, d2.y});
    std::int64_t x0 = minX / 2, y0 = minY / 2;
    std::int64_t x1 = x0 + (maxX - minX) / 2, y1 = y0 + (maxY - minY) / 2;
    x0 = std::max<std::int64_t>({x0, 0, clip.x0});
    y0 = std::max<std::int64_t>({y0, 0, clip.y0});
    x1 = std::min<std::int64_t>({x1, dst.w, clip.x1});
    y1 = std::min<std::int64_t>({y1, dst.h, clip.y1});
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    const int sign = clockwise ? 1 : -1;
    // Edge functions at the first pixel's centre and their steps a pixel right and down.
    const std::int64_t px = x0 * 2 + 1, py = y0 * 2 + 1;
    std::int64_t row[3] = {sign * cross(d1, d2, px, py), sign * cross(d2, d0, px, py),
                           sign * cross(d0, d1, px, py)};
    const std::int64_t stepX[3] = {sign * (d1.y - d2.y) * 2, sign * (d2.y - d0.y) * 2,
                                   sign * (d0.y - d1.y) * 2};
    const std::int64_t stepY[3] = {sign * (d2.x - d1.x) * 2, sign * (d0.x - d2.x) * 2,
                                   sign * (d1.x - d0.x) * 2};
    const std::int64_t bias[3] = {topLeft(d1, d2, clockwise) ? 0 : -1,
                                  topLeft(d2, d0, clockwise) ? 0 : -1,
                                  topLeft(d0, d1, clockwise) ? 0 : -1};
    // Texel = (w0 (s0 - s2) + w1 (s1 - s2) + s2 area) / area, per axis.
    const std::int64_t ux0 = s0.x - s2.x, ux1 = s1.x - s2.x, uy0 = s0.y - s2.y, uy1 = s1.y - s2.y;
    const std::int64_t width = x1 - x0;
    for (std::int64_t y = y0; y < y1; ++y) {
        // The pixels where every edge function (biased) is at least 0.
        std::int64_t lo = 0, hi = width - 1;
        for (int e = 0; e < 3 && lo <= hi; ++e) {
            const std::int64_t w = row[e] + bias[e];
            if (stepX[e] > 0) {
                lo = std::max(lo, ceilDiv(-w, stepX[e]));
            } else if (stepX[e] < 0) {
                hi = std::min(hi, floorDiv(w, -stepX[e]));
            } else if (w < 0) {
                hi = -1;
            }
        }
        if (lo <= hi) {
            const std::int64_t w0 = row[0] + lo * stepX[0], w1 = row[1] + lo * stepX[1];
            const std::int64_t nx = ux0 * w0 + ux1 * w1 + s2.x * area;
            const std::int64_t ny = uy0 * w0 + uy1 * w1 + s2.y * area;
            const std::int64_t dnx = ux0 * stepX[0] + ux1 * stepX[1];
            const std::int64_t dny = uy0 * stepX[0] + uy1 * stepX[1];
            const int count = static_cast<int>(hi - lo + 1);
            // The texels run straight along the span: its ends tell whether all are inside.
            const auto within = [&](std::int64_t n, std::int64_t dn, int size) {
                const std::int64_t first = floorDiv(n, area);
                const std::int64_t last = floorDiv(n + dn * (count - 1), area);
                return first >= 0 && last >= 0 && first < size && last < size;
            };
            const bool inside = within(nx, dnx, src.w) && within(ny, dny, src.h);
            Stepper sx, sy;
            sx.start(nx, dnx, area);
            sy.start(ny, dny, area);
            std::uint8_t* out = dst.data + y * dst.pitch + (x0 + lo) * 4;
            switch (blend) {
            case DrawBlend::Normal:
                span<DrawBlend::Normal>(out, count, dstAlpha, src, sx, sy, colour, inside);
                break;
            case DrawBlend::Additive:
                span<DrawBlend::Additive>(out, count, dstAlpha, src, sx, sy, colour, inside);
                break;
            case DrawBlend::Opaque:
                span<DrawBlend::Opaque>(out, count, dstAlpha, src, sx, sy, colour, inside);
                break;
            }
        }
        for (int e = 0; e < 3; ++e) {
            row[e] += stepY[e];
        }
    }
}

void quad(const Pixels& dst, bool dstAlpha, const Clip& clip, const Pixels& src,
          const DrawVertex* corners, DrawBlend blend) {
    const Color4B c = corners[0].colour;
    triangle(dst, dstAlpha, clip, src, corners[0], corners[1], corners[3], c, blend);
    triangle(dst, dstAlpha, clip, src, corners[1], corners[2], corners[3], c, blend);
}

} // namespace engine::trianglefill
