// Resample: box-filter weights per output index (fixed point), two passes over premultiplied
// 16-bit samples; an axis whose size stays is not filtered.
#include "engine/render/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
namespace {

constexpr int kWeightBits = 14;
constexpr std::uint32_t kOne = 1u << kWeightBits;

// The source pixels an output pixel covers along one axis, and how much of each (weights in
// 1/kOne, adding up to kOne).
struct Taps {
    std::vector<int> first; // by output index: the first source index
    std::vector<int> count; // how many
    std::vector<int> start; // where its weights begin
    std::vector<std::uint32_t> weight;
};

Taps taps(int from, int to) {
    Taps t;
    const double step = static_cast<double>(from) / to; // source pixels per output pixel
    for (int i = 0; i < to; ++i) {
        const double a = i * step;
        const double b = (i + 1) * step;
        const int lo = std::min(from - 1, static_cast<int>(std::floor(a)));
        const int hi = std::clamp(static_cast<int>(std::ceil(b)) - 1, lo, from - 1);
        t.first.push_back(lo);
        t.count.push_back(hi - lo + 1);
        t.start.push_back(static_cast<int>(t.weight.size()));
        std::uint32_t given = 0;
        for (int s = lo; s <= hi; ++s) {
            const double overlap = std::min<double>(b, s + 1) - std::max<double>(a, s);
            const auto w =
                static_cast<std::uint32_t>(std::lround(std::max(0.0, overlap) / step * kOne));
            t.weight.push_back(w);
            given += w;
        }
        // Rounding leftovers go to the largest share, so that a flat area stays exactly flat.
        auto* ws = t.weight.data() + t.start.back();
        auto* largest = std::max_element(ws, ws + (hi - lo + 1));
        *largest = *largest + kOne - given;
    }
    return t;
}

// One source row, premultiplied (colour times alpha, alpha times 255: up to 65025) and filtered
// across from `from` to `to` pixels.
void rowAcross(const std::uint8_t* in, std::uint16_t* out, int from, int to, const Taps& t,
               std::vector<std::uint16_t>& pre) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(from) * 4; i += 4) {
        const unsigned a = in[i + 3];
        pre[i] = static_cast<std::uint16_t>(in[i] * a);
        pre[i + 1] = static_cast<std::uint16_t>(in[i + 1] * a);
        pre[i + 2] = static_cast<std::uint16_t>(in[i + 2] * a);
        pre[i + 3] = static_cast<std::uint16_t>(a * 255);
    }
    if (from == to) {
        std::copy(pre.begin(), pre.begin() + static_cast<std::ptrdiff_t>(from) * 4, out);
        return;
    }
    for (int i = 0; i < to; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        const std::uint32_t* w = t.weight.data() + t.start[ii];
        const std::uint16_t* p = pre.data() + static_cast<std::size_t>(t.first[ii]) * 4;
        std::uint32_t acc[4] = {kOne / 2, kOne / 2, kOne / 2, kOne / 2};
        for (int k = 0; k < t.count[ii]; ++k, p += 4) {
            for (int c = 0; c < 4; ++c) {
                acc[c] += p[c] * w[k];
            }
        }
        for (int c = 0; c < 4; ++c) {
            out[ii * 4 + static_cast<std::size_t>(c)] =
                static_cast<std::uint16_t>(acc[c] >> kWeightBits);
        }
    }
}

// A premultiplied pixel back to straight alpha bytes.
void straight(const std::uint32_t* p, std::uint8_t* out) {
    const unsigned a = p[3]; // alpha times 255
    if (a == 255u * 255u) {
        // Opaque (most pixels): colour times 255 over 255, a division by a constant.
        out[3] = 255;
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<std::uint8_t>((p[c] + 127u) / 255u);
        }
        return;
    }
    const unsigned alpha = (a + 127) / 255;
    out[3] = static_cast<std::uint8_t>(alpha);
    for (int c = 0; c < 3; ++c) {
        const unsigned v = alpha == 0 ? 0 : (p[c] * 255u + a / 2) / a;
        out[c] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
}

} // namespace

PixelImage resample(const PixelImage& src, int w, int h) {
    if (w == src.width && h == src.height) {
        return src;
    }
    const int sw = src.width, sh = src.height;
    const Taps across = taps(sw, w);
    const Taps down = taps(sh, h);
    const std::size_t samples = static_cast<std::size_t>(w) * 4;
    // The few filtered source rows an output row needs, by source row modulo the cache's size
    // (the rows an output row covers are consecutive and move down with it), so that only the
    // output takes memory of the picture's size.
    const int cached = *std::max_element(down.count.begin(), down.count.end()) + 1;
    std::vector<std::uint16_t> cache(samples * static_cast<std::size_t>(cached));
    std::vector<int> holds(static_cast<std::size_t>(cached), -1);
    std::vector<std::uint16_t> pre(static_cast<std::size_t>(sw) * 4);
    std::vector<std::uint32_t> acc(samples);
    PixelImage out;
    out.width = w;
    out.height = h;
    out.pixels.resize(samples * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::size_t yi = static_cast<std::size_t>(y);
        std::fill(acc.begin(), acc.end(), kOne / 2);
        const std::uint32_t* wt = down.weight.data() + down.start[yi];
        for (int k = 0; k < down.count[yi]; ++k) {
            const int sy = down.first[yi] + k;
            const std::size_t slot = static_cast<std::size_t>(sy % cached);
            std::uint16_t* row = cache.data() + slot * samples;
            if (holds[slot] != sy) {
                rowAcross(src.pixels.data() + static_cast<std::size_t>(sy) * sw * 4, row, sw, w,
                          across, pre);
                holds[slot] = sy;
            }
            for (std::size_t i = 0; i < samples; ++i) {
                acc[i] += row[i] * wt[k];
            }
        }
        std::uint8_t* o = out.pixels.data() + yi * samples;
        for (std::size_t i = 0; i < samples; i += 4) {
            std::uint32_t p[4];
            for (std::size_t c = 0; c < 4; ++c) {
                p[c] = acc[i + c] >> kWeightBits;
            }
            straight(p, o + i);
        }
    }
    return out;
}

} // namespace engine
