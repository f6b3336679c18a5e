// OffscreenPlatform: the desktop renderer drawing into an image of the window size in memory,
// with time stepped by the caller (isStepped; frame() of the platform core draws every frame).
// Every frame is drawn by SDL's software renderer, so saveFrame() can write it as PNG and tests can
// read its pixels. Audio is the silent recorder. No display or SDL video driver is needed. It does
// not open windows, read input or pace frames. Needs SDL2 and SDL2_image.
#pragma once

#include "engine/audio/AudioEngine.h"
#include "engine/base/Color.h"
#include "engine/platform/Platform.h"

#include <memory>

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class SdlRenderer;

class OffscreenPlatform : public Platform {
public:
    OffscreenPlatform();
    ~OffscreenPlatform() override;
    OffscreenPlatform(const OffscreenPlatform&) = delete;
    OffscreenPlatform& operator=(const OffscreenPlatform&) = delete;

    // The image is windowSize (1280 x 720 when none), showing the landscape picture between bars
    // where its shape is not 16:9, as a window of that size would.
    bool init(Size windowSize) override;
    bool isStepped() const override { return true; }
    // The game time stepped so far.
    double now() override;
    void sleep(double) override {}
    bool pollEvents() override { return true; }
    bool saveFrame(const std::string& pngPath) override;
    AudioEngine& audio() override { return audio_; }
    RecordingAudio& recorder() { return audio_; }
    void shutdown() override;

    Size size() const { return size_; }
    // The pixel at (x, y) of the last frame, origin top-left; black outside the image.
    Color4B pixel(int x, int y) const;
    SdlRenderer* renderer() const { return renderer_.get(); }
    // The software renderer the frames are drawn with (benchmarks replay SDL calls on it).
    SDL_Renderer* sdlRenderer() const { return sdl_; }
    SDL_Surface* surface() const { return surface_; }

private:
    Size size_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    RecordingAudio audio_;
};

} // namespace engine
