// SdlRenderer: scene walk -> quads -> batched SDL_RenderGeometry calls. Vertex and index buffers
// and the per-name picture lookups are kept between frames, so a frame of known pictures
// allocates nothing. It does not decode pictures itself (PictureAtlas does) nor present
// anything but the frame it drew. Needs SDL2 and the engine's nodes, particles and director.
#include "platform/desktop/SdlRenderer.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "platform/desktop/PictureAtlas.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr SDL_Color kMagenta{255, 0, 255, 255};

enum class Blend { Normal, Additive };

Uint8 toByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

Uint8 scaleAlpha(unsigned a, unsigned opacity) {
    return static_cast<Uint8>((a * opacity + 127) / 255);
}

struct UvRect {
    float u0, v0, u1, v1;
};

} // namespace

struct SdlRenderer::Impl {
    SDL_Renderer* sdl = nullptr;
    bool software = false;
    PictureAtlas& atlas = PictureAtlas::instance();

    std::vector<SDL_Texture*> textures;
    std::vector<size_t> uploaded; // additions of each page already in its texture

    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    int batchPage = -1;
    Blend batchBlend = Blend::Normal;

    float outW = 0, outH = 0;
    int calls = 0, quadCount = 0;
    int lastCalls = 0, lastQuads = 0, frames = 0;

    // Pictures by the name nodes give, valid for `root`; nullptr = cannot be drawn.
    std::string root;
    std::unordered_map<std::string, const AtlasPicture*> byName;
    std::unordered_map<std::string, const AtlasPicture*> embeddedByEmitter;

    ~Impl() {
        for (SDL_Texture* t : textures) {
            if (t != nullptr) {
                SDL_DestroyTexture(t);
            }
        }
    }

    SDL_Texture* texture(int page) {
        if (page < 0 || page >= atlas.pageCount()) {
            return nullptr;
        }
        const auto p = static_cast<size_t>(page);
        if (textures.size() <= p) {
            textures.resize(p + 1, nullptr);
            uploaded.resize(p + 1, 0);
        }
        SDL_Surface* surface = atlas.pageSurface(page);
        if (textures[p] == nullptr) {
            textures[p] = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                            surface->w, surface->h);
            if (textures[p] == nullptr) {
                log(LogPriority::Error, "render", "cannot create a %dx%d texture (%s)", surface->w,
                    surface->h, SDL_GetError());
                return nullptr;
            }
            // Linear on the GPU. SDL's software triangles sample the nearest texel whatever the
            // mode, and its linear stretch of upright quads makes whole offscreen runs twice as
            // slow, for pictures that would then differ from the turned ones.
            SDL_SetTextureScaleMode(textures[p],
                                    software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            uploaded[p] = 0;
        }
        const std::vector<SDL_Rect>& adds = atlas.pageAdditions(page);
        for (size_t k = uploaded[p]; k < adds.size(); ++k) {
            const SDL_Rect& r = adds[k];
            const Uint8* px =
                static_cast<const Uint8*>(surface->pixels) + r.y * surface->pitch + r.x * 4;
            SDL_UpdateTexture(textures[p], &r, px, surface->pitch);
        }
        uploaded[p] = adds.size();
        return textures[p];
    }

    void flush() {
        if (indices.empty()) {
            return;
        }
        if (SDL_Texture* t = texture(batchPage)) {
            SDL_SetTextureBlendMode(t, batchBlend == Blend::Additive ? SDL_BLENDMODE_ADD
                                                                     : SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(sdl, t, verts.data(), static_cast<int>(verts.size()), indices.data(),
                               static_cast<int>(indices.size()));
            ++calls;
        }
        verts.clear();
        indices.clear();
    }

    UvRect uvOf(int page, const SDL_Rect& r) const {
        const SDL_Surface* s = atlas.pageSurface(page);
        const float w = static_cast<float>(s->w);
        const float h = static_cast<float>(s->h);
        return {static_cast<float>(r.x) / w, static_cast<float>(r.y) / h,
                static_cast<float>(r.x + r.w) / w, static_cast<float>(r.y + r.h) / h};
    }

    // Corners in output pixels, in the order bottom-left, bottom-right, top-right, top-left of
    // the picture (texture rows run top-down).
    void pushQuad(const SDL_FPoint (&p)[4], int page, const UvRect& uv, SDL_Color c, Blend blend) {
        const float minX = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
        const float maxX = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
        const float minY = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
        const float maxY = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
        if (maxX <= 0 || maxY <= 0 || minX >= outW || minY >= outH) {
            return;
        }
        if (page != batchPage || blend != batchBlend) {
            flush();
            batchPage = page;
            batchBlend = blend;
        }
        ++quadCount;
        // SDL's software renderer draws two triangles that form an upright rectangle as a plain
        // blit (either diagonal), which cannot turn the picture by a quarter; those quads (the
        // picture's x axis upright on screen) go as four triangles around the centre instead.
        const bool quarterTurn =
            software && std::abs(p[0].x - p[1].x) < 0.5f && std::abs(p[0].y - p[3].y) < 0.5f;
        const int n = software ? softwareSplits(p, page, uv, quarterTurn) : 1;
        if (n == 1) {
            emitQuad(p, uv, c, quarterTurn);
            return;
        }
        const SDL_FPoint ex{p[1].x - p[0].x, p[1].y - p[0].y};
        const SDL_FPoint ey{p[3].x - p[0].x, p[3].y - p[0].y};
        const float fn = static_cast<float>(n);
        auto at = [&](int i, int j) {
            const float s = static_cast<float>(i) / fn, t = static_cast<float>(j) / fn;
            return SDL_FPoint{p[0].x + ex.x * s + ey.x * t, p[0].y + ex.y * s + ey.y * t};
        };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                const SDL_FPoint q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                const float s0 = static_cast<float>(i) / fn, s1 = static_cast<float>(i + 1) / fn;
                const float t0 = static_cast<float>(j) / fn, t1 = static_cast<float>(j + 1) / fn;
                const UvRect sub{uv.u0 + (uv.u1 - uv.u0) * s0, uv.v1 + (uv.v0 - uv.v1) * t1,
                                 uv.u0 + (uv.u1 - uv.u0) * s1, uv.v1 + (uv.v0 - uv.v1) * t0};
                emitQuad(q, sub, c, quarterTurn);
            }
        }
    }

    void emitQuad(const SDL_FPoint (&p)[4], const UvRect& uv, SDL_Color c, bool quarterTurn) {
        const int base = static_cast<int>(verts.size());
        verts.push_back({p[0], c, {uv.u0, uv.v1}});
        verts.push_back({p[1], c, {uv.u1, uv.v1}});
        verts.push_back({p[2], c, {uv.u1, uv.v0}});
        verts.push_back({p[3], c, {uv.u0, uv.v0}});
        if (quarterTurn) {
            const SDL_FPoint mid{(p[0].x + p[2].x) * 0.5f, (p[0].y + p[2].y) * 0.5f};
            verts.push_back({mid, c, {(uv.u0 + uv.u1) * 0.5f, (uv.v0 + uv.v1) * 0.5f}});
            for (int i : {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}) {
                indices.push_back(base + i);
            }
            return;
        }
        // The third vertex of both triangles is the top-left one (see softwareSplits).
        for (int i : {0, 1, 3, 1, 2, 3}) {
            indices.push_back(base + i);
        }
    }

    // SDL 2.26's software triangle filler multiplies the third vertex's texel coordinate by the
    // triangle's doubled area in 1-bit fixed point (x4) in 32 bits: past 2^31 it reads outside
    // the texture and crashes. Quads whose triangles could get near that are split into n x n.
    // Exact upright rectangles are blitted by SDL without that arithmetic and are never split.
    int softwareSplits(const SDL_FPoint (&p)[4], int page, const UvRect& uv,
                       bool quarterTurn) const {
        const bool upright = !quarterTurn && p[0].y == p[1].y && p[1].x == p[2].x &&
                             p[2].y == p[3].y && p[3].x == p[0].x;
        if (upright) {
            return 1;
        }
        const float area =
            std::abs((p[1].x - p[0].x) * (p[3].y - p[0].y) - (p[1].y - p[0].y) * (p[3].x - p[0].x));
        const SDL_Surface* s = atlas.pageSurface(page);
        const float w = static_cast<float>(s->w), h = static_cast<float>(s->h);
        // The third vertex: top-left for both triangles of a quad, any corner in a fan.
        float texel = std::max(std::max(uv.u0, uv.u1) * w, uv.v0 * h);
        if (quarterTurn) {
            texel = std::max(texel, uv.v1 * h);
        }
        constexpr float kSafe = 1073741824.0f; // 2^30: half the limit
        const float risk = 4.0f * area * std::max(texel, 1.0f);
        if (risk < kSafe) {
            return 1;
        }
        return std::min(64, static_cast<int>(std::ceil(std::sqrt(risk / kSafe))));
    }

    // The rectangle (0, 0, w, h) of a node's space through m.
    void pushRect(const AffineTransform& m, float w, float h, int page, const UvRect& uv,
                  SDL_Color c, Blend blend) {
        const SDL_FPoint p[4] = {point(m, 0, 0), point(m, w, 0), point(m, w, h), point(m, 0, h)};
        pushQuad(p, page, uv, c, blend);
    }

    static SDL_FPoint point(const AffineTransform& m, float x, float y) {
        return {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
    }

    // Plain colour: the white patch of the page being batched when it has one (no flush). On a
    // software renderer an upright rectangle is filled directly, some fifty times faster than
    // blitting the patch over it (the fade's black covers the whole window every frame).
    void pushSolid(const AffineTransform& m, float w, float h, SDL_Color c) {
        if (software && m.b == 0 && m.c == 0) {
            fillRect(m, w, h, c);
            return;
        }
        int page = batchPage;
        const SDL_Rect* white = atlas.whitePatch(page);
        if (white == nullptr) {
            page = atlas.whitePage();
            white = atlas.whitePatch(page);
            if (white == nullptr) {
                return;
            }
        }
        pushRect(m, w, h, page, uvOf(page, *white), c, Blend::Normal);
    }

    void fillRect(const AffineTransform& m, float w, float h, SDL_Color c) {
        const float x0 = std::min(m.tx, m.a * w + m.tx), x1 = std::max(m.tx, m.a * w + m.tx);
        const float y0 = std::min(m.ty, m.d * h + m.ty), y1 = std::max(m.ty, m.d * h + m.ty);
        if (x1 <= 0 || y1 <= 0 || x0 >= outW || y0 >= outH) {
            return;
        }
        flush(); // what came before stays below
        const SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
        SDL_SetRenderDrawBlendMode(sdl, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(sdl, &r);
        ++quadCount;
    }

    void refreshNames() {
        const std::string& r = Assets::root();
        if (r != root) {
            root = r;
            byName.clear();
            embeddedByEmitter.clear();
        }
    }

    const AtlasPicture* pictureNamed(const std::string& name) {
        auto it = byName.find(name);
        if (it == byName.end()) {
            it = byName.emplace(name, atlas.picture(Assets::fullPath(name))).first;
        }
        return it->second;
    }

    const AtlasPicture& particlePicture(const ParticleSystem& ps) {
        const ParticleConfig& cfg = ps.config();
        const AtlasPicture* pic = nullptr;
        if (!cfg.textureFile.empty()) {
            pic = pictureNamed(cfg.textureFile);
        } else if (!cfg.textureData.empty()) {
            auto it = embeddedByEmitter.find(ps.file());
            if (it == embeddedByEmitter.end()) {
                const std::string key = "embedded picture of " + Assets::fullPath(ps.file());
                it = embeddedByEmitter
                         .emplace(ps.file(), atlas.pictureFromMemory(key, cfg.textureData))
                         .first;
            }
            pic = it->second;
        }
        return pic != nullptr ? *pic : atlas.softDot();
    }

    void drawSprite(const Sprite& s, const AffineTransform& m) {
        const Size size = s.contentSize();
        if (s.opacity() == 0 || !(size.width > 0) || !(size.height > 0)) {
            return;
        }
        const AtlasPicture* pic = s.hasPicture() ? pictureNamed(s.texture()) : nullptr;
        if (pic == nullptr) {
            SDL_Color c = kMagenta;
            c.a = s.opacity();
            pushSolid(m, size.width, size.height, c);
            return;
        }
        UvRect uv = uvOf(pic->page, pic->rect);
        if (s.isFlippedX()) {
            std::swap(uv.u0, uv.u1);
        }
        pushRect(m, size.width, size.height, pic->page, uv, {255, 255, 255, s.opacity()},
                 Blend::Normal);
    }

    void drawLayerColor(const LayerColor& l, const AffineTransform& m) {
        const Color4B col = l.color();
        const Uint8 a = scaleAlpha(col.a, l.opacity());
        const Size size = l.contentSize();
        if (a == 0 || !(size.width > 0) || !(size.height > 0)) {
            return;
        }
        pushSolid(m, size.width, size.height, {col.r, col.g, col.b, a});
    }

    // Particles live in the emitter's parent space, so `m` is the parent's transform.
    void drawParticles(const ParticleSystem& ps, const AffineTransform& m) {
        const std::vector<Particle>& all = ps.particles();
        if (all.empty() || ps.opacity() == 0) {
            return;
        }
        const AtlasPicture& pic = particlePicture(ps);
        const UvRect uv = uvOf(pic.page, pic.rect);
        const Blend blend = ps.isAdditive() ? Blend::Additive : Blend::Normal;
        const float opacity = static_cast<float>(ps.opacity()) / 255.0f;
        for (const Particle& p : all) {
            const float half = p.size * 0.5f;
            if (!(half > 0)) {
                continue;
            }
            const SDL_Color c{toByte(p.color.r), toByte(p.color.g), toByte(p.color.b),
                              toByte(p.color.a * opacity)};
            if (c.a == 0) {
                continue; // adds nothing in either blend mode
            }
            // Clockwise on screen: the local axes of the particle in parent space, times half.
            const float rad = p.rotation * kDegToRad;
            const float cs = std::cos(rad) * half;
            const float sn = std::sin(rad) * half;
            const float ax = m.a * cs - m.c * sn, ay = m.b * cs - m.d * sn; // local +x
            const float bx = m.a * sn + m.c * cs, by = m.b * sn + m.d * cs; // local +y
            const SDL_FPoint o = point(m, p.pos.x, p.pos.y);
            const SDL_FPoint q[4] = {{o.x - ax - bx, o.y - ay - by},
                                     {o.x + ax - bx, o.y + ay - by},
                                     {o.x + ax + bx, o.y + ay + by},
                                     {o.x - ax + bx, o.y - ay + by}};
            pushQuad(q, pic.page, uv, c, blend);
        }
    }

    void visit(const Node& n, const AffineTransform& parent) {
        if (!n.isVisible()) {
            return;
        }
        const AffineTransform m = parent * n.nodeToParentTransform();
        const auto& kids = n.children();
        size_t i = 0;
        for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) {
            visit(*kids[i], m);
        }
        if (const auto* s = dynamic_cast<const Sprite*>(&n)) {
            drawSprite(*s, m);
        } else if (const auto* l = dynamic_cast<const LayerColor*>(&n)) {
            drawLayerColor(*l, m);
        } else if (const auto* ps = dynamic_cast<const ParticleSystem*>(&n)) {
            drawParticles(*ps, parent);
        }
        for (; i < kids.size(); ++i) {
            visit(*kids[i], m);
        }
    }

    void draw(Director& director) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl, &w, &h);
        outW = static_cast<float>(w);
        outH = static_cast<float>(h);
        calls = 0;
        quadCount = 0;
        batchPage = -1;
        refreshNames();

        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);

        const Size design = director.designSize();
        const Scene* scene = director.sceneToDraw();
        if (scene != nullptr && design.width > 0 && design.height > 0) {
            AffineTransform toPixels;
            toPixels.a = outW / design.width;
            toPixels.d = -outH / design.height;
            toPixels.ty = outH;
            visit(*scene, toPixels);
        }
        if (director.isInTransition()) {
            const Uint8 a = toByte(director.transitionBlackAlpha());
            if (a > 0) {
                pushSolid(AffineTransform::identity(), outW, outH, {0, 0, 0, a});
            }
        }
        flush();
        lastCalls = calls;
        lastQuads = quadCount;
        ++frames;
    }
};

SdlRenderer::SdlRenderer(SDL_Renderer* sdl) : impl_(std::make_unique<Impl>()) {
    impl_->sdl = sdl;
    SDL_RendererInfo info{};
    if (sdl != nullptr && SDL_GetRendererInfo(sdl, &info) == 0) {
        impl_->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
}

SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::render(Director& director) {
    impl_->draw(director);
    SDL_RenderPresent(impl_->sdl);
}

void SdlRenderer::draw(Director& director) {
    impl_->draw(director);
}

int SdlRenderer::geometryCalls() const {
    return impl_->lastCalls;
}
int SdlRenderer::quads() const {
    return impl_->lastQuads;
}
int SdlRenderer::framesDrawn() const {
    return impl_->frames;
}

} // namespace engine
