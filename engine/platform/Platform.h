// Platform: the small fixed set of functions a machine provides to run the engine, after
// raylib's core with one small file per platform. A platform fills in the virtual functions
// below: init (its view, renderer and audio, handed to the director with Director::attach),
// shutdown (Director::detach, then its devices), its clock (now, sleep) and its events
// (pollEvents); the core here, the same for every platform, steps frames and paces the
// real-time loop. The program and the script runner see only this.
#pragma once

#include "engine/math/Rect.h"

#include <functional>
#include <string>

namespace engine {

class AudioEngine;

class Platform {
public:
    virtual ~Platform() = default;

    // --- what each platform fills in ----------------------------------------------------------
    // Creates the view (window of the given size), the renderer and the audio and attaches them
    // to the director. False, with one log line, when it cannot.
    virtual bool init(Size windowSize) = 0;
    // Detaches from the director and releases the window and devices.
    virtual void shutdown() {}
    // True when time advances only through frame() (headless, offscreen).
    virtual bool isStepped() const = 0;
    // Seconds on the platform's steady clock.
    virtual double now() = 0;
    // Waits about `seconds` (nothing on stepped platforms).
    virtual void sleep(double seconds) = 0;
    // Hands the machine's pending events to the engine (input, life cycle, resizes); false once
    // the user has closed the game (the window's close button).
    virtual bool pollEvents() = 0;
    // Saves the last drawn frame as PNG; false (and a log line) when nothing is drawn.
    virtual bool saveFrame(const std::string& pngPath) = 0;
    virtual AudioEngine& audio() = 0;

    // --- the core -----------------------------------------------------------------------------
    // Stepped platforms: the pending events, then exactly dt of game time in frames of at most
    // 0.1 s, each drawn when a renderer is attached.
    void frame(float dt);
    // Real-time loop until the director ends or the user closes the game (which ends the
    // director); beforeFrame(dt) runs at the start of each frame with the real time since the
    // previous one. Frames start every animation interval: a platform with vsync waits in its
    // presentation, the sleep tops up the rest, and a frame later than a whole interval starts a
    // new schedule instead of a burst of frames to catch up. Stepped platforms return false.
    bool runLoop(const std::function<void(float dt)>& beforeFrame);
    // One frame of that loop without the pacing, for platforms whose host calls them at its own
    // rate (the browser's animation frames): the pending events, beforeFrame and the frame. False
    // once the loop is over: the director has ended, or the user closed the game (which ends it).
    bool loopFrame(const std::function<void(float dt)>& beforeFrame);

private:
    double lastFrameStart_ = -1; // loopFrame: the start of the previous frame, < 0 before the first
};

} // namespace engine
