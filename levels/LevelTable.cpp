// The level table (see LevelTable.h).
#include "levels/LevelTable.h"

#include "levels/cabin/InteriorCleaning.h"
#include "levels/cabin/Kitchen.h"
#include "levels/cockpit/Driver.h"
#include "levels/exterior/Exterior.h"
#include "levels/hidden/HiddenEx.h"
#include "levels/meal/Eating.h"

#include <iterator>

namespace {

// Holds every level as one row of a compile-time constant array and answers lookups into it by
// number, scene factory, screen name or position. The lookups hand out pointers into this one
// array, which lives as long as the program, so callers may keep them and need not free them. A
// lookup that finds no row gives nullptr, which callers must test for. A row leaves out a field
// when LevelRow's default suits it, as the rows without a lockKey do.
constexpr LevelRow kLevels[] = {
    {.number = 1,
     .screen = "InteriorCleaning",
     .scene = InteriorCleaning::createScene,
     .thumbnail = "Level1.png",
     .player = "cabin",
     .benchScene = "cabin",
     .background = "I_bg.png",
     .firstTouchLog = 1,
     .doneKey = "LevelDone_1"},
    {.number = 2,
     .screen = "Kitchen",
     .scene = Kitchen::createScene,
     .thumbnail = "Level2.png",
     .player = "cabin",
     .benchScene = "galley",
     .lockKey = "VideoLock_1",
     .background = "K_bg.png",
     .firstTouchLog = 1,
     .doneKey = "LevelDone_2"},
    {.number = 3,
     .screen = "HiddenEx",
     .scene = HiddenEx::createScene,
     .thumbnail = "Level3.png",
     .player = "hidden",
     .benchScene = "hidden",
     .background = "I_bg.png",
     .advertOnExit = false,
     .doneKey = "LevelDone_3"},
    {.number = 4,
     .screen = "Eating",
     .scene = Eating::createScene,
     .thumbnail = "Level4.png",
     .player = "meal",
     .benchScene = "meal",
     .lockKey = "VideoLock_2",
     .background = "E_bg.png",
     .doneKey = "LevelDone_4"},
    {.number = 5,
     .screen = "Driver",
     .scene = Driver::createScene,
     .thumbnail = "Level5.png",
     .player = "cockpit",
     .benchScene = "cockpit",
     .setsWhichLevel = false,
     .background = "Driver_bg.png",
     .doneKey = "LevelDone_5"},
    {.number = 6,
     .screen = "Exterior",
     .scene = Exterior::createScene,
     .thumbnail = "Level6.png",
     .player = "exterior",
     .benchScene = "exterior",
     .lockKey = "VideoLock_3",
     .setsWhichLevel = false,
     .background = "Ex_bg.png",
     .doneKey = "LevelDone_6"},
};

// The null test has to come first, since the second test reads a character. LevelRow's text
// defaults are "", so a field left out of a row counts as not filled.
constexpr bool filled(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// A table mistake fails the build: numbers 1, 2, 3... in order, each row with its screen name,
// thumbnail, player, bench scene, background and done key. (A function's address is not a
// constant in every build, so the scenes are not checked here; the level table test builds each
// one.)
constexpr bool wellFormed() {
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        const LevelRow& row = kLevels[i];
        // Index 2 must hold number 3, for example. lockKey is left out of the test because nullptr
        // is a proper value for it.
        if (row.number != static_cast<int>(i) + 1 || !filled(row.screen) ||
            !filled(row.thumbnail) || !filled(row.player) || !filled(row.benchScene) ||
            !filled(row.background) || !filled(row.doneKey)) {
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

// Numbers outside the table, such as 0 or 7, match no row and fall through to nullptr.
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

// Compares the text itself, not the pointers, so the name must match exactly, case included.
const LevelRow* levelRowNamed(std::string_view screen) {
    for (const LevelRow& row : kLevels) {
        if (screen == row.screen) {
            return &row;
        }
    }
    return nullptr;
}

const LevelRow* nextLevelRow(const LevelRow& row) {
    // The subtraction gives the row's index only if `row` is an element of kLevels itself; a copy
    // of a row must not be passed. Level 2 sits at index 1, so next is 2, the row of level 3;
    // level 6 gives 6, which is past the end.
    const auto next = static_cast<std::size_t>(&row - kLevels) + 1;
    return next < std::size(kLevels) ? &kLevels[next] : nullptr;
}
