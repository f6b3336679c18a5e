// SdlRenderer: the engine's renderer on an SDL_Renderer (a window's or a software one). The
// engine hands it each frame's finished draw list, built on pictures the engine keeps in this
// renderer's page textures; it submits the list, one SDL_RenderGeometry call per command, and
// presents it. Its textures are SDL textures in SDL's ARGB8888 (B G R A bytes here), made,
// filled and freed as the engine asks. Textures filter linearly on GPU renderers and take the
// nearest texel on SDL's software renderer, which also gets its upright plain rectangles as
// fills and needs a few workarounds for SDL 2.26's triangle filler (see quarterTurn and splits).
// On SDL's software renderer in a window, whose surface keeps the last frame's pixels, it draws
// only the part of the output whose quads changed since the last frame (ChangedArea) and updates
// only that part of the window; a frame like the last one is neither drawn nor shown again. The
// pixels are those of the whole frame drawn anew. It does not walk the scene, decode pictures,
// own the SDL_Renderer, open windows or read input.
// Needs SDL2 and the engine's draw list; main thread only. No SDL type leaks out of here.
#pragma once

#include "engine/platform/Renderer.h"

#include <cstddef>
#include <memory>

struct SDL_Renderer;

namespace engine {

class SdlRenderer : public Renderer {
public:
    // `sdl` is borrowed and must outlive this renderer.
    explicit SdlRenderer(SDL_Renderer* sdl);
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
