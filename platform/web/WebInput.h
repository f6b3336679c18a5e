// WebInput: translates the page's mouse, touch and key events into the engine's raw input, on
// the same path as the desktop's SdlInput; the bookkeeping of touches is engine::TouchInput's.
// The left mouse button is the mouse touch (down on the canvas: began, moves while held: moved,
// up: ended; leaving the canvas cancels it); fingers go by their browser identifiers; Escape and
// Backspace release the back key; losing the focus cancels every touch. Locations are canvas
// pixels, origin top-left (CSS pixels times the canvas's pixel ratio). Touch events are taken
// from the browser (no scrolling, zooming or mouse events made from them). Needs emscripten's
// html5 events and the director.
#pragma once

#include "engine/input/TouchInput.h"

namespace engine {

class WebInput {
public:
    // Registers the callbacks on the canvas `target` (a CSS selector) and the window.
    void attach(const char* target);
    void detach();
    // Canvas pixels per CSS pixel.
    void setScale(float scale) { scale_ = scale; }
    TouchInput& touches() { return touches_; }
    int activeTouches() const { return touches_.activeTouches(); }
    static constexpr int kMouseTouchId = TouchInput::kMouseTouchId;

    // For the callbacks (CSS pixels relative to the canvas).
    void mouse(int type, int button, float x, float y);
    void touch(int type, int identifier, float x, float y);
    void backKey();
    void cancelAll() { touches_.cancelAll(); }

private:
    const char* target_ = nullptr;
    float scale_ = 1;
    TouchInput touches_;
};

} // namespace engine
