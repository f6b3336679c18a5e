// Driver: the level shell on the shared frame (see Driver.h).
#include "levels/cockpit/Driver.h"

#include "app/ScreenSupport.h"

Driver::Driver() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Driver::createScene() {
    return makeScene<Driver>();
}
