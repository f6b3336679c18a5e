// HostCallbacks: the host's two callbacks as a host calls them, from any thread: each hands the
// bridge's work (callScaleMyView / callSetRewardedVideoClosed) to the main thread with
// Director::post. The desktop host and the script's "host" lines both go through these.
#pragma once

#include <functional>

namespace harness {

struct HostCallbacks {
    std::function<void(bool loaded)> bannerLoaded;
    std::function<void(bool closed)> videoClosed;
};

// Callbacks that post the bridge's work to the main thread.
HostCallbacks postingHostCallbacks();

} // namespace harness
