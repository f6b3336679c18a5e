// Bounded: what the tests of hostile input hold every case to. A Watchdog ends the test process
// with SIGALRM (so the test fails instead of hanging until the runner's timeout) when the guarded
// code does not return in time; peakMemoryMb() is the process's peak resident size so far. The
// limits are far above what the sound behaviour needs, and far below what the faults take.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace bounded {

// Generous for a sanitizer build on a busy machine; the hangs it catches never end.
inline constexpr unsigned kSeconds = 20;
inline constexpr long kMemoryMb = 200;

class Watchdog {
public:
    explicit Watchdog(unsigned seconds = kSeconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

inline long peakMemoryMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // kilobytes on Linux
}

} // namespace bounded
