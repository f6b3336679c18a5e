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

bool Platform::runLoop(const std::function<void(float dt)>& beforeFrame) {
    if (isStepped()) {
        return false;
    }
    Director& d = Director::instance();
    double previous = now();
    double deadline = previous;
    bool closed = false;
    while (!d.hasEnded()) {
        if (!pollEvents()) {
            closed = true;
            break;
        }
        const double start = now();
        const auto dt = static_cast<float>(start - previous);
        previous = start;
        if (beforeFrame) {
            beforeFrame(dt);
        }
        if (d.hasEnded()) {
            break;
        }
        d.mainLoopStep(dt, true);

        const double interval = d.animationInterval() > 0 ? d.animationInterval() : 1.0 / 60.0;
        deadline += interval;
        const double after = now();
        if (after > deadline + interval) {
            deadline = after;
        } else if (after < deadline) {
            sleep(deadline - after);
        }
    }
    if (closed) {
        d.end();
    }
    return true;
}

} // namespace engine
