// The menu screens (see MenuScreens.h).
#include "menus/MenuScreens.h"

#include "menus/LevelScreen.h"
#include "menus/MainScreen.h"

MenuScreens menuScreens() {
    return {.mainMenu = MainScreen::createScene, .levelSelect = LevelScreen::createScene};
}
