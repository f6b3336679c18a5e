// AppDelegate: the single application object. Launch sets up the view, the design size, the
// frame rate, the tall-screen flag, the banner ratio, the music and the first scene; background
// and foreground pause and silence / resume and restore. The menu screens come from the program
// (menus/MenuScreens.h), as they sit above this layer and above the levels: the main menu is the
// first scene, and level select is where a level leaves to.
#pragma once

#include "app/ScreenSupport.h"
#include "engine/director/Application.h"

// The two menu screens by their scene factories.
struct MenuScreens {
    SceneFactory mainMenu = nullptr;    // the first scene at launch
    SceneFactory levelSelect = nullptr; // where a level's menu button and back key lead
};

class AppDelegate : public engine::Application {
public:
    explicit AppDelegate(MenuScreens menus) : menus_(menus) {}

    // The menu screens of the running application object; none while there is no such object.
    static MenuScreens menus();

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

private:
    MenuScreens menus_;
};

// The start hook's one debug line under the tag "main", written just before the application
// object is made: by the phone library's start hook and by the desktop program alike, so that
// their logs and dumps begin the same way.
void logStartHook();
