// Exterior: the level shell on the shared frame (see Exterior.h).
#include "levels/exterior/Exterior.h"

#include "app/ScreenSupport.h"

Exterior::Exterior() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Exterior::createScene() {
    return makeScene<Exterior>();
}
