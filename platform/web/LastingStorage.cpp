// LastingStorage (see LastingStorage.h): the IDBFS mount and its syncs, in JavaScript.
#include "platform/web/LastingStorage.h"

#include <emscripten/emscripten.h>

namespace {

void (*gLoaded)() = nullptr;

// clang-format off
EM_JS(void, planecare_mount_storage, (const char* folder), {
    var path = UTF8ToString(folder);
    var done = function() { _planecare_storage_loaded(); };
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        err('W/store: cannot keep ' + path + ' in the browser (' + e + '); kept for this visit only');
        done();
        return;
    }
    Module['planecareStorage'] = { folder: path, syncing: false, again: false, syncs: 0 };
    FS.syncfs(true, function(e) {
        if (e) err('W/store: cannot read what the browser kept in ' + path + ' (' + e + ')');
        done();
    });
});

EM_JS(void, planecare_sync_storage, (), {
    var s = Module['planecareStorage'];
    if (!s) return;
    if (s.syncing) {
        s.again = true;
        return;
    }
    s.syncing = true;
    FS.syncfs(false, function(e) {
        s.syncing = false;
        s.syncs++;
        if (e) err('W/store: cannot keep ' + s.folder + ' in the browser (' + e + ')');
        if (s.again) {
            s.again = false;
            _planecare_sync_storage_again();
        }
    });
});
// clang-format on

} // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE void planecare_sync_storage_again() {
    planecare_sync_storage();
}

EMSCRIPTEN_KEEPALIVE void planecare_storage_loaded() {
    if (gLoaded != nullptr) {
        void (*loaded)() = gLoaded;
        gLoaded = nullptr;
        loaded();
    }
}
}

namespace engine {

void mountLastingStorage(const char* folder, void (*loaded)()) {
    gLoaded = loaded;
    planecare_mount_storage(folder);
}

void syncLastingStorage() {
    planecare_sync_storage();
}

} // namespace engine
