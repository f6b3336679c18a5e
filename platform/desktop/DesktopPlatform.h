// DesktopPlatform: the game in a real SDL2 window. init() opens a resizable window of the given
// size (1280 x 720 when none), an accelerated renderer with vsync where the machine has one (a
// software one otherwise), the SdlRenderer and the SDL2_mixer audio, and attaches them to the
// director. Its clock is SDL's performance counter; its events are translated by SdlInput
// (touches, keys) and SdlLifecycle (background and foreground, told through engine::Lifecycle),
// and it follows resizes and F11 (fullscreen). The
// picture is landscape whatever the window's shape (the landscape design size, chosen at
// launch), 16:9 as the screens are laid out for: in a window of another shape, a window taller
// than wide too, it is centred between black bars, fitted again on every resize, the exact fit
// applying inside that area, through which touches map too. The platform core's runLoop paces
// the frames.
// It does not parse options or flush the store (the program does, after runLoop returns).
// Needs SDL2, SDL2_image and SDL2_mixer; a display (any SDL video driver with windows).
#pragma once

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Lifecycle.h"
#include "engine/platform/Platform.h"
#include "platform/desktop/SdlInput.h"
#include "platform/desktop/SdlLifecycle.h"

#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace engine {

class MixerAudio;
class SdlRenderer;

class DesktopPlatform : public Platform {
public:
    static constexpr Size kDefaultWindow{1280, 720};

    DesktopPlatform();
    ~DesktopPlatform() override;
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // False, with one log line naming --offscreen and --headless, when there is no display:
    // SDL's offscreen and dummy drivers are taken only when SDL_VIDEODRIVER names them.
    bool init(Size windowSize) override;
    // Why no window can open here (no X11 or Wayland display, no driver asked for), or nothing.
    static std::optional<std::string> displayProblem();
    bool isStepped() const override { return false; }
    // SDL's performance counter in seconds.
    double now() override;
    void sleep(double seconds) override;
    // The events waiting in SDL's queue; false once the window was closed.
    bool pollEvents() override;
    // Draws the current state again and saves it (what the window shows now).
    bool saveFrame(const std::string& pngPath) override;
    AudioEngine& audio() override;
    void shutdown() override;

    // Before init: the window opens full-screen; after: switches at once. F11 toggles.
    void setFullscreen(bool on);
    bool isFullscreen() const { return fullscreen_; }
    Size windowSize() const { return input_.windowSize(); }
    SdlRenderer* renderer() const { return renderer_.get(); }
    // The window (tests resize it as a user would).
    SDL_Window* window() const { return window_; }
    // The window shows the game's icon.
    bool hasIcon() const { return hasIcon_; }

    // Handles one SDL event as the loop would (tests push synthetic ones).
    void handleEvent(const SDL_Event& event);
    // Events waiting in SDL's queue, handled in order.
    void pumpEvents();

private:
    void applyWindowSize(Size size);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    std::unique_ptr<MixerAudio> audio_;
    RecordingAudio silent_; // audio() before init or after shutdown
    SdlInput input_;
    Lifecycle lifecycle_{"desktop", &input_.touches()};
    bool videoInit_ = false;
    bool fullscreen_ = false;
    bool hasIcon_ = false;
    bool vsync_ = false;
    bool quit_ = false;
};

} // namespace engine
