// SdlRenderer: the engine's renderer on an SDL_Renderer (a window's or a software one). Each
// frame it walks the running scene (during a fade the outgoing one in the first half) with the
// full node transforms, turns sprites, colour layers and particles into textured quads on the
// shared atlas pages, and hands consecutive quads of one page and one blend mode to a single
// SDL_RenderGeometry call; the fade's black goes on top. Design units map to the output pixels by
// exact fit. A picture that cannot be drawn shows as a magenta box. Textures filter linearly on
// GPU renderers and take the nearest texel on SDL's software renderer (see texture()), which also
// needs a few workarounds for SDL 2.26's triangle filler (see pushQuad and softwareSplits).
// It does not own the SDL_Renderer, open windows or read input. Needs SDL2, SDL2_image (through
// PictureAtlas) and the engine's scene graph; main thread only. No SDL type leaks out of here.
#pragma once

#include "engine/platform/Renderer.h"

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

    // Draws the frame and presents it.
    void render(Director& director) override;
    // Draws the frame without presenting it (to read its pixels first).
    void draw(Director& director);

    // SDL_RenderGeometry calls and quads of the last frame drawn.
    int geometryCalls() const;
    int quads() const;
    int framesDrawn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
