// Eating: the level shell on the shared frame (see Eating.h).
#include "levels/meal/Eating.h"

#include "app/ScreenSupport.h"

Eating::Eating() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Eating::createScene() {
    return makeScene<Eating>();
}
