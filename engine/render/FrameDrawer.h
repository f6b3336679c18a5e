// FrameDrawer: the engine's side of drawing, one for the director's renderer: the pictures kept in
// the renderer's page textures (PicturePages), the scene walk that turns the director's frame into
// a draw list (DrawListBuilder), once a frame, and the finished list handed to the renderer to
// submit. For a renderer that wants pre-scaled pictures it keeps the pictures at the output's
// pixel scale, made anew when that changes. Its pictures go with it (their textures freed through
// the renderer, which must still be there). Main thread only.
#pragma once

#include "engine/platform/Renderer.h"
#include "engine/render/DrawList.h"
#include "engine/render/DrawListBuilder.h"
#include "engine/render/PicturePages.h"

namespace engine {

class Director;

class FrameDrawer {
public:
    // `renderer` is borrowed and must outlive the drawer.
    explicit FrameDrawer(Renderer& renderer);
    FrameDrawer(const FrameDrawer&) = delete;
    FrameDrawer& operator=(const FrameDrawer&) = delete;

    Renderer& renderer() const { return renderer_; }
    // Builds the director's frame for the renderer's output and submits it; presents it too
    // unless told not to (a frame drawn again to be read back).
    void draw(const Director& director, bool present);
    // What the last frame drawn cost.
    RenderStats stats() const;
    const PicturePages& pictures() const { return pages_; }
    const DrawList& lastList() const { return list_; }

private:
    Renderer& renderer_;
    PicturePages pages_; // before the builder, which points into it
    DrawListBuilder builder_;
    DrawList list_;
    bool preScaled_;
};

} // namespace engine
