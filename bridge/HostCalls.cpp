// The host class path and the host-call interface in use (see HostCalls.h). The pointer may be set
// from the thread that loads the library, so it is atomic.
#include "bridge/HostCalls.h"

#include <atomic>

const char* const hostClassPath = PLANECARE_HOST_CLASS;

namespace {
std::atomic<HostCalls*> gHostCalls{nullptr};
} // namespace

void setHostCalls(HostCalls* host) {
    gHostCalls.store(host);
}

HostCalls* hostCalls() {
    return gHostCalls.load();
}
