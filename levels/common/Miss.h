// The miss: a thing the child lets go that goes home with nothing done (a tool that worked on
// nothing, an item dropped beside its place, the magnifier lifted without a find) answers with
// the same soft sound in every level, so that letting go is never met by silence.
#pragma once

#include "app/Helpers.h"

inline constexpr const char* kMissSound = "miss.mp3";

inline void playMiss() {
    playSound(kMissSound);
}
