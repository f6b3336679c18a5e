// SdlInput: SDL_Event -> TouchInput / EventDispatcher::queueKeyReleased, plus the window
// requests handed back to the platform. Needs SDL2 and the director.
#include "platform/desktop/SdlInput.h"

#include "engine/director/Director.h"
#include "engine/input/EventListener.h"

#include <SDL.h>

namespace engine {
namespace {

// Sorts SDL events, one per call of handle(): pointer events go to touches_, back-key releases
// into the director's queue, and window matters return to the caller as an Outcome. The window
// size is shared between events, since a resize stores it and later finger events are scaled by
// it. An event that asks nothing of the window returns Request::None.
bool isBackKey(SDL_Keycode k) {
    return k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK;
}

// The real mouse's left button; SDL's copies of touches are not the mouse.
bool isLeftButton(const SDL_MouseButtonEvent& b) {
    return b.button == SDL_BUTTON_LEFT && b.which != SDL_TOUCH_MOUSEID;
}

Vec2 at(int x, int y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}

} // namespace

SdlInput::Outcome SdlInput::handle(const SDL_Event& e) {
    Outcome out;
    switch (e.type) {
    case SDL_QUIT:
        out.request = Request::Quit;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (isLeftButton(e.button)) {
            touches_.mouseDown(at(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        // Motion is passed on whether or not the button is held; touches_ has to tell the two
        // apart.
        if (e.motion.which != SDL_TOUCH_MOUSEID) {
            touches_.mouseMoved(at(e.motion.x, e.motion.y));
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (isLeftButton(e.button)) {
            touches_.mouseUp(at(e.button.x, e.button.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            break;
        }
        // SDL gives finger positions as fractions of the window: 0.5 across a width of 800 becomes
        // 400. The window size must therefore be set before the first finger event.
        const Vec2 p{e.tfinger.x * window_.width, e.tfinger.y * window_.height};
        if (e.type == SDL_FINGERDOWN) {
            touches_.fingerDown(e.tfinger.fingerId, p);
        } else if (e.type == SDL_FINGERMOTION) {
            touches_.fingerMoved(e.tfinger.fingerId, p);
        } else {
            touches_.fingerUp(e.tfinger.fingerId, p);
        }
        break;
    }
    case SDL_KEYDOWN:
        // A held key sends repeated key-down events; without the repeat test fullscreen would flip
        // back and forth.
        if (e.key.keysym.sym == SDLK_F11 && e.key.repeat == 0) {
            out.request = Request::ToggleFullscreen;
        }
        break;
    case SDL_KEYUP:
        // Acting on the release gives one back per press, however long the key is held.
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
            touches_.mouseCancelled();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // The matching releases may never reach a window that lost focus or is out of sight,
            // which would leave touches stuck down.
            touches_.cancelAll();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // An empty size is ignored: the last usable one stays, so finger positions do not
            // collapse to zero.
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

} // namespace engine
