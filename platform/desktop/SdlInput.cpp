// SdlInput: SDL_Event -> EventDispatcher::queueTouch / queueKeyReleased, plus the window
// requests handed back to the platform. Needs SDL2 and the director.
#include "platform/desktop/SdlInput.h"

#include "engine/director/Director.h"
#include "engine/input/EventListener.h"

#include <SDL.h>

namespace engine {
namespace {

void queue(TouchPhase phase, int id, Vec2 at) {
    Director::instance().eventDispatcher().queueTouch(phase, id, at);
}

bool isBackKey(SDL_Keycode k) {
    return k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK;
}

} // namespace

SdlInput::Outcome SdlInput::handle(const SDL_Event& e) {
    Outcome out;
    switch (e.type) {
    case SDL_QUIT:
        out.request = Request::Quit;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID &&
            !mouseDown_) {
            mouseDown_ = true;
            mouseAt_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            queue(TouchPhase::Began, kMouseTouchId, mouseAt_);
        }
        break;
    case SDL_MOUSEMOTION:
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID) {
            mouseAt_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            queue(TouchPhase::Moved, kMouseTouchId, mouseAt_);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID &&
            mouseDown_) {
            mouseDown_ = false;
            mouseAt_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            queue(TouchPhase::Ended, kMouseTouchId, mouseAt_);
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            break;
        }
        const Vec2 at{e.tfinger.x * window_.width, e.tfinger.y * window_.height};
        auto it = fingers_.find(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
            if (it == fingers_.end()) {
                const int id = freeFingerId();
                fingers_[e.tfinger.fingerId] = {id, at};
                queue(TouchPhase::Began, id, at);
            }
        } else if (it != fingers_.end()) {
            it->second.at = at;
            if (e.type == SDL_FINGERMOTION) {
                queue(TouchPhase::Moved, it->second.id, at);
            } else {
                queue(TouchPhase::Ended, it->second.id, at);
                fingers_.erase(it);
            }
        }
        break;
    }
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F11 && e.key.repeat == 0) {
            out.request = Request::ToggleFullscreen;
        }
        break;
    case SDL_KEYUP:
        if (isBackKey(e.key.keysym.sym)) {
            Director::instance().eventDispatcher().queueKeyReleased(kKeyBack);
        }
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.request = Request::Quit;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            cancelMouse();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            cancelAll();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (e.window.data1 > 0 && e.window.data2 > 0) {
                window_ = {static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)};
                out.request = Request::Resized;
                out.size = window_;
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return out;
}

void SdlInput::cancelMouse() {
    if (mouseDown_) {
        mouseDown_ = false;
        queue(TouchPhase::Cancelled, kMouseTouchId, mouseAt_);
    }
}

void SdlInput::cancelAll() {
    cancelMouse();
    for (const auto& [sdlId, f] : fingers_) {
        queue(TouchPhase::Cancelled, f.id, f.at);
    }
    fingers_.clear();
}

int SdlInput::freeFingerId() const {
    for (int id = 1;; ++id) {
        bool used = false;
        for (const auto& [sdlId, f] : fingers_) {
            used = used || f.id == id;
        }
        if (!used) {
            return id;
        }
    }
}

} // namespace engine
