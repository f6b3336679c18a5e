// The game-wide variables with their values at process start. Nothing here is persisted.
#include "app/Globals.h"

int whichLevel = 0;
int SFX = 0;
int Music = 1;
bool isIphone5 = false;
