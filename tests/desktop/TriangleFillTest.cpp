// TriangleFill against SDL's own software triangles: turned, mirrored and skewed quads of a
// picture with every kind of alpha, in each blend mode and colour, partly outside the output
// and its clip, drawn both ways onto the same pixels, must give the same bytes.
#include "platform/desktop/TriangleFill.h"

#include <SDL.h>
#include <gtest/gtest.h>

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

SDL_BlendMode sdlBlend(DrawBlend b) {
    return b == DrawBlend::Opaque     ? SDL_BLENDMODE_NONE
           : b == DrawBlend::Additive ? SDL_BLENDMODE_ADD
                                      : SDL_BLENDMODE_BLEND;
}

TEST(TriangleFill, GivesSdlsSoftwareTrianglesPixels) {
    const Case cases[] = {
        {DrawBlend::Normal, {255, 255, 255, 255}},  {DrawBlend::Normal, {255, 255, 255, 131}},
        {DrawBlend::Normal, {200, 90, 30, 77}},     {DrawBlend::Additive, {255, 255, 255, 255}},
        {DrawBlend::Additive, {40, 220, 255, 150}}, {DrawBlend::Opaque, {255, 255, 255, 255}},
    };
    std::mt19937 rng(7);
    std::vector<std::uint8_t> texels(kTexW * kTexH * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        // Alpha: opaque, transparent and in between, in patches.
        texels[i] = i % 4 == 3 ? static_cast<std::uint8_t>((i / 4) % 5 == 0   ? 0
                                                           : (i / 4) % 3 == 0 ? rng() % 256
                                                                              : 255)
                               : static_cast<std::uint8_t>(rng() % 256);
    }
    for (const Case& c : cases) {
        SDL_Surface* sdlOut =
            SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* ours = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(sdlOut, nullptr);
        ASSERT_NE(ours, nullptr);
        auto* a = static_cast<std::uint8_t*>(sdlOut->pixels);
        auto* b = static_cast<std::uint8_t*>(ours->pixels);
        for (int i = 0; i < kH * sdlOut->pitch; ++i) {
            a[i] = b[i] = static_cast<std::uint8_t>(rng() % 256);
        }
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(sdlOut);
        ASSERT_NE(r, nullptr);
        SDL_Texture* t =
            SDL_CreateTexture(r, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STATIC, kTexW, kTexH);
        SDL_UpdateTexture(t, nullptr, texels.data(), kTexW * 4);
        SDL_SetTextureBlendMode(t, sdlBlend(c.blend));
        const SDL_Rect clip{9, 5, kW - 20, kH - 12};
        SDL_RenderSetClipRect(r, &clip);
        const trianglefill::Pixels src{texels.data(), kTexW * 4, kTexW, kTexH};
        const trianglefill::Pixels dst{b, ours->pitch, kW, kH};
        const trianglefill::Clip fillClip{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h};
        std::uniform_real_distribution<float> pos(-30, kW + 10), turn(0, 6.2832f), size(3, 70);
        for (int k = 0; k < 40; ++k) {
            const float cx = pos(rng), cy = pos(rng) * kH / kW, angle = turn(rng);
            const float hw = size(rng) / 2, hh = size(rng) / 2, skew = k % 5 == 0 ? 0.4f : 0;
            const float cs = std::cos(angle), sn = std::sin(angle);
            const float ax = cs * hw, ay = sn * hw, bx = (skew * cs - sn) * hh,
                        by = (skew * sn + cs) * hh;
            // Some mirrored (u from 1 to 0), some a part of the picture.
            const float u0 = k % 3 == 0 ? 0.9f : 0.05f, u1 = k % 3 == 0 ? 0.1f : 0.95f;
            DrawVertex q[4] = {{cx - ax + bx, cy - ay + by, c.colour, u0, 0.97f},
                               {cx + ax + bx, cy + ay + by, c.colour, u1, 0.97f},
                               {cx + ax - bx, cy + ay - by, c.colour, u1, 0.02f},
                               {cx - ax - bx, cy - ay - by, c.colour, u0, 0.02f}};
            const int indices[6] = {0, 1, 3, 1, 2, 3};
            constexpr int stride = static_cast<int>(sizeof(DrawVertex));
            SDL_RenderGeometryRaw(r, t, &q[0].x, stride,
                                  reinterpret_cast<const SDL_Color*>(&q[0].colour), stride, &q[0].u,
                                  stride, 4, indices, 6, 4);
            trianglefill::quad(dst, true, fillClip, src, q, c.blend);
        }
        SDL_RenderFlush(r);
        int differ = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW * 4; ++x) {
                differ += a[y * sdlOut->pitch + x] != b[y * ours->pitch + x] ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0) << "blend " << static_cast<int>(c.blend) << " alpha "
                             << static_cast<int>(c.colour.a);
        SDL_DestroyTexture(t);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(sdlOut);
        SDL_FreeSurface(ours);
    }
}

} // namespace
} // namespace engine
