// WebPlatform: canvas, WebGL context, renderer, audio, clock and page events. It does not draw
// (the director calls the WebGLRenderer), translate input itself (WebInput does) nor run the
// page's frames (the program hands loopFrame to emscripten's main loop).
// Needs emscripten's html5 API, the director and the application object.
#include "platform/web/WebPlatform.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/render/PngCodec.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebGLRenderer.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace engine {
namespace {

constexpr const char* kTag = "web";

EM_BOOL onResize(int, const EmscriptenUiEvent*, void* data) {
    static_cast<WebPlatform*>(data)->pageResized();
    return EM_FALSE;
}

EM_BOOL onContextLost(int, const void*, void* data) {
    static_cast<WebPlatform*>(data)->context(false);
    return EM_TRUE; // the browser may then restore it
}

EM_BOOL onContextRestored(int, const void*, void* data) {
    static_cast<WebPlatform*>(data)->context(true);
    return EM_TRUE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
    static_cast<WebPlatform*>(data)->visibility(e->hidden != 0);
    return EM_FALSE;
}

EM_BOOL onOrientation(int, const EmscriptenOrientationChangeEvent*, void* data) {
    static_cast<WebPlatform*>(data)->pageResized();
    return EM_FALSE;
}

// clang-format off
// The page shows its turn picture over the game (see shell.html: the same media query, on a
// live page): a phone or tablet held upright.
EM_JS(int, planecare_page_upright, (), {
    return document.documentElement.classList.contains('live') &&
           window.matchMedia('(orientation: portrait) and (pointer: coarse)').matches ? 1 : 0;
});
// clang-format on

} // namespace

WebPlatform::WebPlatform(bool stepped, bool live) : stepped_(stepped), live_(live || !stepped) {}

WebPlatform::~WebPlatform() {
    shutdown();
}

Size WebPlatform::pageCanvasSize() const {
    double w = 0, h = 0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    const double ratio = emscripten_get_device_pixel_ratio();
    return {static_cast<float>(std::max(1.0, std::round(w * ratio))),
            static_cast<float>(std::max(1.0, std::round(h * ratio)))};
}

bool WebPlatform::init(Size windowSize) {
    if (context_ != 0) {
        return true;
    }
    fixedSize_ = windowSize.width >= 1 && windowSize.height >= 1;
    canvas_ = fixedSize_ ? windowSize : pageCanvasSize();
    emscripten_set_canvas_element_size(kCanvas, static_cast<int>(canvas_.width),
                                       static_cast<int>(canvas_.height));
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_FALSE;
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    context_ = emscripten_webgl_create_context(kCanvas, &attrs);
    if (context_ <= 0) {
        log(LogPriority::Error, kTag, "this browser cannot draw the game (no WebGL 2, error %d)",
            context_);
        context_ = 0;
        return false;
    }
    emscripten_webgl_make_context_current(context_);
    renderer_ = std::make_unique<WebGLRenderer>();
    if (!renderer_->ready()) {
        shutdown();
        return false;
    }
    if (live_) {
        audio_ = std::make_unique<WebAudio>();
        input_.setScale(static_cast<float>(emscripten_get_device_pixel_ratio()));
        if (fixedSize_) {
            double w = 0, h = 0;
            emscripten_get_element_css_size(kCanvas, &w, &h);
            input_.setScale(w > 0 ? canvas_.width / static_cast<float>(w) : 1.0f);
        }
        input_.attach(kCanvas);
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, onResize);
        emscripten_set_visibilitychange_callback(this, EM_FALSE, onVisibility);
        emscripten_set_orientationchange_callback(this, EM_FALSE, onOrientation);
        emscripten_set_webglcontextlost_callback(kCanvas, this, EM_FALSE, onContextLost);
        emscripten_set_webglcontextrestored_callback(kCanvas, this, EM_FALSE, onContextRestored);
    }
    log(LogPriority::Info, kTag, "canvas %dx%d, WebGL 2%s", static_cast<int>(canvas_.width),
        static_cast<int>(canvas_.height), stepped_ ? ", stepped" : "");
    // The landscape picture, between bars in a page of another shape (a 4:3 tablet, a phone
    // held upright).
    Director::instance().attach(*this, canvas_, renderer_.get());
    if (live_) {
        upright_ = planecare_page_upright() != 0;
    }
    return true;
}

void WebPlatform::shutdown() {
    Director::instance().detach(*this);
    if (live_ && context_ != 0) {
        input_.detach();
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, nullptr);
        emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, nullptr);
        emscripten_set_orientationchange_callback(nullptr, EM_FALSE, nullptr);
        emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, nullptr);
        emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, nullptr);
    }
    renderer_.reset();
    audio_.reset();
    if (context_ != 0) {
        emscripten_webgl_destroy_context(context_);
        context_ = 0;
    }
}

double WebPlatform::now() {
    if (stepped_) {
        return Director::instance().time();
    }
    return emscripten_get_now() / 1000.0;
}

AudioEngine& WebPlatform::audio() {
    if (audio_ != nullptr) {
        return *audio_;
    }
    return silent_;
}

void WebPlatform::launched() {
    updateBackground();
}

void WebPlatform::pageResized() {
    if (live_) {
        upright_ = planecare_page_upright() != 0;
        updateBackground();
    }
    if (fixedSize_) {
        return;
    }
    const Size size = pageCanvasSize();
    input_.setScale(static_cast<float>(emscripten_get_device_pixel_ratio()));
    if (size == canvas_) {
        return;
    }
    canvas_ = size;
    emscripten_set_canvas_element_size(kCanvas, static_cast<int>(size.width),
                                       static_cast<int>(size.height));
    // The landscape picture fitted again, centred with black bars.
    Director::instance().onLandscapeFrameResized(size);
}

void WebPlatform::context(bool restored) {
    if (renderer_ == nullptr) {
        return;
    }
    if (!restored) {
        log(LogPriority::Warn, kTag, "the WebGL context was lost; drawing again once it is back");
        renderer_->contextLost();
        return;
    }
    emscripten_webgl_make_context_current(context_);
    renderer_->contextRestored();
    Director::instance().reloadPictures();
    log(LogPriority::Info, kTag, "the WebGL context is back");
}

void WebPlatform::visibility(bool hidden) {
    hidden_ = hidden;
    updateBackground();
}

void WebPlatform::setGate(bool shown) {
    gate_ = shown;
    updateBackground();
}

void WebPlatform::updateBackground() {
    const bool background = hidden_ || upright_ || gate_;
    const bool changed =
        lifecycle_.setBackground(background, !background ? nullptr
                                             : hidden_   ? "the page is hidden"
                                             : upright_  ? "the device is held upright"
                                                         : "the grown-ups' gate shows");
    // No touch or key reaches the waiting game (Escape closes the gate, it is no back key).
    if (changed && live_) {
        if (background) {
            input_.detach();
        } else {
            input_.attach(kCanvas);
        }
    }
}

bool WebPlatform::saveFrame(const std::string& pngPath) {
    if (renderer_ == nullptr || renderer_->framesDrawn() == 0) {
        log(LogPriority::Warn, kTag, "no frame drawn yet; %s not written", pngPath.c_str());
        return false;
    }
    // What the canvas showed may be gone (or not drawn yet when frames are deferred); the state is
    // unchanged, so draw it again.
    Director::instance().drawFrame(false);
    const std::string png = encodePng(renderer_->readPixels());
    std::ofstream out(pngPath, std::ios::binary | std::ios::trunc);
    out << png;
    out.close();
    if (!out) {
        log(LogPriority::Warn, kTag, "cannot save %s", pngPath.c_str());
        return false;
    }
    return true;
}

} // namespace engine
