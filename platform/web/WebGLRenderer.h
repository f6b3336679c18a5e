// WebGLRenderer: the engine's renderer on a WebGL 2 context. The engine hands it each frame's
// finished draw list, built on pictures the engine keeps in this renderer's page textures (RGBA
// textures, filtered linearly as on the desktop's GPU renderers, made, filled and freed as the
// engine asks); it submits the list: one vertex and one index upload, then one draw call per
// command (pictures blended as the desktop's SDL renderer blends: straight alpha, additive, or
// not at all for opaque ones), the bars kept black by a scissor. It does not walk the scene,
// decode pictures or create the context (WebPlatform does). Main thread only.
#pragma once

#include "engine/platform/Renderer.h"
#include "engine/render/PngCodec.h"

#include <memory>

namespace engine {

class Director;

class WebGLRenderer : public Renderer {
public:
    // The context must be current; false from ready() when the shaders did not build.
    WebGLRenderer();
    ~WebGLRenderer() override;
    WebGLRenderer(const WebGLRenderer&) = delete;
    WebGLRenderer& operator=(const WebGLRenderer&) = delete;

    bool ready() const;
    Size outputSize() override;
    // Counts the frame; false while deferred (the frame is only noted as due) or while the
    // context is lost.
    bool wantsFrame() override;
    // Draws the list into the canvas (the browser shows it when the frame's work is done).
    void submit(const DrawList& list) override;
    int drawCalls() const override;

    PixelOrder pixelOrder() const override { return PixelOrder::Rgba; }
    bool createTexture(int page, int w, int h) override;
    void updateTexture(int page, const PixelRect& rect, const std::uint8_t* pixels) override;
    void freeTexture(int page) override;

    // Deferred: frames stepped many to one page frame are drawn once, by drawDue() (only the last
    // is shown anyway).
    void setDeferred(bool deferred);
    // Has the director draw the frame if one is due.
    void drawDue(Director& director);
    // What the canvas holds now, rows top down (read back from the drawing buffer).
    PixelImage readPixels() const;

    // The context was lost (a GPU reset, or the browser reclaiming it): nothing is drawn until it
    // is restored; then every GL object is made again (the platform has the engine load the
    // pictures anew).
    void contextLost();
    void contextRestored();
    bool lost() const { return lost_; }

    // Frames the director had drawn (deferred ones included).
    int framesDrawn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool lost_ = false;
};

} // namespace engine
