// SdlRenderer: the engine's renderer on an SDL_Renderer (a window's or a software one). The
// engine hands it each frame's finished draw list, built on pictures the engine keeps in this
// renderer's page textures; it submits the list, one SDL_RenderGeometry call per command, and
// presents it. Its textures are SDL textures in SDL's ARGB8888 (B G R A bytes here), made,
// filled and freed as the engine asks. Textures filter linearly on GPU renderers and take the
// nearest texel on SDL's software renderer, which also gets its upright plain rectangles as
// fills; its turned (and other not upright) quads it draws itself, straight into the output's
// pixels (TriangleFill: the pixels SDL's own triangle filler would give, at a fraction of its
// cost), where it can reach them (a window's surface or the surface it was given), and through
// SDL's filler otherwise, with a few workarounds for SDL 2.26 there (see quarterTurn and splits).
// On SDL's software renderer in a window, whose surface keeps the last frame's pixels, it draws
// only the part of the output whose quads changed since the last frame (ChangedArea) and updates
// only that part of the window; a frame like the last one is neither drawn nor shown again. The
// pixels are those of the whole frame drawn anew. It does not walk the scene, decode pictures,
// own the SDL_Renderer, open windows or read input.
// Needs SDL2 and the engine's draw list; main thread only. No SDL header leaks out of here.
#pragma once

#include "engine/platform/Renderer.h"

#include <cstddef>
#include <functional>
#include <memory>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class SdlRenderer : public Renderer {
public:
    // `sdl` is borrowed and must outlive this renderer.
    // `target`, when given, is the surface a software `sdl` draws on (SDL_CreateSoftwareRenderer's;
    // a window's own is found).
    explicit SdlRenderer(SDL_Renderer* sdl, SDL_Surface* target = nullptr);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    Size outputSize() override;
    DrawOptions drawOptions() const override;
    // Clears the output and draws the list (or the part of it that changed), without presenting.
    void submit(const DrawList& list) override;
    void present() override;
    int drawCalls() const override;

    PixelOrder pixelOrder() const override;
    bool createTexture(int page, int w, int h) override;
    void updateTexture(int page, const PixelRect& rect, const std::uint8_t* pixels) override;
    void freeTexture(int page) override;

    // Whether only what changed is drawn (on by itself for a software renderer in a window; the
    // offscreen image draws every frame whole unless told).
    void setDrawOnlyChanges(bool on);
    bool drawsOnlyChanges() const;
    // The next frame is drawn and shown whole (the window lost its pixels: exposed, resized).
    void redrawAll();
    // Pixels of the output the last list submitted was drawn on.
    long long drawnArea() const;

    // SDL_RenderGeometry calls and quads of the last list submitted (as a whole frame).
    int geometryCalls() const;
    int quads() const;
    int framesDrawn() const;
    // Textures held now and their bytes.
    int textures() const;
    std::size_t textureBytes() const;

    // A quad the software renderer drew itself, and the drawing of one into `target` (a
    // 32-bit surface): what the renderer does with it, for a replay of its frame.
    struct SoftwareQuad {
        SDL_Texture* texture = nullptr;
        DrawVertex corners[4];
        DrawBlend blend = DrawBlend::Normal;
        int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    };
    static void drawSoftwareQuad(SDL_Surface* target, const SoftwareQuad& quad);
    // Told of each such quad as it is drawn (after SDL_RenderFlush: SDL's queue drawn first).
    void setSoftwareQuadObserver(std::function<void(const SoftwareQuad&)> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
