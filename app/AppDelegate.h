// AppDelegate: the single application object. Launch sets up the view, the design size, the
// frame rate, the tall-screen flag, the banner ratio, the music and the first scene; background
// and foreground pause and silence / resume and restore. The first scene comes from the program
// (the main menu's createScene), as the screens sit above this layer.
#pragma once

#include "engine/director/Application.h"
#include "engine/nodes/Scene.h"

#include <memory>

class AppDelegate : public engine::Application {
public:
    using SceneFactory = std::unique_ptr<engine::Scene> (*)();
    explicit AppDelegate(SceneFactory firstScene) : firstScene_(firstScene) {}

    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

private:
    SceneFactory firstScene_;
};

// The start hook's one debug line under the tag "main", written just before the application
// object is made: by the phone library's start hook and by the desktop program alike, so that
// their logs and dumps begin the same way.
void logStartHook();
