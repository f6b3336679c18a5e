// Platform: the small fixed set of functions a machine provides to run the engine. One
// implementation per platform (headless, offscreen, desktop window); the program and the script
// runner see only this.
#pragma once

#include "engine/math/Rect.h"

#include <functional>
#include <string>

namespace engine {

class AudioEngine;

class Platform {
public:
    virtual ~Platform() = default;
    // Creates the view (window of the given size), the renderer and the audio; hands them to the
    // director. False, with one log line, when it cannot.
    virtual bool init(Size windowSize) = 0;
    // Stepped platforms: advances exactly dt of game time, split into frames of at most 0.1 s
    // (gathers OS events first where there are any).
    virtual void frame(float dt) = 0;
    // Real-time loop until the director ends or the window closes; beforeFrame(dt) runs at the
    // start of each frame with the real time since the previous one. Stepped platforms just
    // return false.
    virtual bool runLoop(const std::function<void(float dt)>& beforeFrame) = 0;
    // True when time advances only through frame() (headless, offscreen).
    virtual bool isStepped() const = 0;
    // Saves the last drawn frame as PNG; false (and a log line) when nothing is drawn.
    virtual bool saveFrame(const std::string& pngPath) = 0;
    virtual AudioEngine& audio() = 0;
    // Releases the window and devices.
    virtual void shutdown() {}
};

} // namespace engine
