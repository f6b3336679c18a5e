// Application: the game's entry points that the platform calls. One instance per process.
#pragma once

namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    static Application* instance();

    virtual void initGLContextAttrs() {}
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

} // namespace engine
