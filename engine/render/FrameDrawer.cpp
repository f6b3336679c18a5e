// FrameDrawer: build once, hand over. Needs the director (what to draw) and the renderer.
#include "engine/render/FrameDrawer.h"

#include "engine/director/Director.h"

namespace engine {

namespace {

// Pictures are made on a worker thread wherever there are threads (not in a browser build
// without them).
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

} // namespace

FrameDrawer::FrameDrawer(Renderer& renderer)
    : renderer_(renderer), pages_(renderer, kThreads),
      preScaled_(renderer.drawOptions().preScaledPictures) {
    builder_.setOptions(renderer.drawOptions());
}

void FrameDrawer::draw(const Director& director, bool present) {
    const Size out = renderer_.outputSize();
    if (preScaled_) {
        // Made anew when the picture's pixel size changes (a resized window).
        const Vec2 scale = DrawListBuilder::pixelsPerUnit(director, out.width, out.height);
        if (pages_.setScale(scale.x, scale.y)) {
            builder_.forgetPictures();
        }
    }
    builder_.build(director, out.width, out.height, pages_, list_);
    renderer_.submit(list_);
    if (present) {
        renderer_.present();
    }
}

RenderStats FrameDrawer::stats() const {
    return {renderer_.drawCalls(), list_.quads, pages_.textureCount(), pages_.textureBytes()};
}

} // namespace engine
