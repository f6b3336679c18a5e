// Kitchen: the level shell on the shared frame (see Kitchen.h).
#include "levels/cabin/Kitchen.h"

#include "app/ScreenSupport.h"

Kitchen::Kitchen() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Kitchen::createScene() {
    return makeScene<Kitchen>();
}
