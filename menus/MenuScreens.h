// The menu screens the application object runs: the main menu first, level select as the way
// back from every level. The programs hand these to AppDelegate, which sits below the screens.
#pragma once

#include "app/AppDelegate.h"

MenuScreens menuScreens();
