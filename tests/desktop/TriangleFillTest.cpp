// TriangleFill against SDL's own software triangles: turned, mirrored and skewed quads of a
// picture with every kind of alpha, in each blend mode and colour, partly outside the output
// and its clip, drawn both ways onto the same pixels, must give the same bytes.
#include "platform/desktop/TriangleFill.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace engine {
namespace {

constexpr int kW = 160, kH = 120, kTexW = 37, kTexH = 29;

struct Case {
    DrawBlend blend;
    Color4B colour;
};

// A picture with every kind of alpha: opaque, transparent and in between, in patches.
std::vector<std::uint8_t> patchyTexels(std::mt19937& rng) {
    std::vector<std::uint8_t> texels(kTexW * kTexH * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        texels[i] = i % 4 == 3 ? static_cast<std::uint8_t>((i / 4) % 5 == 0   ? 0
                                                           : (i / 4) % 3 == 0 ? rng() % 256
                                                                              : 255)
                               : static_cast<std::uint8_t>(rng() % 256);
    }
    return texels;
}

// The same random pixels twice: one drawn on by SDL's software renderer (the picture its
// texture, within a clip), the other left to the code under test.
class TwoOutputs {
public:
    TwoOutputs(std::mt19937& rng, Uint32 format, const std::vector<std::uint8_t>& texels,
               DrawBlend blend)
        : sdlOut_(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format)),
          ours_(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format)) {
        auto* a = static_cast<std::uint8_t*>(sdlOut_->pixels);
        auto* b = static_cast<std::uint8_t*>(ours_->pixels);
        for (int i = 0; i < kH * sdlOut_->pitch; ++i) {
            a[i] = b[i] = static_cast<std::uint8_t>(rng() % 256);
        }
        renderer_ = SDL_CreateSoftwareRenderer(sdlOut_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STATIC,
                                     kTexW, kTexH);
        SDL_UpdateTexture(texture_, nullptr, texels.data(), kTexW * 4);
        SDL_SetTextureBlendMode(texture_, blend == DrawBlend::Opaque     ? SDL_BLENDMODE_NONE
                                          : blend == DrawBlend::Additive ? SDL_BLENDMODE_ADD
                                                                         : SDL_BLENDMODE_BLEND);
        SDL_RenderSetClipRect(renderer_, &kClip);
    }
    ~TwoOutputs() {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(sdlOut_);
        SDL_FreeSurface(ours_);
    }
    TwoOutputs(const TwoOutputs&) = delete;
    TwoOutputs& operator=(const TwoOutputs&) = delete;

    static constexpr SDL_Rect kClip{9, 5, kW - 20, kH - 12};
    static constexpr trianglefill::Clip kFillClip{kClip.x, kClip.y, kClip.x + kClip.w,
                                                  kClip.y + kClip.h};

    trianglefill::Pixels ours() const {
        return {static_cast<std::uint8_t*>(ours_->pixels), ours_->pitch, kW, kH};
    }
    bool alpha() const { return ours_->format->format == SDL_PIXELFORMAT_ARGB8888; }

    // The quad (triangles 0 1 3 and 1 2 3) drawn by SDL.
    void sdlDraws(const DrawVertex* q) {
        const int indices[6] = {0, 1, 3, 1, 2, 3};
        constexpr int stride = static_cast<int>(sizeof(DrawVertex));
        SDL_RenderGeometryRaw(renderer_, texture_, &q[0].x, stride,
                              reinterpret_cast<const SDL_Color*>(&q[0].colour), stride, &q[0].u,
                              stride, 4, indices, 6, 4);
    }

    // The bytes in which the two outputs differ.
    int differing() {
        SDL_RenderFlush(renderer_);
        const auto* a = static_cast<const std::uint8_t*>(sdlOut_->pixels);
        const auto* b = static_cast<const std::uint8_t*>(ours_->pixels);
        int differ = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW * 4; ++x) {
                differ += a[y * sdlOut_->pitch + x] != b[y * ours_->pitch + x] ? 1 : 0;
            }
        }
        return differ;
    }

private:
    SDL_Surface* sdlOut_;
    SDL_Surface* ours_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

TEST(TriangleFill, GivesSdlsSoftwareTrianglesPixels) {
    const Case cases[] = {
        {DrawBlend::Normal, {255, 255, 255, 255}},  {DrawBlend::Normal, {255, 255, 255, 131}},
        {DrawBlend::Normal, {200, 90, 30, 77}},     {DrawBlend::Additive, {255, 255, 255, 255}},
        {DrawBlend::Additive, {40, 220, 255, 150}}, {DrawBlend::Opaque, {255, 255, 255, 255}},
    };
    std::mt19937 rng(7);
    std::vector<std::uint8_t> texels = patchyTexels(rng);
    const trianglefill::Pixels src{texels.data(), kTexW * 4, kTexW, kTexH};
    for (const Case& c : cases) {
        TwoOutputs out(rng, SDL_PIXELFORMAT_ARGB8888, texels, c.blend);
        // Sizes of a particle, of a picture, and beyond the output.
        std::uniform_real_distribution<float> pos(-30, kW + 10), turn(0, 6.2832f), small(2, 24),
            size(3, 70), big(100, 400);
        for (int k = 0; k < 240; ++k) {
            std::uniform_real_distribution<float>& s = k % 2 == 0 ? small : k % 7 == 0 ? big : size;
            const float cx = pos(rng), cy = pos(rng) * kH / kW, angle = turn(rng);
            const float hw = s(rng) / 2, hh = s(rng) / 2, skew = k % 5 == 0 ? 0.4f : 0;
            const float cs = std::cos(angle), sn = std::sin(angle);
            const float ax = cs * hw, ay = sn * hw, bx = (skew * cs - sn) * hh,
                        by = (skew * sn + cs) * hh;
            // Some mirrored (u from 1 to 0), some a part of the picture.
            const float u0 = k % 3 == 0 ? 0.9f : 0.05f, u1 = k % 3 == 0 ? 0.1f : 0.95f;
            DrawVertex q[4] = {{cx - ax + bx, cy - ay + by, c.colour, u0, 0.97f},
                               {cx + ax + bx, cy + ay + by, c.colour, u1, 0.97f},
                               {cx + ax - bx, cy + ay - by, c.colour, u1, 0.02f},
                               {cx - ax - bx, cy - ay - by, c.colour, u0, 0.02f}};
            out.sdlDraws(q);
            trianglefill::quad(out.ours(), true, TwoOutputs::kFillClip, src, q, c.blend);
        }
        EXPECT_EQ(out.differing(), 0)
            << "blend " << static_cast<int>(c.blend) << " alpha " << static_cast<int>(c.colour.a);
    }
}

// Upright quads as SDL's software renderer takes them: at the texels' size (copied, by its
// per-pixel alpha blit or its generic blitter), mirrored (its triangles), scaled or turned by
// half (left to SDL), at fractional and clipped places, onto targets with and without alpha.
TEST(TriangleFill, UprightQuadsGiveSdlsPixels) {
    const Case cases[] = {
        {DrawBlend::Normal, {255, 255, 255, 150}},  {DrawBlend::Normal, {200, 90, 30, 77}},
        {DrawBlend::Normal, {255, 255, 255, 255}},  {DrawBlend::Additive, {255, 255, 255, 255}},
        {DrawBlend::Additive, {40, 220, 255, 150}}, {DrawBlend::Opaque, {120, 255, 255, 200}},
    };
    std::mt19937 rng(11);
    std::vector<std::uint8_t> texels = patchyTexels(rng);
    const trianglefill::Pixels src{texels.data(), kTexW * 4, kTexW, kTexH};
    int copies = 0, triangles = 0, others = 0;
    for (const Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
        for (const Case& c : cases) {
            TwoOutputs out(rng, format, texels, c.blend);
            std::uniform_int_distribution<int> tw(1, kTexW), th(1, kTexH), at(-30, kW + 10);
            for (int k = 0; k < 120; ++k) {
                const int w = tw(rng), h = th(rng);
                const int sx = static_cast<int>(rng() % static_cast<unsigned>(kTexW - w + 1));
                const int sy = static_cast<int>(rng() % static_cast<unsigned>(kTexH - h + 1));
                const float u0 = static_cast<float>(sx) / kTexW;
                const float u1 = static_cast<float>(sx + w) / kTexW;
                const float v0 = static_cast<float>(sy) / kTexH;
                const float v1 = static_cast<float>(sy + h) / kTexH;
                // Whole, half and quarter pixels; some scaled, some mirrored, some upside down.
                const float x0 = static_cast<float>(at(rng)) + static_cast<float>(k % 4) * 0.25f;
                const float y0 = static_cast<float>(at(rng)) * kH / kW + (k % 3 == 0 ? 0.5f : 0);
                const float sw = static_cast<float>(w) * (k % 9 == 0 ? 1.5f : 1.0f);
                const float sh = static_cast<float>(h) * (k % 11 == 0 ? 0.5f : 1.0f);
                float left = x0, right = x0 + sw, top = y0, bottom = y0 + sh;
                if (k % 5 == 0) {
                    std::swap(left, right);
                }
                if (k % 7 == 0) {
                    std::swap(top, bottom);
                }
                DrawVertex q[4] = {{left, bottom, c.colour, u0, v1},
                                   {right, bottom, c.colour, u1, v1},
                                   {right, top, c.colour, u1, v0},
                                   {left, top, c.colour, u0, v0}};
                const trianglefill::UprightPlan plan =
                    trianglefill::planUpright(q, kTexW, kTexH, kW, kH, TwoOutputs::kFillClip);
                // The renderer leaves these to SDL.
                if (plan.kind == trianglefill::UprightPlan::Kind::Other ||
                    (plan.kind == trianglefill::UprightPlan::Kind::Copy &&
                     !trianglefill::copies(c.colour, c.blend))) {
                    ++others;
                    continue;
                }
                out.sdlDraws(q);
                if (plan.kind == trianglefill::UprightPlan::Kind::Copy) {
                    ++copies;
                    trianglefill::copy(out.ours(), out.alpha(), src, plan, c.colour, c.blend);
                } else {
                    ++triangles;
                    trianglefill::quad(out.ours(), out.alpha(), TwoOutputs::kFillClip, src, q,
                                       c.blend);
                }
            }
            EXPECT_EQ(out.differing(), 0)
                << "format " << SDL_GetPixelFormatName(format) << " blend "
                << static_cast<int>(c.blend) << " alpha " << static_cast<int>(c.colour.a);
        }
    }
    // Each way was taken often.
    EXPECT_GT(copies, 500);
    EXPECT_GT(triangles, 200);
    EXPECT_GT(others, 100);
}

// Vertices no output could show, or not numbers, draw nothing (and read no texel outside the
// picture): the arithmetic would overflow.
TEST(TriangleFill, FarOrBrokenVerticesDrawNothing) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> texels = patchyTexels(rng);
    const trianglefill::Pixels src{texels.data(), kTexW * 4, kTexW, kTexH};
    std::vector<std::uint8_t> out(kW * kH * 4, 7);
    const trianglefill::Pixels dst{out.data(), kW * 4, kW, kH};
    const float nan = std::nanf("");
    const Color4B white{255, 255, 255, 255};
    const DrawVertex broken[][4] = {
        {{-3e12f, 100, white, 0, 1},
         {3e12f, 100, white, 1, 1},
         {3e12f, -5, white, 1, 0},
         {-3e12f, -5, white, 0, 0}},
        {{10, 100, white, 0, 1},
         {nan, 100, white, 1, 1},
         {90, 5, white, 1, 0},
         {10, 5, white, 0, 0}},
        {{10, 100, white, 0, 1},
         {90, 100, white, 4e9f, 1},
         {90, 5, white, 4e9f, 0},
         {10, 5, white, 0, 0}},
        {{10, 100, white, 0, 1},
         {90, 90, white, 1, nan},
         {80, 5, white, 1, 0},
         {12, 5, white, 0, 0}},
    };
    for (const auto& q : broken) {
        trianglefill::quad(dst, true, TwoOutputs::kFillClip, src, q, DrawBlend::Normal);
        EXPECT_EQ(trianglefill::planUpright(q, kTexW, kTexH, kW, kH, TwoOutputs::kFillClip).kind,
                  trianglefill::UprightPlan::Kind::Other);
    }
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), static_cast<long>(out.size()));
}

} // namespace
} // namespace engine
