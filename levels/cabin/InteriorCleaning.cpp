// InteriorCleaning (see InteriorCleaning.h): the cabin's layout.
#include "levels/cabin/InteriorCleaning.h"

#include "app/ScreenSupport.h"

namespace {

// With the finger at (500, 400) while the floor tool is dragged, useItem5 stands at (900, 300) and
// the working area is centred at (340, 140). A dropped item shrinks while it sinks 50, from 250 to
// 200.
constexpr CabinLayout kCabin{
    .itemHomes = {{{566, 242},
                   {597, 369},
                   {421, 229},
                   {637, 310},
                   {489, 216},
                   {426, 359},
                   {375, 295},
                   {255, 285},
                   {797, 271},
                   {45, 287}}},
    .wallDusts = {{{1000, 606}, {127, 591}, {219, 264}}},
    .yellowDusts = {{{393, 511}, {627, 517}}},
    .whiteDusts = {{{771, 619}, {391, 619}}},
    .floorDusts = {{{512, 376}, {494, 299}}},
    .floorDustPictures = {"I_FloorDust1.png", "I_FloorDust2.png"},
    .panelY = 150,
    .binMouthY = 219,
    .dropFromY = 250,
    .dropToY = 200,
    .tool4Picture = "I_PanelItem5.png",
    .tool4Scale = 1.0f,
    .useItem5Picture = "I_UseItem5.png",
    .useItem5Offset = {400, -100},
    .showsUseItem5_1 = true,
    .floorHitBoxOffset = {-160, -260},
    .floorHitBoxScaleX = 1.0f,
};

} // namespace

// CabinCleaning keeps a reference to the table, not a copy, so the table must outlive the level;
// kCabin does, having static storage.
InteriorCleaning::InteriorCleaning() : CabinCleaning(createScene, kCabin) {}

std::unique_ptr<engine::Scene> InteriorCleaning::createScene() {
    return makeScene<InteriorCleaning>();
}
