// InteriorCleaning: the level shell on the shared frame (see InteriorCleaning.h).
#include "levels/cabin/InteriorCleaning.h"

#include "app/ScreenSupport.h"

InteriorCleaning::InteriorCleaning() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> InteriorCleaning::createScene() {
    return makeScene<InteriorCleaning>();
}
