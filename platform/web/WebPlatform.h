// WebPlatform: the game in a browser page, on a canvas that fills the page. init() sizes the
// canvas to the page in device pixels, creates a WebGL 2 context, the WebGLRenderer and the
// WebAudio and attaches them to the director; the picture is landscape (16:9) whatever the
// page's shape, centred between black bars, fitted again whenever the page is resized or the
// device turned (touches map through the same area). Its clock is the page's; the page drives
// frames (requestAnimationFrame through emscripten's main loop calling the platform core's
// loopFrame), and its events arrive between frames (WebInput). The page hidden or shown is the
// app going to the background or coming back; so is a phone or tablet page turned upright, over
// which the page shows its turn picture, and turned back, and the grown-ups' gate shown and
// closed; no touch or key reaches the game in the background. Stepped, time advances only through
// frame(): for a script or the autoplay in the page the page's own input is not read and the
// audio is the silent recorder, as offscreen on the desktop; a driven page (a test playing with
// real touches) steps time but keeps the page's input and sound. saveFrame draws the current
// state again and writes it as PNG (into the page's file system). A lost WebGL context draws
// nothing until the browser restores it; the game runs on meanwhile. Needs emscripten with
// WebGL 2.
#pragma once

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Lifecycle.h"
#include "engine/platform/Platform.h"
#include "platform/web/WebInput.h"

#include <functional>
#include <memory>

namespace engine {

class WebAudio;
class WebGLRenderer;

class WebPlatform : public Platform {
public:
    static constexpr const char* kCanvas = "#canvas";

    // live: the page's input and sound (always when not stepped).
    WebPlatform(bool stepped, bool live);
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    // windowSize: the canvas's size in pixels when given (>= 1 x 1), else the page's.
    bool init(Size windowSize) override;
    void shutdown() override;
    bool isStepped() const override { return stepped_; }
    double now() override;
    void sleep(double) override {}
    bool pollEvents() override { return true; }
    bool saveFrame(const std::string& pngPath) override;
    AudioEngine& audio() override;

    // Called when the page is hidden or turned upright (before the game goes to the background).
    void setOnHidden(std::function<void()> onHidden) {
        lifecycle_.setBeforeBackground(std::move(onHidden));
    }
    // The application has launched: a page opened upright sends it to the background at once.
    void launched();
    // A phone or tablet page held upright: the game waits in the background under the turn
    // picture.
    bool upright() const { return upright_; }
    // The grown-ups' gate shows over the game, which waits in the background meanwhile.
    void setGate(bool shown);
    Size canvasSize() const { return canvas_; }
    WebGLRenderer* renderer() const { return renderer_.get(); }

    // For the callbacks: the page was resized or turned / hidden or shown / its WebGL context
    // was lost or restored (the renderer makes everything again then).
    void pageResized();
    void visibility(bool hidden);
    void context(bool restored);

private:
    Size pageCanvasSize() const;

    const bool stepped_;
    const bool live_;
    int context_ = 0;
    std::unique_ptr<WebGLRenderer> renderer_;
    std::unique_ptr<WebAudio> audio_;
    RecordingAudio silent_;
    WebInput input_;
    Lifecycle lifecycle_{"web", &input_.touches()};
    Size canvas_;
    void updateBackground();

    bool fixedSize_ = false;
    bool hidden_ = false;
    bool upright_ = false;
    bool gate_ = false;
};

} // namespace engine
