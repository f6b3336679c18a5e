// The host-call interface in use (see HostCalls.h). The pointer may be set from the thread that
// loads the library, so it is atomic.
#include "engine/platform/HostCalls.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<HostCalls*> gHostCalls{nullptr};
} // namespace

void setHostCalls(HostCalls* host) {
    gHostCalls.store(host);
}

HostCalls* hostCalls() {
    return gHostCalls.load();
}

} // namespace engine
