// Resample: a picture made at another pixel size once, so that it can be copied unscaled every
// frame. Each output pixel is the average of the source area it covers (box filter, weighted by
// the overlap, separable: rows, then columns), computed on premultiplied alpha so that
// transparent pixels lend no colour: sharp where the size grows (only texel borders blend), free
// of aliasing where it shrinks. Pixels are four bytes with alpha last, in either colour order.
#pragma once

#include "engine/render/PngCodec.h"

namespace engine {

// `src` at w x h (both at least 1); `src` itself when the size is the same.
PixelImage resample(const PixelImage& src, int w, int h);

} // namespace engine
