// DesktopPlatform in a real SDL window: on SDL's offscreen video driver (no display needed) the
// loop runs until the director ends or the window closes, and resizes, F11 and focus changes
// reach the director and the application; on X11 (only when a display is there, e.g. under
// xvfb-run) the scene shows in the window's pixels.
#include "DesktopTestSupport.h"

#include "../Bounded.h"
#include "engine/base/Assets.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "platform/desktop/DesktopPlatform.h"
#include "platform/desktop/SdlRenderer.h"

#include <chrono>
#include <filesystem>

#include <sys/stat.h>

using namespace engine;

namespace {

using desktoptest::windowEvent;

class TestApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { calls += 'B'; }
    void applicationWillEnterForeground() override { calls += 'F'; }
    std::string calls;
};

// Reads the pixel at (x, y) of a saved PNG as a colour letter's ingredients.
SDL_Color pngPixel(const std::string& path, int x, int y) {
    SDL_Color c{0, 0, 0, 0};
    SDL_Surface* png = IMG_Load(path.c_str());
    if (png == nullptr) {
        return c;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(png);
    if (argb == nullptr) {
        return c;
    }
    const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                     y * argb->pitch)[x];
    SDL_FreeSurface(argb);
    return {static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p), 255};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktoptest::useHeadlessDrivers();
        // SDL's software window renderer: the offscreen driver's GL one loads Mesa's EGL, whose
        // globals LeakSanitizer cannot see once SDL has unloaded it again.
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        Director::instance().reset();
        auto scene = Scene::create();
        scene->addChild(LayerColor::create({255, 255, 255, 255}, {1024, 768}));
        Director::instance().runWithScene(std::move(scene));
    }
    void TearDown() override {
        platform_.shutdown();
        Director::instance().reset();
    }
    DesktopPlatform platform_;
};

TEST_F(WindowTest, RunsUntilTheDirectorEnds) {
    ASSERT_TRUE(platform_.init({640, 480}));
    Director& d = Director::instance();
    ASSERT_NE(d.view(), nullptr);
    EXPECT_EQ(d.view()->frameSize(), Size(640, 480));
    EXPECT_EQ(d.designSize(), Size(1024, 768));
    EXPECT_NE(d.renderer(), nullptr);
    EXPECT_EQ(d.audio(), &platform_.audio());

    int frames = 0;
    float smallest = 1.0f;
    EXPECT_TRUE(platform_.runLoop([&](float dt) {
        smallest = std::min(smallest, dt);
        if (++frames == 5) {
            d.end();
        }
    }));
    EXPECT_EQ(frames, 5);
    EXPECT_GE(smallest, 0.0f);

    const std::string dir = desktoptest::makeTempDir("window");
    ASSERT_TRUE(platform_.saveFrame(dir + "/shot.png"));
    const SDL_Color c = pngPixel(dir + "/shot.png", 320, 240);
    EXPECT_GT(c.r + c.g + c.b, 3 * 220);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST_F(WindowTest, TheWindowShowsTheGamesIconWhenItsPictureIsThere) {
    // An icon that is a FIFO: opening it would wait for a writer, and the window never open.
    const std::string fifoRoot = desktoptest::makeTempDir("icon");
    std::filesystem::create_directories(fifoRoot + "/icons");
    ASSERT_EQ(::mkfifo((fifoRoot + "/icons/planecare-64.png").c_str(), 0600), 0);
    struct Case {
        std::string root;
        bool present;
    };
    for (const Case& c : {Case{PLANECARE_ASSETS_DIR, true}, Case{"/nonexistent-assets", false},
                          Case{fifoRoot, false}}) {
        SCOPED_TRACE(c.root);
        Assets::setRoot(c.root);
        const bounded::Watchdog watchdog;
        DesktopPlatform platform;
        ASSERT_TRUE(platform.init({320, 240}));
        EXPECT_EQ(platform.hasIcon(), c.present);
        platform.shutdown();
    }
    Assets::setRoot(PLANECARE_ASSETS_DIR);
    std::filesystem::remove_all(fifoRoot);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheGame) {
    struct Case {
        const char* name;
        SDL_Event event;
    };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (const Case& c :
         {Case{"close button", windowEvent(SDL_WINDOWEVENT_CLOSE)}, Case{"quit", quit}}) {
        SCOPED_TRACE(c.name);
        Director::instance().reset();
        DesktopPlatform platform;
        ASSERT_TRUE(platform.init({320, 240}));
        int frames = 0;
        EXPECT_TRUE(platform.runLoop([&](float) {
            if (++frames == 3) {
                SDL_Event e = c.event;
                SDL_PushEvent(&e);
            }
        }));
        EXPECT_EQ(frames, 3);
        EXPECT_TRUE(Director::instance().hasEnded());
    }
}

TEST_F(WindowTest, ResizeFullscreenAndFocusReachTheGame) {
    ASSERT_TRUE(platform_.init({1280, 720}));
    Director& d = Director::instance();
    // Made taller than wide, the window keeps the landscape design and the launch window's 16:9
    // picture, centred between bars above and below.
    EXPECT_EQ(d.view()->viewport(), Rect(0, 0, 1280, 720));
    platform_.handleEvent(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 600, 800));
    EXPECT_EQ(d.view()->frameSize(), Size(600, 800));
    EXPECT_EQ(d.designSize(), Size(1024, 768));
    EXPECT_EQ(d.view()->viewport(), Rect(0, 231.25f, 600, 337.5f));
    EXPECT_EQ(platform_.windowSize(), Size(600, 800));
    EXPECT_EQ(d.convertToGL({300, 400}), Vec2(512, 384));
    EXPECT_EQ(d.convertToGL({0, 231.25f}), Vec2(0, 768));
    EXPECT_GT(d.convertToGL({300, 100}).y, 768); // the bar above the picture

    SDL_Event f11{};
    f11.type = SDL_KEYDOWN;
    f11.key.keysym.sym = SDLK_F11;
    platform_.handleEvent(f11);
    EXPECT_TRUE(platform_.isFullscreen());
    platform_.handleEvent(f11);
    EXPECT_FALSE(platform_.isFullscreen());
    platform_.pumpEvents();
    EXPECT_EQ(d.view()->frameSize(), platform_.windowSize());

    TestApp app;
    platform_.handleEvent(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    platform_.handleEvent(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    platform_.handleEvent(windowEvent(SDL_WINDOWEVENT_RESTORED));
    EXPECT_EQ(app.calls, "BF");
}

// The software window draws only what changed; when the window may have lost its pixels
// (exposed, shown again, resized) the next frame is drawn whole.
TEST_F(WindowTest, AnExposedOrResizedWindowIsDrawnWhole) {
    ASSERT_TRUE(platform_.init({640, 480}));
    SdlRenderer* r = platform_.renderer();
    ASSERT_TRUE(r->drawsOnlyChanges());
    Director& d = Director::instance();
    const auto frame = [&] {
        platform_.pumpEvents();
        d.mainLoopStep(1.0f / 60.0f);
        return r->drawnArea();
    };
    frame();
    EXPECT_EQ(frame(), 0) << "nothing changed";
    for (Uint8 what : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESTORED}) {
        SCOPED_TRACE(static_cast<int>(what));
        platform_.handleEvent(windowEvent(what));
        EXPECT_EQ(frame(), 640 * 480);
        EXPECT_EQ(frame(), 0);
    }
    SDL_SetWindowSize(platform_.window(), 800, 600);
    EXPECT_EQ(frame(), 800 * 600);
    EXPECT_EQ(frame(), 0);
}

// A real window on an X server. PLANECARE_WINDOW_SECONDS keeps it on screen longer (to take a
// screenshot of it from outside).
TEST(X11WindowTest, ShowsTheSceneInTheWindow) {
    if (getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
#if defined(__SANITIZE_ADDRESS__)
    // SDL unloads Mesa's GL driver at shutdown and LeakSanitizer then reports the driver's
    // globals as leaks it cannot even name; the software renderer keeps the run readable.
    setenv("SDL_RENDER_DRIVER", "software", 0);
#endif
    Director::instance().reset();
    const std::string dir = desktoptest::makeTempDir("x11");
    Assets::setRoot(dir);
    desktoptest::writePng(dir + "/plane.png", 120, 60, [](int x, int y) {
        const int dx = x - 60, dy = y - 30;
        return dx * dx / 36 + dy * dy / 9 < 100 ? 0xff2060e0u : 0x00000000u;
    });
    desktoptest::writePlist(
        dir + "/sparks.plist",
        "<key>maxParticles</key><integer>80</integer>"
        "<key>particleLifespan</key><real>1</real>"
        "<key>speed</key><real>120</real><key>angleVariance</key><real>180</real>"
        "<key>startColorRed</key><real>1</real><key>startColorGreen</key><real>0.8</real>"
        "<key>startColorBlue</key><real>0.2</real><key>blendFuncDestination</key>"
        "<integer>1</integer>");
    DesktopPlatform platform;
    ASSERT_TRUE(platform.init({1280, 720}));
    auto scene = Scene::create();
    scene->addChild(LayerColor::create({120, 190, 240, 255}, {1024, 768}));
    for (int i = 0; i < 5; ++i) {
        auto s = Sprite::create("plane.png");
        s->setPosition(150.0f + i * 180.0f, 500.0f - i * 40.0f);
        s->setRotation(i * 20.0f);
        s->setScale(1.0f + i * 0.3f);
        scene->addChild(std::move(s));
    }
    auto sparks = ParticleSystem::create("sparks.plist");
    sparks->setPosition(512, 200);
    scene->addChild(std::move(sparks));
    Director::instance().runWithScene(std::move(scene));

    const char* hold = getenv("PLANECARE_WINDOW_SECONDS");
    const double seconds = hold != nullptr ? atof(hold) : 0.5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform.runLoop([&](float) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >
            seconds) {
            Director::instance().end();
        }
    }));
    const std::string shot = dir + "/x11.png";
    ASSERT_TRUE(platform.saveFrame(shot));
    // The sky at the top-left corner, a plane's blue body at the first plane's centre.
    const SDL_Color sky = pngPixel(shot, 20, 20);
    EXPECT_NEAR(sky.r, 120, 4);
    EXPECT_NEAR(sky.b, 240, 4);
    const SDL_Color body =
        pngPixel(shot, static_cast<int>(150 * 1.25), static_cast<int>(720 - 500 * 0.9375));
    EXPECT_NEAR(body.b, 0xe0, 8);
    EXPECT_NEAR(body.r, 0x20, 8);
    platform.shutdown();
    Director::instance().reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
