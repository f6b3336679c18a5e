// Lifecycle (see Lifecycle.h): edge-triggered background and foreground. Needs the application
// object and the log.
#include "engine/platform/Lifecycle.h"

#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/input/TouchInput.h"

namespace engine {

// Compares the requested state with the stored one and acts only on a difference. With no
// application it returns before storing anything, so the same request still counts as a change
// later.
bool Lifecycle::setBackground(bool background, const char* why) {
    Application* app = Application::instance();
    if (background == background_ || app == nullptr) {
        return false;
    }
    // Stored before anything is called, so a repeated request made from inside the step or the
    // application returns false instead of starting over.
    background_ = background;
    log(LogPriority::Info, tag_.c_str(), "%s%s%s%s",
        background ? "entering the background" : "back in the foreground", why ? " (" : "",
        why ? why : "", why ? ")" : "");
    if (background) {
        if (touches_ != nullptr) {
            touches_->cancelAll();
        }
        if (beforeBackground_) {
            beforeBackground_();
        }
        app->applicationDidEnterBackground();
    } else {
        app->applicationWillEnterForeground();
    }
    return true;
}

} // namespace engine
