// The process-ending hook and its default (see Quit.h).
#include "app/Quit.h"

#include "engine/director/Director.h"
#include "engine/store/Store.h"

#include <cstdlib>

void flushStoreAndExit() {
    if (engine::Store* store = engine::Director::instance().store()) {
        store->flush();
    }
    std::exit(0);
}

std::function<void()> quitApp = flushStoreAndExit;
