// HiddenEx: the level shell on the shared frame (see HiddenEx.h).
#include "levels/hidden/HiddenEx.h"

#include "app/ScreenSupport.h"

HiddenEx::HiddenEx() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> HiddenEx::createScene() {
    return makeScene<HiddenEx>();
}
