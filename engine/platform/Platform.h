// Platform: the small fixed set of functions a machine provides to run the engine, after
// raylib's core with one small file per platform; the core here, the same for every platform,
// steps frames and paces the real-time loop. The program and the script runner see only this.
//
// A new platform fills in the virtual functions below, nothing else:
// - init: its view (window or canvas of the given size), renderer and audio, handed to the
//   director with Director::attach and Director::onFrameResized; shutdown: Director::detach,
//   then its devices;
// - its clock (now, sleep) and whether time is stepped (isStepped);
// - pollEvents (or, in a browser, the page's callbacks between frames): the machine's events,
//   translated and no more: touches into an engine::TouchInput (engine/input/TouchInput.h: the
//   mouse as touch 0, fingers as touches 1, 2, ..., cancelAll when the window or page is left),
//   the back key with EventDispatcher::queueKeyReleased(kKeyBack), going to the background and
//   coming back into an engine::Lifecycle (engine/platform/Lifecycle.h: told once per change,
//   touches cancelled first), resizes with Director::onFrameResized;
// - saveFrame and audio.
// The headless platform (platform/headless/HeadlessPlatform) is the smallest example: init and
// shutdown attach and detach a view with no renderer, its clock is the game time, it has no
// events of its own (the script runner queues touches and calls the application itself), and its
// audio is the in-memory recorder. The desktop (platform/desktop/DesktopPlatform with SdlInput and
// SdlLifecycle) and the browser (platform/web/WebPlatform with WebInput) are the full ones.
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
