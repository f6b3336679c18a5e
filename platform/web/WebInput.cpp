// WebInput: emscripten's html5 events -> EventDispatcher::queueTouch / queueKeyReleased. Needs
// emscripten and the director.
#include "platform/web/WebInput.h"

#include "engine/director/Director.h"
#include "engine/input/EventListener.h"

#include <emscripten/html5.h>

#include <cstring>

namespace engine {
namespace {

void queue(TouchPhase phase, int id, Vec2 at) {
    Director::instance().eventDispatcher().queueTouch(phase, id, at);
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* data) {
    static_cast<WebInput*>(data)->mouse(type, e->button, static_cast<float>(e->targetX),
                                        static_cast<float>(e->targetY));
    return EM_TRUE;
}

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* data) {
    auto* input = static_cast<WebInput*>(data);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (t.isChanged != 0) {
            input->touch(type, static_cast<int>(t.identifier), static_cast<float>(t.targetX),
                         static_cast<float>(t.targetY));
        }
    }
    return EM_TRUE;
}

EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* data) {
    const bool back = std::strcmp(e->key, "Escape") == 0 || std::strcmp(e->key, "Backspace") == 0;
    if (back && type == EMSCRIPTEN_EVENT_KEYUP) {
        static_cast<WebInput*>(data)->backKey();
    }
    // The back keys are the game's (Backspace would otherwise leave the page in some browsers).
    return back ? EM_TRUE : EM_FALSE;
}

EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* data) {
    static_cast<WebInput*>(data)->cancelAll();
    return EM_FALSE;
}

} // namespace

void WebInput::attach(const char* target) {
    target_ = target;
    emscripten_set_mousedown_callback(target, this, EM_TRUE, onMouse);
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
    const Vec2 at{x * scale_, y * scale_};
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        if (button == 0 && !mouseDown_) {
            mouseDown_ = true;
            mouseAt_ = at;
            queue(TouchPhase::Began, kMouseTouchId, at);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (mouseDown_) {
            mouseAt_ = at;
            queue(TouchPhase::Moved, kMouseTouchId, at);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (button == 0 && mouseDown_) {
            mouseDown_ = false;
            mouseAt_ = at;
            queue(TouchPhase::Ended, kMouseTouchId, at);
        }
        break;
    case EMSCRIPTEN_EVENT_MOUSELEAVE:
        if (mouseDown_) {
            mouseDown_ = false;
            queue(TouchPhase::Cancelled, kMouseTouchId, mouseAt_);
        }
        break;
    default:
        break;
    }
}

void WebInput::touch(int type, int identifier, float x, float y) {
    const Vec2 at{x * scale_, y * scale_};
    auto it = fingers_.find(identifier);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        if (it == fingers_.end()) {
            const int id = freeFingerId();
            fingers_[identifier] = {id, at};
            queue(TouchPhase::Began, id, at);
        }
        return;
    }
    if (it == fingers_.end()) {
        return;
    }
    const int id = it->second.first;
    switch (type) {
    case EMSCRIPTEN_EVENT_TOUCHMOVE:
        it->second.second = at;
        queue(TouchPhase::Moved, id, at);
        break;
    case EMSCRIPTEN_EVENT_TOUCHEND:
        queue(TouchPhase::Ended, id, at);
        fingers_.erase(it);
        break;
    default: // cancelled
        queue(TouchPhase::Cancelled, id, it->second.second);
        fingers_.erase(it);
        break;
    }
}

void WebInput::backKey() {
    Director::instance().eventDispatcher().queueKeyReleased(kKeyBack);
}

void WebInput::cancelAll() {
    if (mouseDown_) {
        mouseDown_ = false;
        queue(TouchPhase::Cancelled, kMouseTouchId, mouseAt_);
    }
    for (const auto& [identifier, finger] : fingers_) {
        queue(TouchPhase::Cancelled, finger.first, finger.second);
    }
    fingers_.clear();
}

int WebInput::freeFingerId() const {
    for (int id = 1;; ++id) {
        bool used = false;
        for (const auto& [identifier, finger] : fingers_) {
            used = used || finger.first == id;
        }
        if (!used) {
            return id;
        }
    }
}

} // namespace engine
