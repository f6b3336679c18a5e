// SdlRenderer: the engine's renderer on an SDL_Renderer (a window's or a software one). Each
// frame the engine's DrawListBuilder turns the director's frame into a draw list on the pages of
// this renderer's own PictureAtlas (which uploads each picture into its page texture when first
// used and drops what no running scene names); the renderer submits the list, one
// SDL_RenderGeometry call per command, and reports what the frame cost (stats()). Textures filter
// linearly on GPU renderers and take the nearest texel on SDL's software renderer, which also
// gets its upright plain rectangles as fills and needs a few workarounds for SDL 2.26's triangle
// filler (see quarterTurn and splits).
// It does not walk the scene, own the SDL_Renderer, open windows or read input. Needs SDL2,
// SDL2_image (through PictureAtlas) and the engine's draw list; main thread only. No SDL type
// leaks out of here.
#pragma once

#include "engine/platform/Renderer.h"

#include <cstddef>
#include <memory>

struct SDL_Renderer;

namespace engine {

struct DrawList;

class SdlRenderer : public Renderer {
public:
    // `sdl` is borrowed and must outlive this renderer.
    explicit SdlRenderer(SDL_Renderer* sdl);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Draws the frame and presents it.
    void render(Director& director) override;
    RenderStats stats() const override;
    // Draws the frame without presenting it (to read its pixels first).
    void draw(Director& director);
    // Clears the output and draws the list (built for this renderer's pages), without presenting.
    void submit(const DrawList& list);

    // SDL_RenderGeometry calls and quads of the last frame drawn.
    int geometryCalls() const;
    int quads() const;
    int framesDrawn() const;
    // Textures held now (atlas pages and pictures of their own), their bytes, and the pictures.
    int textures() const;
    std::size_t textureBytes() const;
    int pictures() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
