// SDL events in, the engine's touches, keys and life-cycle calls out: synthetic SDL_Events go
// through SdlInput and SdlLifecycle (into the engine's TouchInput and Lifecycle), then the real
// dispatcher delivers them to listeners that record what a screen would see (phases and design
// locations).
#include "DesktopTestSupport.h"

#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Lifecycle.h"
#include "platform/desktop/SdlInput.h"
#include "platform/desktop/SdlLifecycle.h"

#include <vector>

using namespace engine;

namespace {

using desktoptest::windowEvent;

// One listener call as the screen saw it; the location is in design units, with y growing upwards.
struct Seen {
    char phase; // b(egan) m(oved) e(nded) c(ancelled)
    int id;
    Vec2 design;
};

// Position in window pixels, y growing downwards. The defaults make a left button of a real mouse;
// `which` set to SDL_TOUCH_MOUSEID marks one SDL made from a touch.
SDL_Event mouseButton(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    // Set even when a test sent no press, so SdlInput has to go by the presses it handled and not
    // by this mask.
    e.motion.state = SDL_BUTTON_LMASK;
    return e;
}

// Unlike the mouse, x and y are shares of the window from 0 to 1. The default touch device differs
// from SDL_MOUSE_TOUCHID, which marks fingers made from the mouse.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A repeat other than 0 is what SDL sends while a key is held down.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Events take the real path: feed() hands them to input_, one Director frame dispatches what came
// of them, and the scene's listeners write to seen_ and keys_. Tests with several cases clear
// seen_ between them, as it otherwise grows for the whole test.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::instance().reset();
        useWindow({1280, 720});
        auto scene = Scene::create();
        auto touch = EventListenerTouchOneByOne::create();
        touch->onTouchBegan = [this](Touch* t, Event*) { return record('b', t); };
        touch->onTouchMoved = [this](Touch* t, Event*) { record('m', t); };
        touch->onTouchEnded = [this](Touch* t, Event*) { record('e', t); };
        touch->onTouchCancelled = [this](Touch* t, Event*) { record('c', t); };
        auto keys = EventListenerKeyboard::create();
        // Only releases are recorded, so a key press leaves no trace in keys_.
        keys->onKeyReleased = [this](int code, Event*) { keys_.push_back(code); };
        // Both listeners are tied to the scene by its raw pointer, so they are added before
        // runWithScene takes the scene over.
        Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(
            std::move(touch), scene.get());
        Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(
            std::move(keys), scene.get());
        Director::instance().runWithScene(std::move(scene));
    }
    void TearDown() override { Director::instance().reset(); }

    // The view, the design size and input_ must all follow the same window; otherwise touches
    // would be scaled from a window other than the one the events belong to.
    void useWindow(Size window) {
        Director& d = Director::instance();
        d.setView(std::make_unique<View>("test", window));
        d.setDesignResolutionSize(Director::designSizeFor(window));
        input_.setWindowSize(window);
    }
    bool record(char phase, Touch* t) {
        seen_.push_back({phase, t->id(), t->location()});
        // True from onTouchBegan claims the touch; without it the listener would get no move, end
        // or cancel. The other phases ignore the result.
        return true;
    }
    // Feeds the events, then one frame delivers them.
    void feed(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) {
            input_.handle(e);
        }
        // A whole press, drag and release may fall into this one frame and must still arrive as
        // separate calls in order.
        Director::instance().mainLoopStep(1.0f / 60.0f, false);
    }
    std::string phases() const {
        std::string s;
        for (const Seen& x : seen_) {
            s += x.phase;
        }
        return s;
    }

    SdlInput input_;
    std::vector<Seen> seen_;
    std::vector<int> keys_;
};

TEST_F(InputTest, MouseDragGivesTouchesInDesignUnits) {
    struct Case {
        Size window;
        Size design;
    };
    const std::vector<Case> cases = {
        {{1280, 720}, {1024, 768}},
        {{800, 800}, {768, 1024}}, // a square window is portrait
        {{768, 1024}, {768, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width);
        seen_.clear();
        useWindow(c.window);
        // The expected points below are computed from c.design, so a wrong design size has to stop
        // the test here.
        ASSERT_EQ(Director::instance().designSize(), c.design);
        feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 200), mouseMotion(300, 400),
              mouseButton(SDL_MOUSEBUTTONUP, 640, 0)});
        // Stops on a mismatch, because the loop below indexes three entries.
        ASSERT_EQ(phases(), "bme");
        const Vec2 view[] = {{100, 200}, {300, 400}, {640, 0}};
        for (size_t i = 0; i < 3; ++i) {
            // Each axis scales by itself and y is flipped. In the 1280 x 720 window, (100, 200)
            // gives x = 100 x 1024 / 1280 = 80 and y = 768 - 200 x 768 / 720 = 554.67.
            const Vec2 expected{view[i].x * c.design.width / c.window.width,
                                c.design.height - view[i].y * c.design.height / c.window.height};
            EXPECT_NEAR(seen_[i].design.x, expected.x, 1e-3);
            EXPECT_NEAR(seen_[i].design.y, expected.y, 1e-3);
            EXPECT_EQ(seen_[i].id, SdlInput::kMouseTouchId);
        }
    }
}

// None of the four events may begin a touch. SDL reports a real touch as a finger event as well,
// so taking the mouse press made from it would count the same touch twice.
TEST_F(InputTest, OnlyTheHeldLeftButtonTouches) {
    feed({mouseMotion(10, 10),                                           // not held
          mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, 0, SDL_BUTTON_RIGHT), // other button
          mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID),   // made from a touch
          mouseButton(SDL_MOUSEBUTTONUP, 10, 10)});                      // never began
    EXPECT_EQ(phases(), "");
}

TEST_F(InputTest, FingersTouchAtTheirShareOfTheWindow) {
    feed({finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f), finger(SDL_FINGERDOWN, 78, 0.5f, 0.5f),
          finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f), finger(SDL_FINGERUP, 77, 0.5f, 0.25f),
          finger(SDL_FINGERUP, 78, 0.5f, 0.5f),
          // Touches SDL makes from the mouse are not fingers.
          finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)});
    // The screen follows the first finger only (one touch at a time).
    ASSERT_EQ(phases(), "bme");
    // One finger keeps its id through all phases, and that id is never the mouse's.
    EXPECT_EQ(seen_[1].id, seen_[0].id);
    EXPECT_NE(seen_[0].id, SdlInput::kMouseTouchId);
    // 1280 x 720 window, 1024 x 768 design: (320, 360) px and (640, 180) px.
    EXPECT_NEAR(seen_[0].design.x, 256, 1e-3);
    // y = 768 - 360 x 768 / 720 = 384; for the move, 768 - 180 x 768 / 720 = 576.
    EXPECT_NEAR(seen_[0].design.y, 384, 1e-3);
    EXPECT_NEAR(seen_[1].design.x, 512, 1e-3);
    EXPECT_NEAR(seen_[1].design.y, 576, 1e-3);
    // Finger 78 was tracked too although the screen ignored it; its release must also be counted.
    EXPECT_EQ(input_.activeTouches(), 0);
}

TEST_F(InputTest, LosingTheWindowMidDragCancelsTheTouch) {
    struct Case {
        const char* name;
        Uint8 event;
    };
    // Any one of these events alone must cancel the touch, as the release may never reach the
    // window.
    for (const Case& c : {Case{"focus lost", SDL_WINDOWEVENT_FOCUS_LOST},
                          Case{"pointer left", SDL_WINDOWEVENT_LEAVE},
                          Case{"minimised", SDL_WINDOWEVENT_MINIMIZED}}) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        feed({mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100), mouseMotion(120, 100),
              windowEvent(c.event), mouseMotion(140, 100),
              mouseButton(SDL_MOUSEBUTTONUP, 140, 100)});
        // The move and release after the cancel belong to no touch, so neither an 'm' nor an 'e'
        // follows.
        EXPECT_EQ(phases(), "bmc");
        // The cancel carries the last place before the loss, 120 x 1024 / 1280 = 96, not the later
        // 140.
        EXPECT_NEAR(seen_.back().design.x, 120 * 0.8, 1e-3);
    }
    seen_.clear();
    // Fingers are cancelled in the same way, and the late release is dropped.
    feed({finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          finger(SDL_FINGERUP, 5, 0.5f, 0.5f)});
    EXPECT_EQ(phases(), "bc");
}

TEST_F(InputTest, BackKeysReleaseKeySix) {
    feed({key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYUP, SDLK_ESCAPE),
          key(SDL_KEYUP, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_AC_BACK), key(SDL_KEYUP, SDLK_a)});
    // Escape, Backspace and the system's back key give one release each; the letter gives none.
    EXPECT_EQ(keys_, (std::vector<int>{kKeyBack, kKeyBack, kKeyBack}));
    // Pins the number itself; the comparison above would pass with any value of the constant.
    EXPECT_EQ(kKeyBack, 6);
}

TEST_F(InputTest, WindowEventsComeBackAsRequests) {
    using R = SdlInput::Request;
    struct Case {
        const char* name;
        SDL_Event event;
        R request;
    };
    // The held F11 must ask for nothing, or the window would flip between modes for as long as the
    // key is down. The resize comes last because the size it leaves is checked after the loop.
    const std::vector<Case> cases = {
        {"quit", plain(SDL_QUIT), R::Quit},
        {"close button", windowEvent(SDL_WINDOWEVENT_CLOSE), R::Quit},
        {"F11", key(SDL_KEYDOWN, SDLK_F11), R::ToggleFullscreen},
        {"F11 held down", key(SDL_KEYDOWN, SDLK_F11, 1), R::None},
        {"resize", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 600, 800), R::Resized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(input_.handle(c.event).request, c.request);
    }
    EXPECT_EQ(input_.windowSize(), Size(600, 800));
}

// Writes each life-cycle call as a letter. It is never passed to Lifecycle, which has to find the
// living Application itself, so the test makes it first.
class TestApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { calls += 'B'; }
    void applicationWillEnterForeground() override { calls += 'F'; }
    std::string calls;
};

TEST(LifecycleTest, EachTransitionFiresOnce) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::string calls;
    };
    // A window starts in front. Several events can tell of one change, such as focus lost and then
    // minimised, and only the first may call the application. Showing and hiding the window while
    // it is being made counts as no change.
    const std::vector<Case> cases = {
        {"minimise",
         {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_MINIMIZED)},
         "B"},
        {"minimise and restore",
         {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_MINIMIZED),
          windowEvent(SDL_WINDOWEVENT_RESTORED), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         "BF"},
        {"focus away and back",
         {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
          windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         "BFB"},
        {"already in front",
         {windowEvent(SDL_WINDOWEVENT_SHOWN), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         ""},
        {"the window being made on X11",
         {windowEvent(SDL_WINDOWEVENT_SHOWN), windowEvent(SDL_WINDOWEVENT_HIDDEN),
          windowEvent(SDL_WINDOWEVENT_SHOWN), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         ""},
        {"the system says so",
         {plain(SDL_APP_WILLENTERBACKGROUND), plain(SDL_APP_DIDENTERBACKGROUND),
          plain(SDL_APP_WILLENTERFOREGROUND), plain(SDL_APP_DIDENTERFOREGROUND)},
         "BF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        Lifecycle lifecycle("desktop");
        for (const SDL_Event& e : c.events) {
            // The condition asks whether the event says anything about the background, not what it
            // says: a present false passes and brings the application to the front, while an empty
            // result leaves the state alone.
            if (const std::optional<bool> background = sdlBackground(e)) {
                lifecycle.setBackground(*background);
            }
        }
        EXPECT_EQ(app.calls, c.calls);
    }
}

} // namespace
