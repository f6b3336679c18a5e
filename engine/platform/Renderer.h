// Renderer: what a platform implements to draw. The engine builds each drawn frame's draw list
// once (FrameDrawer: the running scene, during a fade the outgoing one under the director's
// transition black) on pictures it keeps in this renderer's page textures, and hands the finished
// list over; the renderer only creates, updates and frees page textures (PageTextures), submits
// lists and presents them.
#pragma once

#include "engine/math/Rect.h"
#include "engine/render/DrawList.h"
#include "engine/render/PicturePages.h"

#include <cstddef>

namespace engine {

// What the last frame drawn took of the renderer.
struct RenderStats {
    int drawCalls = 0;
    int quads = 0;
    int textures = 0;
    std::size_t textureBytes = 0;
};

class Renderer : public PageTextures {
public:
    // The output's size in pixels now.
    virtual Size outputSize() = 0;
    // What the renderer wants of the draw lists it is given.
    virtual DrawOptions drawOptions() const { return {}; }
    // Asked for every frame the director draws: false when this one is not to be drawn (a
    // renderer that shows only the last of several stepped frames draws that one itself, or has
    // nothing to draw on).
    virtual bool wantsFrame() { return true; }
    // Clears the output and draws the list (built on this renderer's pages).
    virtual void submit(const DrawList& list) = 0;
    // Shows what was submitted.
    virtual void present() {}
    // Draw calls of the last list submitted.
    virtual int drawCalls() const { return 0; }
};

} // namespace engine
