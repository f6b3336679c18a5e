// SdlLifecycle: window and application events -> background or foreground. Needs SDL2.
#include "platform/desktop/SdlLifecycle.h"

#include <SDL.h>

namespace engine {

std::optional<bool> sdlBackground(const SDL_Event& e) {
    switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
        return true;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
        return false;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        // Not HIDDEN / SHOWN: X11 sends shown, hidden, shown while the window is being made,
        // which would silence and restore the game at launch.
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            return false;
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

} // namespace engine
