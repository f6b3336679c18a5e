// WebInput: emscripten's html5 events -> TouchInput / EventDispatcher::queueKeyReleased. Needs
// emscripten and the director.
#include "platform/web/WebInput.h"

#include "engine/director/Director.h"
#include "engine/input/EventListener.h"

#include <emscripten/html5.h>

#include <cstring>

namespace engine {
namespace {

// Turns the browser's mouse, touch, key and focus events into the game's touches and its back key.
// attach() registers the callbacks with the WebInput as their data pointer; each one casts it back
// and calls a method there. mouse() and touch() scale the position and pass it to touches_, while
// backKey() queues a key release with the director. detach() has to run before the object goes,
// since the browser would otherwise keep calling with its address.
EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* data) {
    static_cast<WebInput*>(data)->mouse(type, e->button, static_cast<float>(e->targetX),
                                        static_cast<float>(e->targetY));
    return EM_TRUE;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* data) {
    auto* input = static_cast<WebInput*>(data);
    // The event lists every finger still on the page, not just those it is about. With two fingers
    // down and one lifted, only the lifted one is marked as changed; without this test the other
    // would be reported as up too.
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (t.isChanged != 0) {
            input->touch(type, static_cast<int>(t.identifier), static_cast<float>(t.targetX),
                         static_cast<float>(t.targetY));
        }
    }
    // EM_TRUE prevents the browser's default action, which also keeps it from sending imitated
    // mouse events that would report the same tap twice.
    return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* data) {
    const bool back = std::strcmp(e->key, "Escape") == 0 || std::strcmp(e->key, "Backspace") == 0;
    // Acts on the release only, so a held key that repeats its keydown counts once. The keydown is
    // still registered, to prevent the browser's own action.
    if (back && type == EMSCRIPTEN_EVENT_KEYUP) {
        static_cast<WebInput*>(data)->backKey();
    }
    // The back keys are the game's (Backspace would otherwise leave the page in some browsers).
    return back ? EM_TRUE : EM_FALSE;
}

// Once the window has lost focus, the release of a press may never arrive here, so open touches
// are not left waiting for it.
EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* data) {
    static_cast<WebInput*>(data)->cancelAll();
    return EM_FALSE;
}

} // namespace

void WebInput::attach(const char* target) {
    // Only the pointer is kept, so the string must stay valid until detach() has used it.
    target_ = target;
    emscripten_set_mousedown_callback(target, this, EM_TRUE, onMouse);
    // Listens on the window, so that a button released outside the target still ends its press.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onMouse);
    emscripten_set_mousemove_callback(target, this, EM_TRUE, onMouse);
    emscripten_set_mouseleave_callback(target, this, EM_TRUE, onMouse);
    emscripten_set_touchstart_callback(target, this, EM_TRUE, onTouch);
    emscripten_set_touchmove_callback(target, this, EM_TRUE, onTouch);
    emscripten_set_touchend_callback(target, this, EM_TRUE, onTouch);
    emscripten_set_touchcancel_callback(target, this, EM_TRUE, onTouch);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onBlur);
}

// A null callback removes the one registered for that event and target, so this list must mirror
// attach(). Calling it twice, or without attach(), does nothing.
void WebInput::detach() {
    if (target_ == nullptr) {
        return;
    }
    emscripten_set_mousedown_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseleave_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchstart_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback(target_, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    target_ = nullptr;
}

void WebInput::mouse(int type, int button, float x, float y) {
    // Event positions are multiplied by scale_: at a scale of 2, (100, 50) becomes (200, 100).
    const Vec2 at{x * scale_, y * scale_};
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        // Button 0 is the main one; presses and releases of the others are ignored, while moves
        // pass whatever button is held.
        if (button == 0) {
            touches_.mouseDown(at);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        touches_.mouseMoved(at);
        break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (button == 0) {
            touches_.mouseUp(at);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSELEAVE:
        touches_.mouseCancelled();
        break;
    default:
        break;
    }
}

// The browser's identifier tells the fingers apart and stays the same from a finger's start to its
// end or cancel.
void WebInput::touch(int type, int identifier, float x, float y) {
    const Vec2 at{x * scale_, y * scale_};
    switch (type) {
    case EMSCRIPTEN_EVENT_TOUCHSTART:
        touches_.fingerDown(identifier, at);
        break;
    case EMSCRIPTEN_EVENT_TOUCHMOVE:
        touches_.fingerMoved(identifier, at);
        break;
    case EMSCRIPTEN_EVENT_TOUCHEND:
        touches_.fingerUp(identifier, at);
        break;
    // attach() registers four touch events, so what remains here is touchcancel, which passes no
    // position on.
    default: // cancelled
        touches_.fingerCancelled(identifier);
        break;
    }
}

void WebInput::backKey() {
    Director::instance().eventDispatcher().queueKeyReleased(kKeyBack);
}

} // namespace engine
