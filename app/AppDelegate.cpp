// The application object's life cycle (see AppDelegate.h). Needs the director's audio and store,
// which the platform hands over before launch; without them the sound and store steps are skipped.
#include "app/AppDelegate.h"

#include "app/Globals.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/director/View.h"
#include "engine/store/Store.h"

namespace {

constexpr engine::SurfaceAttributes kSurface{8, 8, 8, 8, 24, 8};
constexpr const char* kViewName = "gameView";
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr const char* kAdScaleKey = "AdScaleRatio";
constexpr float kAdScaleAtLaunch = 1.0f;
constexpr const char* kMusic = "Indian Sound.mp3";
constexpr float kFullVolume = 1.0f;
constexpr float kSilent = 0.0f;

} // namespace

void logStartHook() {
    engine::log(engine::LogPriority::Debug, "main", "native library loaded, starting the game");
}

MenuScreens AppDelegate::menus() {
    const auto* app = dynamic_cast<const AppDelegate*>(engine::Application::instance());
    return app ? app->menus_ : MenuScreens{};
}

void AppDelegate::initGLContextAttrs() {
    engine::View::setSurfaceAttributes(kSurface);
}

bool AppDelegate::applicationDidFinishLaunching() {
    engine::Director& director = engine::Director::instance();
    if (!director.view()) {
        director.setView(engine::View::createDefault(kViewName));
    }
    isIphone5 = true;
    director.setDisplayStats(false);
    director.setProjection2D();
    director.setAnimationInterval(kFrameSeconds);
    // The window's size as the game reads it is the picture's: landscape wherever a platform of
    // ours makes the view, a portrait view's own where another host makes one.
    director.setDesignResolutionSize(
        engine::Director::designSizeFor(director.view()->pictureSize()));

    if (engine::Store* store = director.store()) {
        store->setFloat(kAdScaleKey, kAdScaleAtLaunch);
        store->flush();
    }
    if (engine::AudioEngine* audio = director.audio()) {
        audio->playBackgroundMusic(kMusic, true);
    }
    if (menus_.mainMenu != nullptr) {
        director.runWithScene(menus_.mainMenu());
    }
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    engine::Director& director = engine::Director::instance();
    director.pause();
    if (engine::AudioEngine* audio = director.audio()) {
        audio->setBackgroundMusicVolume(kSilent);
        audio->setEffectsVolume(kSilent);
    }
}

void AppDelegate::applicationWillEnterForeground() {
    engine::Director& director = engine::Director::instance();
    director.resume();
    if (Music != 1) {
        return;
    }
    if (engine::AudioEngine* audio = director.audio()) {
        audio->setBackgroundMusicVolume(kFullVolume);
        audio->setEffectsVolume(kFullVolume);
    }
}
