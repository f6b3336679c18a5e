// LibraryLines (see LibraryLines.h): ALSA's and libwayland-client's error handlers, set through
// dlopen / dlsym so that the game links neither library. The libraries stay loaded (SDL loads the
// same ones, and the handlers must outlive every use).
#include "platform/desktop/LibraryLines.h"

#include <cstdarg>
#include <mutex>

#include <dlfcn.h>

namespace engine {
namespace {

// snd_lib_error_handler_t and wl_log_func_t.
using AlsaHandler = void (*)(const char* file, int line, const char* function, int err,
                             const char* format, ...);
using AlsaSetHandler = int (*)(AlsaHandler);
using WaylandHandler = void (*)(const char* format, va_list args);
using WaylandSetHandler = void (*)(WaylandHandler);

void dropAlsaLine(const char*, int, const char*, int, const char*, ...) {}

void dropWaylandLine(const char*, va_list) {}

void* library(const char* name) {
    return ::dlopen(name, RTLD_LAZY | RTLD_LOCAL);
}

} // namespace

void quietLibraryLines() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (void* alsa = library("libasound.so.2")) {
            if (auto set =
                    reinterpret_cast<AlsaSetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
                set(&dropAlsaLine);
            }
        }
        if (void* wayland = library("libwayland-client.so.0")) {
            if (auto set = reinterpret_cast<WaylandSetHandler>(
                    ::dlsym(wayland, "wl_log_set_handler_client"))) {
                set(&dropWaylandLine);
            }
        }
    });
}

} // namespace engine
