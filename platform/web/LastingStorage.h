// LastingStorage: the regular files of a folder of the page's file system (the store's) kept
// across visits, in the browser's IndexedDB and, written at once with every save, in the page's
// localStorage, so that a save that has returned survives the page going away in the same moment
// (IndexedDB's write is still under way then and goes with the page). mountLastingStorage() puts
// back what the browser kept, the newer of the two, and calls back when it is there (before the
// first scene, so the store reads it); syncLastingStorage() keeps the folder now (called after
// every save); refreshLastingStorage() brings in what another page of the game (a second tab)
// saved since, before a save reads the store again.
// A record the page cannot use is dropped with one line and saved anew; without IndexedDB (a
// private window of some browsers) localStorage alone keeps the files, with one line. The
// JavaScript is LastingStorage.js.
#pragma once

namespace engine {

void mountLastingStorage(const char* folder, void (*loaded)());
void syncLastingStorage();
void refreshLastingStorage();

} // namespace engine
