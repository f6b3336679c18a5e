// HeadlessPlatform: the view and the audio recorder attached to the director; frames are stepped
// by the caller through the platform core. It does not open a window, draw, or play sound. Needs
// the Director.
#include "platform/headless/HeadlessPlatform.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <cmath>

namespace engine {

HeadlessPlatform::~HeadlessPlatform() {
    shutdown();
}

bool HeadlessPlatform::init(Size windowSize) {
    if (!(windowSize.width > 0) || !(windowSize.height > 0)) {
        log(LogPriority::Error, "headless", "cannot create a %gx%g view",
            static_cast<double>(windowSize.width), static_cast<double>(windowSize.height));
        return false;
    }
    Director::instance().attach(*this, windowSize, nullptr);
    return true;
}

void HeadlessPlatform::shutdown() {
    Director::instance().detach(*this);
}

double HeadlessPlatform::now() {
    return Director::instance().time();
}

bool HeadlessPlatform::saveFrame(const std::string& pngPath) {
    log(LogPriority::Warn, "headless", "no frame is drawn in headless mode; %s not written",
        pngPath.c_str());
    return false;
}

void HeadlessPlatform::advance(float seconds) {
    if (!(seconds > 0)) {
        return;
    }
    // Count in whole frames so that 1 s is exactly 60 steps despite float rounding; what is left
    // over (when seconds is not a multiple of the step) is one last shorter step.
    const double frames = static_cast<double>(seconds) / static_cast<double>(kStep);
    const double whole = std::round(frames);
    if (std::fabs(frames - whole) < 1e-4) {
        for (long i = 0; i < static_cast<long>(whole); ++i) {
            frame(kStep);
        }
        return;
    }
    const long full = static_cast<long>(std::floor(frames));
    for (long i = 0; i < full; ++i) {
        frame(kStep);
    }
    const double rest = static_cast<double>(seconds) - static_cast<double>(full) * kStep;
    if (rest > 0) {
        frame(static_cast<float>(rest));
    }
}

} // namespace engine
