// Resample: box-filter weights per output index, two passes in premultiplied floats.
#include "engine/render/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {
namespace {

// The source pixels an output pixel covers along one axis, and how much of each.
struct Taps {
    std::vector<int> first;    // by output index: the first source index
    std::vector<int> count;    // how many
    std::vector<float> weight; // count weights per output index, adding up to 1
    std::vector<int> start;    // where its weights begin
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
        for (int s = lo; s <= hi; ++s) {
            const double overlap = std::min<double>(b, s + 1) - std::max<double>(a, s);
            t.weight.push_back(static_cast<float>(std::max(0.0, overlap) / step));
        }
    }
    return t;
}

} // namespace

PixelImage resample(const PixelImage& src, int w, int h) {
    if (w == src.width && h == src.height) {
        return src;
    }
    const int sw = src.width, sh = src.height;
    // Premultiplied, as floats.
    std::vector<float> pre(static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4);
    for (std::size_t i = 0; i < pre.size(); i += 4) {
        const float a = src.pixels[i + 3];
        const float k = a / 255.0f;
        pre[i] = src.pixels[i] * k;
        pre[i + 1] = src.pixels[i + 1] * k;
        pre[i + 2] = src.pixels[i + 2] * k;
        pre[i + 3] = a;
    }
    // Rows: sw -> w.
    const Taps across = taps(sw, w);
    std::vector<float> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(sh) * 4, 0.0f);
    for (int y = 0; y < sh; ++y) {
        const float* in = pre.data() + static_cast<std::size_t>(y) * sw * 4;
        float* out = rows.data() + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const float* wt = across.weight.data() + across.start[static_cast<std::size_t>(x)];
            const float* p =
                in + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 4;
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[static_cast<std::size_t>(x)]; ++k, p += 4) {
                for (int c = 0; c < 4; ++c) {
                    acc[c] += p[c] * wt[k];
                }
            }
            for (int c = 0; c < 4; ++c) {
                out[x * 4 + c] = acc[c];
            }
        }
    }
    // Columns: sh -> h, back to straight alpha in bytes.
    const Taps down = taps(sh, h);
    PixelImage out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    std::vector<float> acc(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const std::size_t yi = static_cast<std::size_t>(y);
        const float* wt = down.weight.data() + down.start[yi];
        for (int k = 0; k < down.count[yi]; ++k) {
            const float* in = rows.data() + static_cast<std::size_t>(down.first[yi] + k) * w * 4;
            for (std::size_t i = 0; i < acc.size(); ++i) {
                acc[i] += in[i] * wt[k];
            }
        }
        std::uint8_t* o = out.pixels.data() + yi * static_cast<std::size_t>(w) * 4;
        for (int x = 0; x < w; ++x) {
            const float* p = acc.data() + static_cast<std::size_t>(x) * 4;
            const float a = std::clamp(p[3], 0.0f, 255.0f);
            const auto alpha = static_cast<std::uint8_t>(std::lround(a));
            o[x * 4 + 3] = alpha;
            for (int c = 0; c < 3; ++c) {
                const float v = alpha == 0 ? 0.0f : p[c] * 255.0f / a;
                o[x * 4 + c] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
            }
        }
    }
    return out;
}

} // namespace engine
