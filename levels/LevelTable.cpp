// The level table (see LevelTable.h).
#include "levels/LevelTable.h"

#include "levels/cabin/InteriorCleaning.h"
#include "levels/cabin/Kitchen.h"
#include "levels/cockpit/Driver.h"
#include "levels/exterior/Exterior.h"
#include "levels/hidden/HiddenEx.h"
#include "levels/meal/Eating.h"

#include <array>

namespace {

constexpr std::array<LevelRow, 6> kLevels{{
    {.number = 1,
     .scene = InteriorCleaning::createScene,
     .background = "I_bg.png",
     .firstTouchLog = 1},
    {.number = 2,
     .scene = Kitchen::createScene,
     .lockKey = "VideoLock_1",
     .background = "K_bg.png",
     .firstTouchLog = 1},
    {.number = 3, .scene = HiddenEx::createScene, .background = "I_bg.png", .advertOnExit = false},
    {.number = 4, .scene = Eating::createScene, .lockKey = "VideoLock_2", .background = "E_bg.png"},
    {.number = 5,
     .scene = Driver::createScene,
     .setsWhichLevel = false,
     .background = "Driver_bg.png"},
    {.number = 6,
     .scene = Exterior::createScene,
     .lockKey = "VideoLock_3",
     .setsWhichLevel = false,
     .background = "Ex_bg.png",
     .menuPulseAtEnd = true},
}};

// A table mistake fails the build: numbers 1, 2, 3... in order, each row with a background
// picture. (A function's address is not a constant in every build, so the scenes are not checked
// here.)
constexpr bool wellFormed() {
    for (std::size_t i = 0; i < kLevels.size(); ++i) {
        const LevelRow& row = kLevels[i];
        if (row.number != static_cast<int>(i) + 1 || row.background[0] == '\0') {
            return false;
        }
    }
    return true;
}
static_assert(wellFormed(), "the level table must number its rows 1, 2, 3... and fill them in");

} // namespace

std::span<const LevelRow> levelTable() {
    return kLevels;
}

const LevelRow* levelRow(int number) {
    for (const LevelRow& row : kLevels) {
        if (row.number == number) {
            return &row;
        }
    }
    return nullptr;
}

const LevelRow* levelRowOf(SceneFactory scene) {
    for (const LevelRow& row : kLevels) {
        if (row.scene == scene) {
            return &row;
        }
    }
    return nullptr;
}

const LevelRow* nextLevelRow(const LevelRow& row) {
    const auto next = static_cast<std::size_t>(&row - kLevels.data()) + 1;
    return next < kLevels.size() ? &kLevels[next] : nullptr;
}
