// The game-wide variables. Plain globals, main thread only, never persisted.
#pragma once

extern int whichLevel; // current level 1..6, 0 = none chosen yet
extern int SFX;        // sound id of the remembered effect
extern int Music;      // sound switch: 1 on (at every start), 0 off
extern bool isIphone5; // tall-screen layout flag, set on every launch
