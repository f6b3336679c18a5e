// The six levels in playing order: one row each, read by level select (routing, locks, the page
// of each level) and by the level frame (background, first touch-log index, adverts, the next
// level, the end). The next level of a row is the following row; the last row has none. This is
// the only place that knows the level classes; the menus above read it, the levels' frame below
// finds its own row in it.
#pragma once

#include "app/ScreenSupport.h"

#include <span>

struct LevelRow {
    int number = 0;                // whichLevel of the level, 1..6; its thumbnail "Level<n>.png"
    SceneFactory scene = nullptr;  // builds a new scene of the level
    const char* lockKey = nullptr; // store key of its video lock; nullptr: never locked
    bool setsWhichLevel = true;    // records its number in whichLevel when created
    const char* background = "";   // the frame's background picture
    int firstTouchLog = 0;         // touchLogCount at creation
    bool advertOnExit = true;      // full-screen advert on the menu button, next button, back key
    bool menuPulseAtEnd = false;   // the celebration pulses the menu button instead of next
};

std::span<const LevelRow> levelTable();

// The row of level `number`, or nullptr when there is none.
const LevelRow* levelRow(int number);
// The row of the level whose scene factory is `scene`, or nullptr.
const LevelRow* levelRowOf(SceneFactory scene);
// The following row, or nullptr after the last level.
const LevelRow* nextLevelRow(const LevelRow& row);
