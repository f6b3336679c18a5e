// quitApp: how the game ends its process when the player leaves from the main menu. The default
// flushes the store and exits with status 0 at once; tests and the script runner replace it to
// watch the quit instead of dying.
#pragma once

#include <functional>

extern std::function<void()> quitApp;

// The default quitApp.
void flushStoreAndExit();
