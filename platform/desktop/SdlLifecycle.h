// SdlLifecycle: tells the application when the game goes to the background (window minimised,
// focus lost, or the OS says so) and when it comes back (restored, focus gained),
// each transition exactly once however many SDL events announce it.
// It does not pause anything itself: the application's handlers decide. Needs
// engine::Application::instance() (nothing happens while there is none).
#pragma once

union SDL_Event;

namespace engine {

class SdlLifecycle {
public:
    void handle(const SDL_Event& event);
    bool inBackground() const { return background_; }

private:
    void setBackground(bool background);
    bool background_ = false;
};

} // namespace engine
