// SdlRenderer: page textures as the engine asks for them, and the engine's draw list submitted as
// SDL_RenderGeometry calls (one per command) and plain fills, reworking the few quads SDL's
// software renderer cannot take as they are. Textures and the scratch buffers are kept between
// frames, so a frame of known pictures allocates nothing. Needs SDL2.
#include "platform/desktop/SdlRenderer.h"

#include "engine/base/Log.h"
#include "platform/desktop/ChangedArea.h"
#include "platform/desktop/TriangleFill.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace engine {
namespace {

static_assert(sizeof(Color4B) == sizeof(SDL_Color) && alignof(Color4B) == alignof(SDL_Color),
              "vertex colours go to SDL as they are");

struct UvRect {
    float u0, v0, u1, v1;
};

struct Corner {
    float x, y;
};

// B G R A bytes in memory, what the engine decodes for these textures.
constexpr Uint32 kFormat = SDL_PIXELFORMAT_BGRA32;

struct PageTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
};

// A quad whose edges are upright on the output (corner 0 to 1 level).
bool upright(const DrawVertex* q) {
    return q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[3].x && q[1].x == q[2].x;
}

} // namespace

struct SdlRenderer::Impl {
    SDL_Renderer* sdl = nullptr;
    bool software = false;
    SDL_Surface* givenTarget = nullptr;
    std::function<void(const SoftwareQuad&)> observer;
    bool queued = false; // SDL has drawing queued since the last flush
    std::vector<PageTexture> pages;

    SDL_Texture* pageTexture(int page) const {
        return page >= 0 && page < static_cast<int>(pages.size())
                   ? pages[static_cast<size_t>(page)].texture
                   : nullptr;
    }

    // Software renderer: a command's quads after rework.
    std::vector<DrawVertex> scratchVerts;
    std::vector<int> scratchIndices;

    int lastCalls = 0, lastQuads = 0, frames = 0;

    // Drawing only what changed (software renderer): the boxes drawn since the last present,
    // whether the whole output was, and a command's quads that reach a box.
    bool onlyChanges = false;
    ChangedArea changed;
    std::vector<PixelBox> boxes, unshown;
    bool wholeUnshown = false;
    long long lastArea = 0;
    std::vector<DrawVertex> partVerts;
    std::vector<int> partIndices;
    std::vector<SDL_Rect> rects;

    void geometry(SDL_Texture* t, const DrawVertex* v, int vertexCount, const int* indices,
                  int indexCount) {
        constexpr int stride = static_cast<int>(sizeof(DrawVertex));
        SDL_RenderGeometryRaw(sdl, t, &v->x, stride, reinterpret_cast<const SDL_Color*>(&v->colour),
                              stride, &v->u, stride, vertexCount, indices, indexCount,
                              static_cast<int>(sizeof(int)));
    }

    static SDL_BlendMode blendMode(DrawBlend b) {
        switch (b) {
        case DrawBlend::Additive:
            return SDL_BLENDMODE_ADD;
        case DrawBlend::Opaque:
            return SDL_BLENDMODE_NONE;
        case DrawBlend::Normal:
            break;
        }
        return SDL_BLENDMODE_BLEND;
    }

    // The surface a software renderer draws on, when this renderer may draw on it itself: 32 bits
    // in B G R (A) bytes, the renderer neither scaled nor moved.
    SDL_Surface* directTarget() const {
        if (!software) {
            return nullptr;
        }
        SDL_Surface* s = givenTarget;
        if (s == nullptr) {
            SDL_Window* window = SDL_RenderGetWindow(sdl);
            s = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
        }
        if (s == nullptr || s->pixels == nullptr || SDL_MUSTLOCK(s) ||
            (s->format->format != SDL_PIXELFORMAT_ARGB8888 &&
             s->format->format != SDL_PIXELFORMAT_RGB888)) {
            return nullptr;
        }
        float sx = 0, sy = 0;
        SDL_RenderGetScale(sdl, &sx, &sy);
        SDL_Rect vp{};
        SDL_RenderGetViewport(sdl, &vp);
        if (sx != 1.0f || sy != 1.0f || vp.x != 0 || vp.y != 0 || vp.w != s->w || vp.h != s->h) {
            return nullptr;
        }
        return s;
    }

    static bool sdlDraws(const DrawVertex* q, DrawBlend blend, int texW, int texH,
                         const SDL_Surface* target, const trianglefill::Clip& clip) {
        using Kind = trianglefill::UprightPlan::Kind;
        const Kind kind = trianglefill::planUpright(q, texW, texH, target->w, target->h, clip).kind;
        return kind == Kind::Other ||
               (kind == Kind::Copy && !trianglefill::copies(q[0].colour, blend));
    }

    // Software, drawing on the output itself: upright quads go to SDL (its blits), the others
    // are drawn here, in order.
    void direct(SDL_Surface* target, SDL_Texture* t, DrawBlend blend, const DrawVertex* v,
                int vertexCount, const SDL_Rect& clip) {
        scratchVerts.clear();
        scratchIndices.clear();
        const auto sendUpright = [&] {
            if (!scratchVerts.empty()) {
                geometry(t, scratchVerts.data(), static_cast<int>(scratchVerts.size()),
                         scratchIndices.data(), static_cast<int>(scratchIndices.size()));
                queued = true;
                scratchVerts.clear();
                scratchIndices.clear();
            }
        };
        int texW = 0, texH = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &texW, &texH);
        const trianglefill::Clip fillClip{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h};
        for (int k = 0; k + 4 <= vertexCount; k += 4) {
            const DrawVertex* q = v + k;
            // Upright quads go to SDL only for what it does best (an opaque copy, or what this
            // does not do: a scaled or mirrored copy); the rest are drawn here, the same pixels.
            if (upright(q) && sdlDraws(q, blend, texW, texH, target, fillClip)) {
                const int base = static_cast<int>(scratchVerts.size());
                scratchVerts.insert(scratchVerts.end(), q, q + 4);
                for (int i : {0, 1, 3, 1, 2, 3}) {
                    scratchIndices.push_back(base + i);
                }
                continue;
            }
            sendUpright();
            if (queued) {
                SDL_RenderFlush(sdl);
                queued = false;
            }
            SoftwareQuad sq;
            sq.texture = t;
            std::copy(q, q + 4, sq.corners);
            sq.blend = blend;
            sq.clipX = clip.x;
            sq.clipY = clip.y;
            sq.clipW = clip.w;
            sq.clipH = clip.h;
            drawSoftwareQuad(target, sq);
            if (observer) {
                observer(sq);
            }
        }
        sendUpright();
    }

    // A command's quads (the list's indices, or `indices` 0 1 3 1 2 3 a quad), on `target` when
    // there is one, else through SDL (reworked where SDL's filler needs it).
    void quads(SDL_Surface* target, SDL_Texture* t, const DrawCommand& cmd, const DrawVertex* v,
               int vertexCount, const int* indices, int indexCount, const SDL_Rect& clip) {
        if (target != nullptr) {
            direct(target, t, cmd.blend, v, vertexCount, clip);
        } else if (software && rework(cmd.page, v, vertexCount)) {
            geometry(t, scratchVerts.data(), static_cast<int>(scratchVerts.size()),
                     scratchIndices.data(), static_cast<int>(scratchIndices.size()));
        } else {
            geometry(t, v, vertexCount, indices, indexCount);
        }
    }

    void fill(const DrawCommand& cmd) {
        const SDL_FRect r{cmd.x, cmd.y, cmd.w, cmd.h};
        const Color4B c = cmd.colour;
        SDL_SetRenderDrawBlendMode(sdl, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(sdl, &r);
        queued = true;
    }

    // The calls a whole frame of the list takes (a part takes fewer).
    int callsOf(const DrawList& l) const {
        int calls = 0;
        for (const DrawCommand& cmd : l.commands) {
            calls += cmd.kind == DrawCommand::Kind::Triangles && pageTexture(cmd.page) != nullptr &&
                             cmd.indexCount > 0
                         ? 1
                         : 0;
        }
        return calls;
    }

    void submit(const DrawList& l) {
        lastCalls = callsOf(l);
        lastQuads = l.quads;
        ++frames;
        const auto pageSize = [this](int page, int& w, int& h) {
            const bool known = page >= 0 && page < static_cast<int>(pages.size());
            w = known ? pages[static_cast<size_t>(page)].w : 0;
            h = known ? pages[static_cast<size_t>(page)].h : 0;
        };
        if (!onlyChanges || !changed.update(l, pageSize, boxes)) {
            drawWhole(l);
            wholeUnshown = true;
            lastArea = static_cast<long long>(l.width) * static_cast<long long>(l.height);
            return;
        }
        lastArea = 0;
        for (const PixelBox& b : boxes) {
            drawPart(l, b);
            lastArea += b.area();
        }
        unshown.insert(unshown.end(), boxes.begin(), boxes.end());
    }

    // Black over the box, then every command clipped to it.
    void drawPart(const DrawList& l, const PixelBox& b) {
        const SDL_Rect box{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        SDL_RenderSetClipRect(sdl, &box);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderFillRect(sdl, &box);
        queued = true;
        SDL_Surface* target = directTarget();
        for (const DrawCommand& cmd : l.commands) {
            if (cmd.kind == DrawCommand::Kind::FillRect) {
                if (fillBox(cmd).meets(b)) {
                    fill(cmd);
                }
                continue;
            }
            SDL_Texture* t = pageTexture(cmd.page);
            if (t == nullptr || cmd.indexCount == 0) {
                continue;
            }
            const DrawVertex* v = l.vertices.data() + cmd.firstVertex;
            partVerts.clear();
            for (int k = 0; k < cmd.vertexCount; k += 4) {
                if (quadBox(v + k).meets(b)) {
                    partVerts.insert(partVerts.end(), v + k, v + k + 4);
                }
            }
            if (partVerts.empty()) {
                continue;
            }
            const int count = static_cast<int>(partVerts.size());
            while (static_cast<int>(partIndices.size()) < count / 4 * 6) {
                const int base = static_cast<int>(partIndices.size()) / 6 * 4;
                for (int i : {0, 1, 3, 1, 2, 3}) {
                    partIndices.push_back(base + i);
                }
            }
            SDL_SetTextureBlendMode(t, blendMode(cmd.blend));
            quads(target, t, cmd, partVerts.data(), count, partIndices.data(), count / 4 * 6, box);
        }
    }

    // What submit() drew, on the window: all of it, the boxes, or (nothing changed) nothing.
    void present() {
        if (!onlyChanges || wholeUnshown) {
            SDL_RenderPresent(sdl);
        } else {
            // Also where nothing changed: the frame's end for whoever watches the calls.
            SDL_RenderFlush(sdl);
            SDL_Window* window = SDL_RenderGetWindow(sdl);
            rects.clear();
            for (const PixelBox& b : unshown) {
                rects.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
            }
            if (window != nullptr && !rects.empty() &&
                SDL_UpdateWindowSurfaceRects(window, rects.data(),
                                             static_cast<int>(rects.size())) != 0) {
                changed.forget();
            }
        }
        wholeUnshown = false;
        unshown.clear();
    }

    // True when the list begins with an opaque picture at full colour that SDL copies over the
    // whole output (a scene's background): clearing the output first would change no pixel.
    bool firstCoversAll(const DrawList& l, const SDL_Surface* target) const {
        if (target == nullptr || l.clipped() || l.commands.empty()) {
            return false;
        }
        const DrawCommand& cmd = l.commands.front();
        SDL_Texture* t = pageTexture(cmd.page);
        if (cmd.kind != DrawCommand::Kind::Triangles || cmd.blend != DrawBlend::Opaque ||
            t == nullptr || cmd.vertexCount < 4 || cmd.indexCount == 0) {
            return false;
        }
        const DrawVertex* q = l.vertices.data() + cmd.firstVertex;
        int texW = 0, texH = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &texW, &texH);
        const trianglefill::UprightPlan plan = trianglefill::planUpright(
            q, texW, texH, target->w, target->h, {0, 0, target->w, target->h});
        return upright(q) && !trianglefill::copies(q[0].colour, cmd.blend) &&
               plan.kind == trianglefill::UprightPlan::Kind::Copy && plan.dstX == 0 &&
               plan.dstY == 0 && plan.w == target->w && plan.h == target->h;
    }

    void drawWhole(const DrawList& l) {
        SDL_Surface* target = directTarget();
        SDL_RenderSetClipRect(sdl, nullptr);
        if (!firstCoversAll(l, target)) {
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderClear(sdl);
            queued = true;
        }
        SDL_Rect clip{0, 0, target != nullptr ? target->w : 0, target != nullptr ? target->h : 0};
        if (l.clipped()) {
            // The bars stay black.
            clip = {static_cast<int>(std::lround(l.clipX)), static_cast<int>(std::lround(l.clipY)),
                    static_cast<int>(std::lround(l.clipW)), static_cast<int>(std::lround(l.clipH))};
            SDL_RenderSetClipRect(sdl, &clip);
        }
        for (const DrawCommand& cmd : l.commands) {
            if (cmd.kind == DrawCommand::Kind::FillRect) {
                fill(cmd);
                continue;
            }
            SDL_Texture* t = pageTexture(cmd.page);
            if (t == nullptr || cmd.indexCount == 0) {
                continue;
            }
            SDL_SetTextureBlendMode(t, blendMode(cmd.blend));
            quads(target, t, cmd, l.vertices.data() + cmd.firstVertex, cmd.vertexCount,
                  l.indices.data() + cmd.firstIndex, cmd.indexCount, clip);
        }
    }

    // --- SDL 2.26's software renderer ----------------------------------------------------------

    // SDL's software renderer draws two triangles that form an upright rectangle as a plain blit
    // (either diagonal), which cannot turn the picture by a quarter; those quads (the picture's
    // x axis upright on screen) go as four triangles around the centre instead.
    static bool quarterTurn(const Corner (&p)[4]) {
        return std::abs(p[0].x - p[1].x) < 0.5f && std::abs(p[0].y - p[3].y) < 0.5f;
    }

    // SDL 2.26's software triangle filler multiplies the third vertex's texel coordinate by the
    // triangle's doubled area in 1-bit fixed point (x4) in 32 bits: past 2^31 it reads outside
    // the texture and crashes. Quads whose triangles could get near that are split into n x n.
    // Exact upright rectangles are blitted by SDL without that arithmetic and are never split.
    int splits(const Corner (&p)[4], int page, const UvRect& uv, bool turn) const {
        const bool upright =
            !turn && p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
        if (upright) {
            return 1;
        }
        const float area =
            std::abs((p[1].x - p[0].x) * (p[3].y - p[0].y) - (p[1].y - p[0].y) * (p[3].x - p[0].x));
        const float w = static_cast<float>(pages[static_cast<size_t>(page)].w);
        const float h = static_cast<float>(pages[static_cast<size_t>(page)].h);
        // The third vertex: top-left for both triangles of a quad, any corner in a fan.
        float texel = std::max(std::max(uv.u0, uv.u1) * w, uv.v0 * h);
        if (turn) {
            texel = std::max(texel, uv.v1 * h);
        }
        constexpr float kSafe = 1073741824.0f; // 2^30: half the limit
        const float risk = 4.0f * area * std::max(texel, 1.0f);
        if (risk < kSafe) {
            return 1;
        }
        return std::min(64, static_cast<int>(std::ceil(std::sqrt(risk / kSafe))));
    }

    static void corners(const DrawVertex* q, Corner (&p)[4], UvRect& uv, Color4B& c) {
        for (int k = 0; k < 4; ++k) {
            p[k] = {q[k].x, q[k].y};
        }
        // Bottom-left carries (u0, v1), top-right (u1, v0).
        uv = {q[0].u, q[2].v, q[2].u, q[0].v};
        c = q[0].colour;
    }

    // True (and the command's quads in the scratch buffers) when any quad of the command needs
    // reworking; false when it can go to SDL as it is.
    bool rework(int page, const DrawVertex* v, int vertexCount) {
        const int quads = vertexCount / 4;
        bool any = false;
        for (int k = 0; k < quads && !any; ++k) {
            Corner p[4];
            UvRect uv{};
            Color4B c;
            corners(v + 4 * k, p, uv, c);
            const bool turn = quarterTurn(p);
            any = turn || splits(p, page, uv, turn) > 1;
        }
        if (!any) {
            return false;
        }
        scratchVerts.clear();
        scratchIndices.clear();
        for (int k = 0; k < quads; ++k) {
            Corner p[4];
            UvRect uv{};
            Color4B c;
            corners(v + 4 * k, p, uv, c);
            const bool turn = quarterTurn(p);
            const int n = splits(p, page, uv, turn);
            if (n == 1) {
                emit(p, uv, c, turn);
                continue;
            }
            const Corner ex{p[1].x - p[0].x, p[1].y - p[0].y};
            const Corner ey{p[3].x - p[0].x, p[3].y - p[0].y};
            const float fn = static_cast<float>(n);
            auto at = [&](int i, int j) {
                const float s = static_cast<float>(i) / fn, t = static_cast<float>(j) / fn;
                return Corner{p[0].x + ex.x * s + ey.x * t, p[0].y + ex.y * s + ey.y * t};
            };
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const Corner q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                    const float s0 = static_cast<float>(i) / fn;
                    const float s1 = static_cast<float>(i + 1) / fn;
                    const float t0 = static_cast<float>(j) / fn;
                    const float t1 = static_cast<float>(j + 1) / fn;
                    const UvRect sub{uv.u0 + (uv.u1 - uv.u0) * s0, uv.v1 + (uv.v0 - uv.v1) * t1,
                                     uv.u0 + (uv.u1 - uv.u0) * s1, uv.v1 + (uv.v0 - uv.v1) * t0};
                    emit(q, sub, c, turn);
                }
            }
        }
        return true;
    }

    void emit(const Corner (&p)[4], const UvRect& uv, Color4B c, bool turn) {
        const int base = static_cast<int>(scratchVerts.size());
        scratchVerts.push_back({p[0].x, p[0].y, c, uv.u0, uv.v1});
        scratchVerts.push_back({p[1].x, p[1].y, c, uv.u1, uv.v1});
        scratchVerts.push_back({p[2].x, p[2].y, c, uv.u1, uv.v0});
        scratchVerts.push_back({p[3].x, p[3].y, c, uv.u0, uv.v0});
        if (turn) {
            scratchVerts.push_back({(p[0].x + p[2].x) * 0.5f, (p[0].y + p[2].y) * 0.5f, c,
                                    (uv.u0 + uv.u1) * 0.5f, (uv.v0 + uv.v1) * 0.5f});
            for (int i : {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}) {
                scratchIndices.push_back(base + i);
            }
            return;
        }
        // The third vertex of both triangles is the top-left one (see splits).
        for (int i : {0, 1, 3, 1, 2, 3}) {
            scratchIndices.push_back(base + i);
        }
    }
};

SdlRenderer::SdlRenderer(SDL_Renderer* sdl, SDL_Surface* target) : impl_(std::make_unique<Impl>()) {
    impl_->sdl = sdl;
    impl_->givenTarget = target;
    SDL_RendererInfo info{};
    if (sdl != nullptr && SDL_GetRendererInfo(sdl, &info) == 0) {
        impl_->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    // A window's surface keeps its pixels between frames.
    impl_->onlyChanges = impl_->software && SDL_RenderGetWindow(sdl) != nullptr;
}

SdlRenderer::~SdlRenderer() {
    for (const PageTexture& p : impl_->pages) {
        if (p.texture != nullptr) {
            SDL_DestroyTexture(p.texture);
        }
    }
}

Size SdlRenderer::outputSize() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(impl_->sdl, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

DrawOptions SdlRenderer::drawOptions() const {
    return {.fillUprightRects = impl_->software, .preScaledPictures = impl_->software};
}

void SdlRenderer::submit(const DrawList& list) {
    impl_->submit(list);
}

void SdlRenderer::present() {
    impl_->present();
}

void SdlRenderer::setDrawOnlyChanges(bool on) {
    impl_->onlyChanges = on && impl_->software;
    impl_->changed.forget();
}

bool SdlRenderer::drawsOnlyChanges() const {
    return impl_->onlyChanges;
}

void SdlRenderer::redrawAll() {
    impl_->changed.forget();
}

long long SdlRenderer::drawnArea() const {
    return impl_->lastArea;
}

int SdlRenderer::drawCalls() const {
    return impl_->lastCalls;
}

PixelOrder SdlRenderer::pixelOrder() const {
    return PixelOrder::Bgra;
}

void SdlRenderer::drawSoftwareQuad(SDL_Surface* target, const SoftwareQuad& quad) {
    // A streaming texture of SDL's software renderer locks onto its own pixels (no copy), which
    // are read here.
    void* pixels = nullptr;
    int pitch = 0, w = 0, h = 0;
    if (SDL_QueryTexture(quad.texture, nullptr, nullptr, &w, &h) != 0 ||
        SDL_LockTexture(quad.texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    const trianglefill::Pixels src{static_cast<std::uint8_t*>(pixels), pitch, w, h};
    const trianglefill::Pixels dst{static_cast<std::uint8_t*>(target->pixels), target->pitch,
                                   target->w, target->h};
    const trianglefill::Clip clip{quad.clipX, quad.clipY, quad.clipX + quad.clipW,
                                  quad.clipY + quad.clipH};
    const bool dstAlpha = target->format->format == SDL_PIXELFORMAT_ARGB8888;
    if (upright(quad.corners)) {
        const trianglefill::UprightPlan plan =
            trianglefill::planUpright(quad.corners, w, h, target->w, target->h, clip);
        if (plan.kind == trianglefill::UprightPlan::Kind::Copy) {
            trianglefill::copy(dst, dstAlpha, src, plan, quad.corners[1].colour, quad.blend);
            SDL_UnlockTexture(quad.texture);
            return;
        }
    }
    trianglefill::quad(dst, dstAlpha, clip, src, quad.corners, quad.blend);
    SDL_UnlockTexture(quad.texture);
}

void SdlRenderer::setSoftwareQuadObserver(std::function<void(const SoftwareQuad&)> observer) {
    impl_->observer = std::move(observer);
}

bool SdlRenderer::createTexture(int page, int w, int h) {
    // Streaming on the software renderer, so that its pixels can be read (drawSoftwareQuad).
    SDL_Texture* t = SDL_CreateTexture(
        impl_->sdl, kFormat,
        impl_->software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
    if (t == nullptr) {
        log(LogPriority::Error, "render", "cannot create a %dx%d texture (%s)", w, h,
            SDL_GetError());
        return false;
    }
    // Linear on the GPU. SDL's software triangles sample the nearest texel whatever the mode,
    // and its linear stretch of upright quads makes whole offscreen runs twice as slow, for
    // pictures that would then differ from the turned ones.
    SDL_SetTextureScaleMode(t, impl_->software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    auto& pages = impl_->pages;
    if (pages.size() <= static_cast<size_t>(page)) {
        pages.resize(static_cast<size_t>(page) + 1);
    }
    pages[static_cast<size_t>(page)] = {t, w, h};
    impl_->changed.forget();
    return true;
}

void SdlRenderer::updateTexture(int page, const PixelRect& rect, const std::uint8_t* pixels) {
    SDL_Texture* t = impl_->pageTexture(page);
    if (t == nullptr) {
        return;
    }
    const SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    SDL_UpdateTexture(t, &r, pixels, rect.w * 4);
    impl_->changed.forget();
}

void SdlRenderer::freeTexture(int page) {
    if (SDL_Texture* t = impl_->pageTexture(page)) {
        SDL_DestroyTexture(t);
        impl_->pages[static_cast<size_t>(page)] = {};
        impl_->changed.forget();
    }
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

int SdlRenderer::textures() const {
    int n = 0;
    for (const PageTexture& p : impl_->pages) {
        n += p.texture != nullptr ? 1 : 0;
    }
    return n;
}

std::size_t SdlRenderer::textureBytes() const {
    std::size_t bytes = 0;
    for (const PageTexture& p : impl_->pages) {
        if (p.texture != nullptr) {
            bytes += static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4;
        }
    }
    return bytes;
}

} // namespace engine
