// Lifecycle: the game going to the background and coming back, written once for every platform,
// which only says what its own events mean (the window minimised or the focus lost, the page
// hidden or shown, the system's word). Each change reaches the application exactly once, however
// many events announce it, with one log line under the platform's tag (and the reason, where the
// platform gives one). Going to the background first cancels every touch (a finger cannot go on
// touching a game it no longer sees), then runs the platform's own step for that moment (the
// browser saves the store), then tells the application. Needs engine::Application::instance():
// before there is one nothing changes, so the platform's next word (a page opened upright, at
// launch) is told then.
#pragma once

#include <functional>
#include <string>

namespace engine {

class TouchInput;

class Lifecycle {
public:
    // `touches`: cancelled on going to the background; may be null.
    explicit Lifecycle(std::string logTag, TouchInput* touches = nullptr)
        : tag_(std::move(logTag)), touches_(touches) {}

    // True when this was a change, and so was told. `why`, when given, ends the log line.
    bool setBackground(bool background, const char* why = nullptr);
    bool inBackground() const { return background_; }
    // Runs on going to the background, after the touches are cancelled and before the
    // application hears of it.
    void setBeforeBackground(std::function<void()> step) { beforeBackground_ = std::move(step); }

private:
    std::string tag_;
    TouchInput* touches_;
    std::function<void()> beforeBackground_;
    bool background_ = false;
};

} // namespace engine
