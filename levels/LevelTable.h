// The levels in playing order, one row each: the one index of a level. Level select reads it
// (routing, locks, the page of each level), the level frame (background, first touch-log index,
// adverts, the next level, the end), the dump and the autoplay (the screen's name, its player),
// and a test checks that each row's thumbnail, player and bench scene exist. The number of levels
// is the number of rows; the next level of a row is the following row, and the last row has none,
// so its celebration pulses the menu button instead. This is the only place that knows the level
// classes; the menus above read it, the levels' frame below finds its own row in it.
#pragma once

#include "app/ScreenSupport.h"

#include <span>
#include <string_view>

struct LevelRow {
    int number = 0;                // whichLevel of the level: 1, 2, 3... in playing order
    const char* screen = "";       // its screen's name in the dump and the autoplay: the class
    SceneFactory scene = nullptr;  // builds a new scene of the level
    const char* thumbnail = "";    // its page in level select
    const char* player = "";       // the autoplay's player (harness/autoplay/LevelPlayer.h)
    const char* benchScene = "";   // its heaviest moment: bench/scenes/<benchScene>.script (and
                                   // <benchScene>-<moment>.script for another as heavy)
    const char* lockKey = nullptr; // store key of its video lock; nullptr: never locked
    bool setsWhichLevel = true;    // records its number in whichLevel when created
    const char* background = "";   // the frame's background picture
    int firstTouchLog = 0;         // touchLogCount at creation
    bool advertOnExit = true;      // full-screen advert on the menu button, next button, back key
    // Store key set once the level has been played to its end (level select marks it done);
    // absent, as in a store from before there were such keys, it reads as not done.
    const char* doneKey = "";
};

std::span<const LevelRow> levelTable();

// The row of level `number`, or nullptr when there is none.
const LevelRow* levelRow(int number);
// The row of the level whose scene factory is `scene`, or nullptr.
const LevelRow* levelRowOf(SceneFactory scene);
// The row of the level whose screen is named `screen`, or nullptr.
const LevelRow* levelRowNamed(std::string_view screen);
// The following row, or nullptr after the last level.
const LevelRow* nextLevelRow(const LevelRow& row);
