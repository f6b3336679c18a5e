// WebInput: the page's mouse, touch and key events as the engine's raw input, on the same
// dispatcher path as the desktop's SdlInput: the left mouse button is touch 0 (down on the
// canvas: began, moves while held: moved, up: ended; leaving the canvas cancels it); fingers are
// touches 1, 2, ... by their browser identifiers; Escape and Backspace release the back key;
// losing the focus cancels every touch. Locations are canvas pixels, origin top-left (CSS
// pixels times the canvas's pixel ratio). Touch events are taken from the browser (no scrolling,
// zooming or mouse events made from them). Needs emscripten's html5 events and the director.
#pragma once

#include "engine/math/Rect.h"

#include <map>

namespace engine {

class WebInput {
public:
    // Registers the callbacks on the canvas `target` (a CSS selector) and the window.
    void attach(const char* target);
    void detach();
    // Canvas pixels per CSS pixel.
    void setScale(float scale) { scale_ = scale; }
    int activeTouches() const { return (mouseDown_ ? 1 : 0) + static_cast<int>(fingers_.size()); }
    static constexpr int kMouseTouchId = 0;

    // For the callbacks (CSS pixels relative to the canvas).
    void mouse(int type, int button, float x, float y);
    void touch(int type, int identifier, float x, float y);
    void backKey();
    void cancelAll();

private:
    int freeFingerId() const;

    const char* target_ = nullptr;
    float scale_ = 1;
    bool mouseDown_ = false;
    Vec2 mouseAt_;
    std::map<int, std::pair<int, Vec2>> fingers_; // browser identifier -> engine id, last point
};

} // namespace engine
