// The platform core: stepped frames and the paced real-time loop over a platform's clock and
// events. Needs the director.
#include "engine/platform/Platform.h"

#include "engine/director/Director.h"

namespace engine {

void Platform::frame(float dt) {
    pollEvents();
    Director& d = Director::instance();
    d.stepTime(dt, d.renderer() != nullptr);
}

bool Platform::loopFrame(const std::function<void(float dt)>& beforeFrame) {
    Director& d = Director::instance();
    if (d.hasEnded()) {
        return false;
    }
    if (!pollEvents()) {
        d.end();
        return false;
    }
    const double start = now();
    // Subtracted as doubles before narrowing, since a large clock reading in float would lose the
    // milliseconds; a negative start marks the first frame, which gets 0.
    const auto dt = lastFrameStart_ < 0 ? 0.0f : static_cast<float>(start - lastFrameStart_);
    lastFrameStart_ = start;
    if (beforeFrame) {
        beforeFrame(dt);
    }
    // beforeFrame may itself end the director, so this second check keeps an ended one from being
    // stepped.
    if (d.hasEnded()) {
        return false;
    }
    d.mainLoopStep(dt, true);
    return true;
}

bool Platform::runLoop(const std::function<void(float dt)>& beforeFrame) {
    if (isStepped()) {
        return false;
    }
    Director& d = Director::instance();
    // Set anew so the first dt leaves out time spent before the loop.
    lastFrameStart_ = now();
    double deadline = lastFrameStart_;
    while (loopFrame(beforeFrame)) {
        const double interval = d.animationInterval() > 0 ? d.animationInterval() : 1.0 / 60.0;
        deadline += interval;
        const double after = now();
        // With interval 0.02 and deadline 10.02, finishing at 10.03 keeps the schedule and skips
        // the sleep, so the next frame catches up; finishing at 10.05 passes 10.04 and restarts it
        // from 10.05.
        if (after > deadline + interval) {
            deadline = after;
        } else if (after < deadline) {
            sleep(deadline - after);
        }
    }
    return true;
}

} // namespace engine
