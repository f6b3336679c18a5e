// AppDelegate: the single application object. Launch sets up the view, the design size, the
// frame rate, the tall-screen flag, the banner ratio, the music and the first scene; background
// and foreground pause and silence / resume and restore.
#pragma once

#include "engine/director/Application.h"

class AppDelegate : public engine::Application {
public:
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
