// LastingStorage: a folder of the page's file system kept across visits in the browser's
// IndexedDB (emscripten's IDBFS), for the store's file. mount() copies what the browser kept into
// the folder and calls back when it is there (before the first scene, so the store reads it);
// sync() copies the folder back, one copy at a time (a sync asked for during one runs after it).
// A browser without IndexedDB (a private window of some) keeps the folder for the visit only,
// with one log line. Needs emscripten's IDBFS (-lidbfs.js).
#pragma once

namespace engine {

void mountLastingStorage(const char* folder, void (*loaded)());
void syncLastingStorage();

} // namespace engine
