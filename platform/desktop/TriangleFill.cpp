// TriangleFill: SDL 2.26's software triangle (SDL_triangle.c's rules: one bit of fixed point,
// edge functions stepped per pixel, the top-left rule as a bias of -1) with each row's covered
// span solved for once and the texel position kept as an exact quotient and remainder, all of
// them stepped from row to row; and SDL's upright copies (SDL_render.c's reading of two
// triangles as a rectangle, SDL_UpperBlit's clipping, its blitters' arithmetic).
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
// SSE2 (room for two pixels, each function working on both halves), GCC's vectors otherwise.
#if defined(__SSE2__)
using Lanes = __m128i;
constexpr bool kTwoPixels = true;
Lanes load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}
void store(std::uint8_t* p, Lanes x) {
    const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
    std::memcpy(p, &v, 4);
}
// Two pixels' texels and the two pixels of the output at p.
Lanes load(const std::uint8_t* t0, const std::uint8_t* t1) {
    std::uint32_t v0, v1;
    std::memcpy(&v0, t0, 4);
    std::memcpy(&v1, t1, 4);
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(v0)),
                                                _mm_cvtsi32_si128(static_cast<int>(v1))),
                             _mm_setzero_si128());
}
Lanes loadTwo(const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
}
void storeTwo(std::uint8_t* p, Lanes x) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(x, x));
}
Lanes lanes(std::uint16_t b, std::uint16_t g, std::uint16_t r, std::uint16_t a) {
    const auto v = [](std::uint16_t x) { return static_cast<short>(x); };
    return _mm_setr_epi16(v(b), v(g), v(r), v(a), v(b), v(g), v(r), v(a));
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
// Every lane its pixel's alpha lane's value.
Lanes alphaEverywhere(Lanes x) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)),
                               _MM_SHUFFLE(3, 3, 3, 3));
}
Lanes withAlpha(Lanes x, Lanes from) { // x's colour lanes, from's alpha lanes
    const Lanes alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    return _mm_or_si128(_mm_andnot_si128(alpha, x), _mm_and_si128(alpha, from));
}
// x / 255 in each lane, exact for x up to 65534 (a product of two bytes is at most 65025).
Lanes div255(Lanes x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                          8);
}
#else
typedef std::uint16_t Lanes __attribute__((vector_size(8)));
constexpr bool kTwoPixels = false;
[[maybe_unused]] Lanes load(const std::uint8_t*, const std::uint8_t*) {
    return Lanes{};
}
[[maybe_unused]] Lanes loadTwo(const std::uint8_t*) {
    return Lanes{};
}
[[maybe_unused]] void storeTwo(std::uint8_t*, Lanes) {}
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
void span(std::uint8_t* out, int count, bool dstAlpha, const Pixels& src, Stepper sx, Stepper sy,
          Color4B c) {
    const bool modulate = c.r != 255 || c.g != 255 || c.b != 255 || c.a != 255;
    // The picture's fields as locals: the pixels written could otherwise be them.
    const std::uint8_t* const texels = src.data;
    const std::ptrdiff_t pitch = src.pitch;
    const int lastX = src.w - 1, lastY = src.h - 1;
    const auto texel = [&]() {
        int tx = sx.value(), ty = sy.value();
        if constexpr (kClamp) {
            tx = std::clamp(tx, 0, lastX);
            ty = std::clamp(ty, 0, lastY);
        }
        sx.next();
        sy.next();
        return texels + static_cast<std::ptrdiff_t>(ty) * pitch + tx * 4;
    };
    const Lanes mod = lanes(c.b, c.g, c.r, c.a);
    const Lanes all = lanes(255, 255, 255, 255);
    const Lanes keep = lanes(255, 255, 255, dstAlpha ? 255 : 0);
    const auto work = [&](Lanes t, Lanes below) {
        if (modulate) {
            t = div255(mul(t, mod));
        }
        Lanes d = t;
        if constexpr (kBlend != DrawBlend::Opaque) {
            const Lanes a = alphaEverywhere(t);
            const Lanes pre = div255(mul(t, withAlpha(a, all)));
            if constexpr (kBlend == DrawBlend::Normal) {
                d = add(pre, div255(mul(below, sub(all, a))));
            } else {
                d = withAlpha(atMost255(add(pre, below)), below);
            }
        }
        return both(d, keep);
    };
    constexpr bool kBelow = kBlend != DrawBlend::Opaque;
    int i = 0;
    if constexpr (kTwoPixels) {
        for (; i + 2 <= count; i += 2, out += 8) {
            const std::uint8_t* t0 = texel();
            const std::uint8_t* t1 = texel();
            storeTwo(out, work(load(t0, t1), kBelow ? loadTwo(out) : Lanes{}));
        }
    }
    for (; i < count; ++i, out += 4) {
        const std::uint8_t* t = texel();
        store(out, work(load(t), kBelow ? load(out) : Lanes{}));
    }
}

template <DrawBlend kBlend>
void span(std::uint8_t* out, int count, bool dstAlpha, const Pixels& src, Stepper sx, Stepper sy,
          Color4B c, bool inside) {
    if (inside) {
        span<kBlend, false>(out, count, dstAlpha, src, sx, sy, c);
    } else {
        span<kBlend, true>(out, count, dstAlpha, src, sx, sy, c);
    }
}

// A vertex far beyond any output (2^20 pixels), texture coordinates far outside the picture, or
// either not a number would overflow the 64-bit arithmetic below (SDL's own 32-bit arithmetic
// overflows much sooner): such a triangle is not drawn.
bool drawable(const DrawVertex& v) {
    constexpr float kFar = 1048576.0f;
    return std::abs(v.x) <= kFar && std::abs(v.y) <= kFar && v.u >= -1.0f && v.u <= 2.0f &&
           v.v >= -1.0f && v.v <= 2.0f;
}

} // namespace

void triangle(const Pixels& dst, bool dstAlpha, const Clip& clip, const Pixels& src,
              const DrawVertex& a, const DrawVertex& b, const DrawVertex& c, Color4B colour,
              DrawBlend blend) {
    if (src.data == nullptr || src.w <= 0 || src.h <= 0 || dst.data == nullptr || !drawable(a) ||
        !drawable(b) || !drawable(c)) {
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
    const std::int64_t row[3] = {sign * cross(d1, d2, px, py), sign * cross(d2, d0, px, py),
                                 sign * cross(d0, d1, px, py)};
    const std::int64_t stepX[3] = {sign * (d1.y - d2.y) * 2, sign * (d2.y - d0.y) * 2,
                                   sign * (d0.y - d1.y) * 2};
    const std::int64_t stepY[3] = {sign * (d2.x - d1.x) * 2, sign * (d0.x - d2.x) * 2,
                                   sign * (d1.x - d0.x) * 2};
    const std::int64_t bias[3] = {topLeft(d1, d2, clockwise) ? 0 : -1,
                                  topLeft(d2, d0, clockwise) ? 0 : -1,
                                  topLeft(d0, d1, clockwise) ? 0 : -1};
    const std::int64_t width = x1 - x0;
    // A row's pixels are those where every edge function (biased) is at least 0: for an edge
    // rising to the right, from ceil(-w / stepX) on; falling, up to floor(w / -stepX); level,
    // all or none. Each bound, floor((w + bias) / |stepX|) up to its sign, is stepped down the
    // rows exactly (w grows by stepY a row), so no row divides.
    Stepper bound[3];
    for (int e = 0; e < 3; ++e) {
        if (stepX[e] != 0) {
            bound[e].start(row[e] + bias[e], stepY[e], std::abs(stepX[e]));
        }
    }
    std::int64_t level[3] = {row[0] + bias[0], row[1] + bias[1], row[2] + bias[2]};
    // Texel = (w0 (s0 - s2) + w1 (s1 - s2) + s2 area) / area, per axis: at a row's first pixel
    // (x0) a numerator stepped down the rows, and along the row by a constant.
    const std::int64_t ux0 = s0.x - s2.x, ux1 = s1.x - s2.x, uy0 = s0.y - s2.y, uy1 = s1.y - s2.y;
    Stepper rowU, rowV;
    rowU.start(ux0 * row[0] + ux1 * row[1] + s2.x * area, ux0 * stepY[0] + ux1 * stepY[1], area);
    rowV.start(uy0 * row[0] + uy1 * row[1] + s2.y * area, uy0 * stepY[0] + uy1 * stepY[1], area);
    Stepper alongU, alongV; // one pixel right, as quotient and remainder
    alongU.start(0, ux0 * stepX[0] + ux1 * stepX[1], area);
    alongV.start(0, uy0 * stepX[0] + uy1 * stepX[1], area);
    const double perArea = 1.0 / static_cast<double>(area);
    // A covered pixel's edge functions are all at least 0 and sum to the area, so its texel lies
    // within the corners' texels: with those in the picture, no span needs its texels clamped.
    const bool inside = std::min({s0.x, s1.x, s2.x}) >= 0 && std::max({s0.x, s1.x, s2.x}) < src.w &&
                        std::min({s0.y, s1.y, s2.y}) >= 0 && std::max({s0.y, s1.y, s2.y}) < src.h;
    for (std::int64_t y = y0; y < y1; ++y) {
        std::int64_t lo = 0, hi = width - 1;
        for (int e = 0; e < 3; ++e) {
            if (stepX[e] > 0) {
                lo = std::max(lo, -bound[e].q);
            } else if (stepX[e] < 0) {
                hi = std::min(hi, bound[e].q);
            } else if (level[e] < 0) {
                hi = -1;
            }
        }
        if (lo <= hi) {
            // The texel at the span's first pixel: the row's quotient and remainder moved lo
            // pixels on; the remainders' sum divided by an estimate made exact.
            const auto at = [&](const Stepper& r, const Stepper& along) {
                Stepper s = along;
                const std::int64_t n = r.r + lo * along.dr;
                std::int64_t q = static_cast<std::int64_t>(static_cast<double>(n) * perArea);
                std::int64_t rest = n - q * area;
                while (rest < 0) {
                    --q;
                    rest += area;
                }
                while (rest >= area) {
                    ++q;
                    rest -= area;
                }
                s.q = r.q + lo * along.dq + q;
                s.r = rest;
                return s;
            };
            Stepper sx = at(rowU, alongU), sy = at(rowV, alongV);
            const int count = static_cast<int>(hi - lo + 1);
            std::uint8_t* out = dst.data + y * dst.pitch + (x0 + lo) * 4;
            // The output's rows are seldom in the cache (a frame is larger than it): the ones
            // this triangle reaches next are asked for while this one is drawn.
            if (y + 2 < y1) {
                __builtin_prefetch(out + 2 * dst.pitch, 1);
                __builtin_prefetch(out + 2 * dst.pitch + (count - 1) * 4, 1);
            }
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
            bound[e].next();
            level[e] += stepY[e];
        }
        rowU.next();
        rowV.next();
    }
}

void quad(const Pixels& dst, bool dstAlpha, const Clip& clip, const Pixels& src,
          const DrawVertex* corners, DrawBlend blend) {
    const Color4B c = corners[0].colour;
    triangle(dst, dstAlpha, clip, src, corners[0], corners[1], corners[3], c, blend);
    triangle(dst, dstAlpha, clip, src, corners[1], corners[2], corners[3], c, blend);
}

namespace {

// SDL_IntersectRect's arithmetic on one axis: false when nothing is left.
bool intersect(int& x, int& w, int bx, int bw) {
    if (w <= 0 || bw <= 0) {
        return false;
    }
    const int lo = std::max(x, bx), hi = std::min(x + w, bx + bw);
    x = lo;
    w = hi - lo;
    return w > 0;
}

// SDL_HasIntersectionF's on one axis.
bool meets(float x, float w, float bx, float bw) {
    if (w <= 0 || bw <= 0) {
        return false;
    }
    return std::min(x + w, bx + bw) > std::max(x, bx);
}

} // namespace

UprightPlan planUpright(const DrawVertex* q, int texW, int texH, int outW, int outH,
                        const Clip& clip) {
    // SDL_SW_RenderGeometryRaw on the triangles (0 1 3) then (1 2 3): A the top-left and B the
    // bottom-right vertex of the second, C its third, C2 the first's vertex not A or B.
    UprightPlan plan;
    if (!drawable(q[0]) || !drawable(q[1]) || !drawable(q[2]) || !drawable(q[3])) {
        return plan; // SDL's own way, whatever it makes of it
    }
    const int k[3] = {1, 2, 3};
    const auto x = [&](int i) { return q[i].x; };
    const auto y = [&](int i) { return q[i].y; };
    int a = 0, b = 0;
    if (x(k[0]) <= x(k[1]) && y(k[0]) <= y(k[1])) {
        a = x(k[0]) <= x(k[2]) && y(k[0]) <= y(k[2]) ? k[0] : k[2];
    } else {
        a = x(k[1]) <= x(k[2]) && y(k[1]) <= y(k[2]) ? k[1] : k[2];
    }
    if (x(k[0]) >= x(k[1]) && y(k[0]) >= y(k[1])) {
        b = x(k[0]) >= x(k[2]) && y(k[0]) >= y(k[2]) ? k[0] : k[2];
    } else {
        b = x(k[1]) >= x(k[2]) && y(k[1]) >= y(k[2]) ? k[1] : k[2];
    }
    const int c = k[0] != a && k[0] != b ? k[0] : k[1] != a && k[1] != b ? k[1] : k[2];
    const int c2 = 0 != a && 0 != b ? 0 : 1 != a && 1 != b ? 1 : 3;
    const auto rectangle = [&](int third) {
        return (x(a) == x(third) && y(b) == y(third)) || (y(a) == y(third) && x(b) == x(third));
    };
    const auto same = [&](int i) {
        const Color4B& u = q[i].colour;
        const Color4B& v = q[a].colour;
        return u.r == v.r && u.g == v.g && u.b == v.b && u.a == v.a;
    };
    if (!rectangle(c) || !rectangle(c2)) {
        plan.kind = UprightPlan::Kind::Triangles;
        return plan;
    }
    if (!same(b) || !same(c) || !same(c2)) {
        return plan; // its triangles, their colours blended across them
    }
    // The texel rectangle, truncated as SDL does, and SDL_RenderCopyF's checks.
    const float tw = static_cast<float>(texW), th = static_cast<float>(texH);
    int sx = static_cast<int>(q[a].u * tw), sy = static_cast<int>(q[a].v * th);
    int sw = static_cast<int>(q[b].u * tw - static_cast<float>(sx));
    int sh = static_cast<int>(q[b].v * th - static_cast<float>(sy));
    if (sw <= 0 || sh <= 0) {
        return plan; // a fill, nothing, or the texels the other way round: SDL's own way
    }
    plan.kind = UprightPlan::Kind::Copy;
    const float dx = x(a), dy = y(a), dw = x(b) - dx, dh = y(b) - dy;
    if (!intersect(sx, sw, 0, texW) || !intersect(sy, sh, 0, texH) ||
        !meets(dx, dw, 0, static_cast<float>(outW)) ||
        !meets(dy, dh, 0, static_cast<float>(outH))) {
        return plan; // nothing drawn
    }
    // The software renderer's copy: the rectangle truncated, a blit when it is the texels' size.
    int px = static_cast<int>(dx), py = static_cast<int>(dy);
    if (static_cast<int>(dw) != sw || static_cast<int>(dh) != sh) {
        plan.kind = UprightPlan::Kind::Other;
        return plan;
    }
    // SDL_UpperBlit's clipping, against the clip within the output.
    int w = sw, h = sh;
    const int cx0 = std::max(clip.x0, 0), cy0 = std::max(clip.y0, 0);
    const int cx1 = std::min(clip.x1, outW), cy1 = std::min(clip.y1, outH);
    w = std::min(w, texW - sx);
    h = std::min(h, texH - sy);
    if (cx0 > px) {
        w -= cx0 - px;
        sx += cx0 - px;
        px = cx0;
    }
    w -= std::max(0, px + w - cx1);
    if (cy0 > py) {
        h -= cy0 - py;
        sy += cy0 - py;
        py = cy0;
    }
    h -= std::max(0, py + h - cy1);
    if (w > 0 && h > 0 && cx1 > cx0 && cy1 > cy0) {
        plan.srcX = sx;
        plan.srcY = sy;
        plan.dstX = px;
        plan.dstY = py;
        plan.w = w;
        plan.h = h;
    }
    return plan;
}

namespace {

bool fullColour(Color4B c) {
    return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
}

} // namespace

bool copies(Color4B colour, DrawBlend blend) {
    return blend != DrawBlend::Opaque || !fullColour(colour);
}

namespace {

// One pixel of SDL's per-pixel alpha blit for 32-bit pixels of one layout
// (BlitRGBtoRGBPixelAlphaMMX): alpha 0 leaves the pixel, 255 puts the texel whole (all four
// bytes), any other alpha a gives each byte (s a >> 8) + (d (255 - a) >> 8), the alpha byte's
// own (s 255 >> 8) + (d (255 - a) >> 8).
std::uint32_t pixelAlpha(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    if (a == 0) {
        return d;
    }
    if (a == 255) {
        return s;
    }
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t m = shift == 24 ? 255 : a;
        const std::uint32_t v =
            (((s >> shift) & 255) * m >> 8) + (((d >> shift) & 255) * (255 - a) >> 8);
        out |= std::min<std::uint32_t>(v, 255) << shift;
    }
    return out;
}

void pixelAlphaRow(std::uint8_t* out, const std::uint8_t* in, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at once; four of alpha 0 or of 255 (most of a picture) taken as they are.
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xff000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i lane255 = _mm_set1_epi16(255);
    const __m128i alphaLane = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const auto blend = [&](__m128i s16, __m128i d16) {
        // Each pixel's alpha in its four lanes; the texel's multiplier 255 in the alpha lane.
        __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i sm =
            _mm_or_si128(_mm_andnot_si128(alphaLane, a), _mm_and_si128(alphaLane, lane255));
        const __m128i x = _mm_srli_epi16(_mm_mullo_epi16(s16, sm), 8);
        const __m128i y = _mm_srli_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(lane255, a)), 8);
        return _mm_add_epi16(x, y);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
        const __m128i alpha = _mm_and_si128(s, alphaMask);
        const __m128i none = _mm_cmpeq_epi32(alpha, zero);
        const __m128i full = _mm_cmpeq_epi32(alpha, alphaMask);
        if (_mm_movemask_epi8(none) == 0xffff) {
            continue;
        }
        auto* at = reinterpret_cast<__m128i*>(out + i * 4);
        if (_mm_movemask_epi8(full) == 0xffff) {
            _mm_storeu_si128(at, s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(at);
        const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        __m128i r = _mm_packus_epi16(lo, hi);
        r = _mm_or_si128(_mm_andnot_si128(full, r), _mm_and_si128(full, s));
        r = _mm_or_si128(_mm_andnot_si128(none, r), _mm_and_si128(none, d));
        _mm_storeu_si128(at, r);
    }
#endif
    for (; i < count; ++i) {
        std::uint32_t s, d;
        std::memcpy(&s, in + i * 4, 4);
        std::memcpy(&d, out + i * 4, 4);
        d = pixelAlpha(s, d);
        std::memcpy(out + i * 4, &d, 4);
    }
}

} // namespace

void copy(const Pixels& dst, bool dstAlpha, const Pixels& src, const UprightPlan& plan,
          Color4B colour, DrawBlend blend) {
    if (plan.kind != UprightPlan::Kind::Copy || plan.w <= 0 || plan.h <= 0 || src.data == nullptr ||
        dst.data == nullptr) {
        return;
    }
    const bool pixelAlpha = blend == DrawBlend::Normal && fullColour(colour);
    for (int j = 0; j < plan.h; ++j) {
        std::uint8_t* out =
            dst.data + static_cast<std::ptrdiff_t>(plan.dstY + j) * dst.pitch + plan.dstX * 4;
        if (j + 2 < plan.h) { // as in the triangles: the rows after next asked for
            const std::uint8_t* ahead = out + 2 * dst.pitch;
            for (int x = 0; x < plan.w * 4; x += 64) {
                __builtin_prefetch(ahead + x, 1);
            }
            __builtin_prefetch(ahead + plan.w * 4 - 1, 1);
        }
        if (pixelAlpha) {
            pixelAlphaRow(out,
                          src.data + static_cast<std::ptrdiff_t>(plan.srcY + j) * src.pitch +
                              plan.srcX * 4,
                          plan.w);
            continue;
        }
        Stepper sx, sy;
        sx.start(plan.srcX, 1, 1);
        sy.start(plan.srcY + j, 0, 1);
        switch (blend) {
        case DrawBlend::Normal:
            span<DrawBlend::Normal>(out, plan.w, dstAlpha, src, sx, sy, colour, true);
            break;
        case DrawBlend::Additive:
            span<DrawBlend::Additive>(out, plan.w, dstAlpha, src, sx, sy, colour, true);
            break;
        case DrawBlend::Opaque:
            span<DrawBlend::Opaque>(out, plan.w, dstAlpha, src, sx, sy, colour, true);
            break;
        }
    }
}

} // namespace engine::trianglefill
