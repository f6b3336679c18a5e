// SdlLifecycle: window and application events -> applicationDidEnterBackground /
// applicationWillEnterForeground, edge-triggered. Needs SDL2 and the application object.
#include "platform/desktop/SdlLifecycle.h"

#include "engine/base/Log.h"
#include "engine/director/Application.h"

#include <SDL.h>

namespace engine {

void SdlLifecycle::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
        setBackground(true);
        break;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
        setBackground(false);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        // Not HIDDEN / SHOWN: X11 sends shown, hidden, shown while the window is being made,
        // which would silence and restore the game at launch.
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            setBackground(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            setBackground(false);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void SdlLifecycle::setBackground(bool background) {
    if (background == background_) {
        return;
    }
    background_ = background;
    log(LogPriority::Info, "desktop", "%s",
        background ? "entering the background" : "back in the foreground");
    Application* app = Application::instance();
    if (app == nullptr) {
        return;
    }
    if (background) {
        app->applicationDidEnterBackground();
    } else {
        app->applicationWillEnterForeground();
    }
}

} // namespace engine
