// WebGLRenderer: the engine's renderer on a WebGL 2 context. Each frame the engine's
// DrawListBuilder turns the director's frame into a draw list on the pages of its own
// WebPictures (which uploads pictures as they are first used); this renderer submits the list:
// one vertex and one index upload, then one draw call per command (pictures blended as the
// desktop's SDL renderer blends: straight alpha, additive, or not at all for opaque ones), the
// bars kept black by a scissor. Textures filter linearly, as
// on the desktop's GPU renderers. It does not walk the scene, decode pictures or create the
// context (WebPlatform does). Main thread only.
#pragma once

#include "engine/platform/Renderer.h"
#include "platform/web/PngCodec.h"

#include <memory>

namespace engine {

class WebGLRenderer : public Renderer {
public:
    // The context must be current; false from ready() when the shaders did not build.
    WebGLRenderer();
    ~WebGLRenderer() override;
    WebGLRenderer(const WebGLRenderer&) = delete;
    WebGLRenderer& operator=(const WebGLRenderer&) = delete;

    bool ready() const;
    // Draws the frame into the canvas (the browser shows it when the frame's work is done); while
    // deferred it only notes that a frame is due.
    void render(Director& director) override;
    // Deferred: frames stepped many to one page frame are drawn once, by drawDue() (only the last
    // is shown anyway).
    void setDeferred(bool deferred);
    // Draws the frame if one is due.
    void drawDue(Director& director);
    // Draws the frame now, deferred or not.
    void drawNow(Director& director);
    // What the canvas holds now, rows top down (read back from the drawing buffer).
    RgbaImage readPixels() const;

    // The context was lost (a GPU reset, or the browser reclaiming it): nothing is drawn until it
    // is restored; then every GL object is made again and the pictures are uploaded anew.
    void contextLost();
    void contextRestored();
    bool lost() const { return lost_; }

    int drawCalls() const;
    RenderStats stats() const override;
    // Frames the director had drawn (deferred ones included).
    int framesDrawn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool lost_ = false;
};

} // namespace engine
