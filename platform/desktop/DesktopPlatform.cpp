// DesktopPlatform: window, renderer, audio, clock and events. It does not draw (the director
// calls the SdlRenderer), translate events itself (SdlInput, SdlLifecycle do) nor pace frames
// (the platform core does).
// Needs SDL2, SDL2_image (saveFrame) and the director.
#include "platform/desktop/DesktopPlatform.h"

#include "platform/desktop/WindowIcon.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "platform/desktop/LibraryLines.h"
#include "platform/desktop/MixerAudio.h"
#include "platform/desktop/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <vector>

namespace engine {
namespace {

constexpr const char* kTag = "desktop";

constexpr const char* kNoDisplay =
    "no display to open the window on; run with --offscreen or --headless to play without one";

bool isWindowlessDriver(const char* driver) {
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

bool askedForDriver(const char* driver) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && SDL_strcasestr(asked, driver) != nullptr;
}

bool isSet(const char* variable) {
    const char* v = SDL_getenv(variable);
    return v != nullptr && *v != '\0';
}

// A GPU the graphics drivers can use (a DRM render node).
bool hasGraphicsDevice() {
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ignored)) {
        if (e.path().filename().string().rfind("renderD", 0) == 0) {
            return true;
        }
    }
    return false;
}

Size sizeOf(SDL_Window* w) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    return {static_cast<float>(width), static_cast<float>(height)};
}

} // namespace

std::optional<std::string> DesktopPlatform::displayProblem() {
    if (isSet("SDL_VIDEODRIVER") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    return std::string(kNoDisplay);
}

DesktopPlatform::DesktopPlatform() = default;

DesktopPlatform::~DesktopPlatform() {
    shutdown();
}

bool DesktopPlatform::init(Size windowSize) {
    if (window_ != nullptr) {
        return true;
    }
    if (!(windowSize.width >= 1) || !(windowSize.height >= 1)) {
        windowSize = kDefaultWindow;
    }
    if (const std::optional<std::string> problem = displayProblem()) {
        log(LogPriority::Error, kTag, "%s", problem->c_str());
        return false;
    }
    quietLibraryLines();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log(LogPriority::Error, kTag, "cannot start SDL video (%s)", SDL_GetError());
        return false;
    }
    videoInit_ = true;
    // Without a display that answers, SDL falls back to its offscreen or dummy driver, where the
    // window would run unseen for ever; those are used only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && isWindowlessDriver(driver) && !askedForDriver(driver)) {
        log(LogPriority::Error, kTag, "%s", kNoDisplay);
        shutdown();
        return false;
    }
    if (!hasGraphicsDevice()) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen_) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow("planecare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(windowSize.width),
                               static_cast<int>(windowSize.height), flags);
    if (window_ == nullptr) {
        log(LogPriority::Error, kTag, "cannot open a %dx%d window (%s)",
            static_cast<int>(windowSize.width), static_cast<int>(windowSize.height),
            SDL_GetError());
        shutdown();
        return false;
    }
    hasIcon_ = setWindowIcon(window_);
    // Accelerated with vsync where there is one; any renderer; the software one as a last resort.
    // Without a graphics device GL would be Mesa's software rasteriser, which draws this 2D frame
    // no better than SDL's software renderer and adds some 80 MB (LLVM) to the process: then
    // SDL's software renderer comes first, straight onto the window's surface.
    const bool software = !hasGraphicsDevice() && SDL_getenv("SDL_RENDER_DRIVER") == nullptr;
    const std::vector<Uint32> preferences =
        software ? std::vector<Uint32>{SDL_RENDERER_SOFTWARE, 0}
                 : std::vector<Uint32>{SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC, 0,
                                       SDL_RENDERER_SOFTWARE};
    for (Uint32 rf : preferences) {
        sdl_ = SDL_CreateRenderer(window_, -1, rf);
        if (sdl_ != nullptr) {
            break;
        }
    }
    if (sdl_ == nullptr) {
        log(LogPriority::Error, kTag, "cannot create a renderer (%s)", SDL_GetError());
        shutdown();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    log(LogPriority::Info, kTag, "window %dx%d, renderer %s%s", static_cast<int>(windowSize.width),
        static_cast<int>(windowSize.height), info.name != nullptr ? info.name : "?",
        vsync_ ? " with vsync" : "");

    renderer_ = std::make_unique<SdlRenderer>(sdl_);
    audio_ = std::make_unique<MixerAudio>();
    const Size actual = sizeOf(window_);
    input_.setWindowSize(actual);
    Director& d = Director::instance();
    // The landscape picture, between bars in a window of another shape (taller than wide too).
    d.attach(*this, actual, renderer_.get());
    return true;
}

void DesktopPlatform::shutdown() {
    Director::instance().detach(*this);
    renderer_.reset();
    audio_.reset();
    if (sdl_ != nullptr) {
        SDL_DestroyRenderer(sdl_);
        sdl_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoInit_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        videoInit_ = false;
    }
}

AudioEngine& DesktopPlatform::audio() {
    if (audio_ != nullptr) {
        return *audio_;
    }
    return silent_;
}

void DesktopPlatform::setFullscreen(bool on) {
    fullscreen_ = on;
    if (window_ == nullptr) {
        return;
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log(LogPriority::Warn, kTag, "cannot switch full screen %s (%s)", on ? "on" : "off",
            SDL_GetError());
    }
    applyWindowSize(sizeOf(window_));
}

void DesktopPlatform::applyWindowSize(Size size) {
    if (!(size.width >= 1) || !(size.height >= 1)) {
        return;
    }
    input_.setWindowSize(size);
    Director& d = Director::instance();
    if (d.view() != nullptr && d.view()->frameSize() == size) {
        return;
    }
    // The landscape picture fitted again, centred with black bars.
    d.onLandscapeFrameResized(size);
}

void DesktopPlatform::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && renderer_ != nullptr) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // What the window showed may be gone: the next frame is drawn and shown whole.
            renderer_->redrawAll();
            break;
        default:
            break;
        }
    }
    if (const std::optional<bool> background = sdlBackground(event)) {
        lifecycle_.setBackground(*background);
    }
    const SdlInput::Outcome out = input_.handle(event);
    switch (out.request) {
    case SdlInput::Request::Quit:
        quit_ = true;
        break;
    case SdlInput::Request::ToggleFullscreen:
        setFullscreen(!fullscreen_);
        break;
    case SdlInput::Request::Resized:
        applyWindowSize(out.size);
        break;
    case SdlInput::Request::None:
        break;
    }
}

void DesktopPlatform::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        handleEvent(e);
    }
}

bool DesktopPlatform::pollEvents() {
    pumpEvents();
    return !quit_;
}

double DesktopPlatform::now() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

void DesktopPlatform::sleep(double seconds) {
    if (seconds > 0) {
        SDL_Delay(static_cast<Uint32>(seconds * 1000.0));
    }
}

bool DesktopPlatform::saveFrame(const std::string& pngPath) {
    if (renderer_ == nullptr || renderer_->framesDrawn() == 0) {
        log(LogPriority::Warn, kTag, "no frame drawn yet; %s not written", pngPath.c_str());
        return false;
    }
    // What a window showed after presenting is gone; the state is unchanged, so draw it again.
    Director::instance().drawFrame(false);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = shot != nullptr &&
              SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                   shot->pitch) == 0 &&
              IMG_SavePNG(shot, pngPath.c_str()) == 0;
    if (!ok) {
        log(LogPriority::Warn, kTag, "cannot save %s (%s)", pngPath.c_str(), SDL_GetError());
    }
    SDL_FreeSurface(shot);
    renderer_->present();
    return ok;
}

} // namespace engine
