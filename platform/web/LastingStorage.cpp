// LastingStorage (see LastingStorage.h): the C++ face of LastingStorage.js.
#include "platform/web/LastingStorage.h"

#include <emscripten/emscripten.h>

extern "C" {
void planecare_mount_storage(const char* folder);
void planecare_sync_storage();
void planecare_refresh_storage();
}

namespace {

void (*gLoaded)() = nullptr;

} // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void planecare_storage_loaded() {
    if (gLoaded != nullptr) {
        // The pointer is cleared before the call, so a repeated report does nothing and a callback
        // that mounts again keeps its new one.
        void (*loaded)() = gLoaded;
        gLoaded = nullptr;
        loaded();
    }
}
}

namespace engine {

void mountLastingStorage(const char* folder, void (*loaded)()) {
    // Set before the script starts, so a report that comes during the call finds it.
    gLoaded = loaded;
    planecare_mount_storage(folder);
}

void syncLastingStorage() {
    planecare_sync_storage();
}

void refreshLastingStorage() {
    planecare_refresh_storage();
}

} // namespace engine
