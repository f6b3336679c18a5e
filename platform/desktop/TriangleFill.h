// TriangleFill: textured triangles drawn straight into 32-bit pixels (B G R A bytes, SDL's
// ARGB8888 or RGB888), the way SDL 2.26's software renderer draws a textured triangle: the same
// pixels covered (vertices at whole pixels, pixel centres, the top-left rule), the same texel
// taken (the nearest, by SDL's integer barycentric arithmetic), the same colour modulation and
// blending arithmetic. SDL sends every blended or modulated pixel of a triangle through its
// generic per-pixel path (a division a texel, the pixel formats taken apart and put together
// again); this walks each row's covered span once with the texel position stepped exactly, so
// a turned picture or a particle costs a fraction of that. The same for the upright pictures SDL
// copies through its slower blitters (faded, coloured, added, blended at full colour): which
// copy SDL would make of such a quad, and that copy with its blitter's arithmetic. Pure pixel
// work: no SDL state.
#pragma once

#include "engine/base/Color.h"
#include "engine/render/DrawList.h"

#include <cstdint>

namespace engine::trianglefill {

struct Pixels {
    std::uint8_t* data = nullptr;
    int pitch = 0; // bytes a row
    int w = 0, h = 0;
};

// Half-open: pixels x0 <= x < x1, y0 <= y < y1 may be drawn.
struct Clip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One triangle of vertices a, b, c (window pixels and texture coordinates 0..1 of `src`), its
// texels times `colour`, drawn into `dst` within `clip` with `blend` (Opaque: replaced).
// dstAlpha: the target keeps an alpha byte (ARGB8888); otherwise it is written as 0 (RGB888).
void triangle(const Pixels& dst, bool dstAlpha, const Clip& clip, const Pixels& src,
              const DrawVertex& a, const DrawVertex& b, const DrawVertex& c, Color4B colour,
              DrawBlend blend);

// A draw list quad (corners bottom-left, bottom-right, top-right, top-left; triangles 0 1 3 and
// 1 2 3, as the list's indices say), in the colour of its first corner.
void quad(const Pixels& dst, bool dstAlpha, const Clip& clip, const Pixels& src,
          const DrawVertex* corners, DrawBlend blend);

// How SDL 2.26's software renderer takes a quad with upright edges (its triangles 0 1 3 and
// 1 2 3 in one geometry call): as a copy of a rectangle of texels at their size (`Copy`: SDL's
// rectangles as its blit clips them to the output and `clip`; w or h 0 when nothing is drawn),
// as the two triangles (`Triangles`: a mirrored picture, whose corners SDL does not take for a
// rectangle), or another way (`Other`: scaled, turned by half, corners of different colours,
// or a fill).
struct UprightPlan {
    enum class Kind { Copy, Triangles, Other };
    Kind kind = Kind::Other;
    int srcX = 0, srcY = 0, dstX = 0, dstY = 0, w = 0, h = 0;
};
UprightPlan planUpright(const DrawVertex* corners, int texW, int texH, int outW, int outH,
                        const Clip& clip);

// Whether copy() draws a `Copy` plan in this colour and blend as SDL's blit does: all but an
// opaque copy at full colour (which SDL copies row by row, as fast as it goes).
bool copies(Color4B colour, DrawBlend blend);

// A `Copy` plan's texels onto `dst` unscaled, with the arithmetic of the blitter SDL picks: for a
// blended copy at full colour its per-pixel alpha blit's, otherwise its generic blitter's
// (colour, then premultiplied blending, as in the triangles).
void copy(const Pixels& dst, bool dstAlpha, const Pixels& src, const UprightPlan& plan,
          Color4B colour, DrawBlend blend);

} // namespace engine::trianglefill
