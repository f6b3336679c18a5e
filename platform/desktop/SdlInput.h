// SdlInput: translates SDL events into the engine's raw input; the bookkeeping of touches is
// engine::TouchInput's. The left mouse button is the mouse touch (down: began, motion while held:
// moved, up: ended); touch-screen fingers are fingers at their normalised position times the
// window size; leaving the window cancels the mouse touch and losing the focus cancels every
// touch. Escape, Backspace and the Android back key release the engine's back key. Locations are
// window pixels, origin top-left.
// It does not own the window: the events that concern it (close, F11, resize) come back as a
// request for the caller. SDL's mouse events synthesised from touches (and touches synthesised
// from the mouse) are ignored, so a finger is never counted twice. Needs the director's event
// dispatcher; tests push synthetic SDL_Events straight into handle().
#pragma once

#include "engine/input/TouchInput.h"
#include "engine/math/Rect.h"

union SDL_Event;

namespace engine {

class SdlInput {
public:
    enum class Request { None, Quit, ToggleFullscreen, Resized };
    struct Outcome {
        Request request = Request::None;
        Size size; // Resized: the new window size
    };

    explicit SdlInput(Size windowSize = {}) : window_(windowSize) {}
    void setWindowSize(Size s) { window_ = s; }
    Size windowSize() const { return window_; }

    Outcome handle(const SDL_Event& event);

    TouchInput& touches() { return touches_; }
    // Touches begun and not yet ended or cancelled (mouse and fingers).
    int activeTouches() const { return touches_.activeTouches(); }
    static constexpr int kMouseTouchId = TouchInput::kMouseTouchId;

private:
    Size window_;
    TouchInput touches_;
};

} // namespace engine
