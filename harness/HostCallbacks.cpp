// The posting host callbacks (see HostCallbacks.h).
#include "harness/HostCallbacks.h"

#include "bridge/BridgeClass.h"
#include "engine/director/Director.h"

#include <cstdint>

namespace harness {

HostCallbacks postingHostCallbacks() {
    HostCallbacks callbacks;
    callbacks.bannerLoaded = [](bool loaded) {
        const std::uint8_t result = loaded ? 1 : 0;
        // The lambda captures result by value because the posted work may run after this callback
        // has returned, when a reference to the local would dangle.
        engine::Director::instance().post([result] { callScaleMyView(result); });
    };
    callbacks.videoClosed = [](bool closed) {
        const std::uint8_t result = closed ? 1 : 0;
        // As above, the value travels inside the posted lambda.
        engine::Director::instance().post([result] { callSetRewardedVideoClosed(result); });
    };
    return callbacks;
}

} // namespace harness
