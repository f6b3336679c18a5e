// The assert handler (see Assert.h): one atomic pointer, so that a check failing on a host
// thread reads it safely while a test replaces it.
#include "engine/base/Assert.h"

#include "engine/base/Log.h"

#include <atomic>
#include <cstdlib>

namespace engine {
namespace {

void logFailure(const char* condition, const char* message, const char* file, int line) {
    log(LogPriority::Error, "assert", "%s (%s) at %s:%d", message ? message : "",
        condition ? condition : "", file ? file : "?", line);
}

void defaultHandler(const char* condition, const char* message, const char* file, int line) {
    logFailure(condition, message, file, line);
#ifndef NDEBUG
    std::abort();
#endif
}

std::atomic<AssertHandler> handler{nullptr};

} // namespace

AssertHandler setAssertHandler(AssertHandler next) {
    const AssertHandler previous = handler.exchange(next);
    return previous ? previous : &defaultHandler;
}

void fatalAssertHandler(const char* condition, const char* message, const char* file, int line) {
    logFailure(condition, message, file, line);
    std::abort();
}

bool assertFailed(const char* condition, const char* message, const char* file, int line) {
    const AssertHandler current = handler.load();
    (current ? current : &defaultHandler)(condition, message, file, line);
    return false;
}

} // namespace engine
