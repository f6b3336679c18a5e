// Kitchen (see Kitchen.h): the galley's layout. Its dustbin stands 50 lower than the cabin's,
// its floor tool is a mop held at the finger, shown at half size on the panel.
#include "levels/cabin/Kitchen.h"

#include "app/ScreenSupport.h"

namespace {

constexpr CabinLayout kGalley{
    .itemHomes = {{{566, 242},
                   {321, 127},
                   {430, 159},
                   {403, 88},
                   {518, 47},
                   {653, 51},
                   {774, 50},
                   {766, 138},
                   {934, 62},
                   {717, 194}}},
    .wallDusts = {{{978, 184}, {323, 265}, {715, 253}}},
    .yellowDusts = {{{363, 370}, {711, 375}}},
    .whiteDusts = {{{329, 581}, {656, 576}}},
    .floorDusts = {{{484, 111}, {653, 165}}},
    .floorDustPictures = {"K_FloorDust1.png", "I_FloorDust2.png"},
    .panelY = 100,
    .binMouthY = 169,
    .dropFromY = 200,
    .dropToY = 150,
    .tool4Picture = "K_UseTool3.png",
    .tool4Scale = 0.5f,
    .useItem5Picture = "K_UseTool3.png",
    .useItem5Offset = {0, 0},
    .showsUseItem5_1 = false,
    .floorHitBoxOffset = {-30, -100},
    .floorHitBoxScaleX = 1.3f,
};

} // namespace

Kitchen::Kitchen() : CabinCleaning(createScene, kGalley) {}

std::unique_ptr<engine::Scene> Kitchen::createScene() {
    return makeScene<Kitchen>();
}
