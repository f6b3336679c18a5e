// Director and transitions: running and replacing scenes at once and through a fade (input off
// for its length, both scenes alive, black over the first and second half, waiting requests,
// latest wins), destruction of scenes that leave, reset, and the view and application objects.
#include "EngineTestSupport.h"

#include "engine/actions/Actions.h"
#include "engine/director/Application.h"
#include "engine/input/EventDispatcher.h"

using namespace engine;
using namespace enginetest;

namespace {

// A scene that records its life.
struct TracedScene : Scene {
    // Borrowed, not owned: the destructor writes here as well, so the vector has to outlive the
    // scene.
    std::vector<std::string>* log;
    std::string name;
    TracedScene(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void onEnter() override {
        // Logged before the base call, so the order of entries shows when the director called,
        // ahead of anything the base class does.
        log->push_back(name + " enter");
        Scene::onEnter();
    }
    void onExit() override {
        log->push_back(name + " exit");
        Scene::onExit();
    }
    ~TracedScene() override { log->push_back(name + " freed"); }
};

} // namespace

class Directing : public EngineTest {
protected:
    std::unique_ptr<TracedScene> traced(const std::string& name) {
        return std::make_unique<TracedScene>(&life, name);
    }
    std::vector<std::string> life;
};

TEST_F(Directing, RunWithSceneEntersIt) {
    auto s = traced("a");
    // The move below empties s, so the address is kept first for the comparison.
    TracedScene* raw = s.get();
    director().runWithScene(std::move(s));
    EXPECT_EQ(director().runningScene(), raw);
    EXPECT_TRUE(raw->isRunning());
    EXPECT_EQ(life, (std::vector<std::string>{"a enter"}));
}

TEST_F(Directing, ReplaceAtOnceExitsTheOldNowAndFreesItAtFrameEnd) {
    director().runWithScene(traced("a"));
    auto b = traced("b");
    TracedScene* braw = b.get();
    director().replaceScene(std::move(b));
    EXPECT_EQ(director().runningScene(), braw);
    // The old scene exits before the new one enters, and there is no "a freed" yet: destruction
    // waits for the end of the frame, so a callback belonging to the old scene can still return
    // into a live object.
    EXPECT_EQ(life, (std::vector<std::string>{"a enter", "a exit", "b enter"}));
    step();
    EXPECT_EQ(life.back(), "a freed");
}

TEST_F(Directing, AFadeKeepsBothScenesAliveAndInputOffForItsLength) {
    director().runWithScene(traced("old"));
    Scene* old = director().runningScene();
    Node* oldNode = old->addChild(Node::create());
    // 120 units in 2 seconds is 60 a second, or one unit a frame at the 60 frames a second that
    // step() advances, so a position reads directly as a count of frames.
    oldNode->runAction(MoveBy::create(2.0f, Vec2(120, 0)));
    auto next = traced("new");
    Node* newNode = next->addChild(Node::create());
    // Started before its scene runs; the action must not advance until the scene has entered.
    newNode->runAction(MoveBy::create(2.0f, Vec2(120, 0)));
    TracedScene* nextRaw = next.get();

    director().replaceScene(std::move(next), 1.0f);
    EXPECT_FALSE(director().eventDispatcher().isEnabled());
    // No "old exit" here: during a fade both scenes count as entered, unlike an immediate replace.
    EXPECT_EQ(life, (std::vector<std::string>{"old enter", "new enter"}));
    EXPECT_EQ(director().runningScene(), nextRaw) << "the incoming scene during the fade";
    EXPECT_EQ(director().outgoingScene(), old);
    EXPECT_TRUE(director().isInTransition());

    step(30);
    EXPECT_NEAR(oldNode->position().x, 30.0f, 1e-3) << "the old scene keeps running";
    EXPECT_NEAR(newNode->position().x, 30.0f, 1e-3) << "the new scene runs from the start";
    // This reaches frame 59 of 60, the last one in which the old scene must still be running.
    step(29);
    EXPECT_TRUE(director().isInTransition());
    EXPECT_TRUE(old->isRunning());
    step(1);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_TRUE(director().eventDispatcher().isEnabled());
    EXPECT_EQ(director().outgoingScene(), nullptr);
    // The last frame of the fade both exits the old scene and frees it, since a single step
    // produced the two entries.
    EXPECT_EQ(life, (std::vector<std::string>{"old enter", "new enter", "old exit", "old freed"}));
}

TEST_F(Directing, AFadeEnablesInputAtItsEndWhateverHappenedInBetween) {
    for (bool midFade : {true, false}) {
        // The second pass needs a director without the first pass's scenes or input setting.
        director().reset();
        runScene();
        director().replaceScene(Scene::create(), 0.5f);
        step(10);
        // The fade lasts 30 frames and this is frame 10. Setting false here shows that the end of
        // the fade switches input on outright and does not restore a remembered value.
        director().eventDispatcher().setEnabled(midFade);
        step(20);
        EXPECT_TRUE(director().eventDispatcher().isEnabled()) << "set " << midFade << " mid fade";
    }
}

TEST_F(Directing, BlackGrowsOverTheOldSceneThenFadesOverTheNew) {
    Scene* old = runScene();
    auto next = Scene::create();
    Scene* nextRaw = next.get();
    EXPECT_EQ(director().transitionBlackAlpha(), 0.0f);
    director().replaceScene(std::move(next), 1.0f);
    struct Case {
        int frames;
        float progress, black;
        Scene* drawn;
    };
    // Black rises as twice the progress up to the middle, then falls as twice what remains: 0.25
    // gives 0.5, and 0.95 gives 2 * 0.05 = 0.1. The scene to draw changes exactly at 0.5, where
    // full black hides the switch.
    const Case cases[] = {{0, 0, 0, old},
                          {15, 0.25f, 0.5f, old},
                          {30, 0.5f, 1.0f, nextRaw},
                          {45, 0.75f, 0.5f, nextRaw},
                          {57, 0.95f, 0.1f, nextRaw}};
    int done = 0;
    for (const Case& c : cases) {
        // The table counts frames from the start of the fade, so just the difference is stepped;
        // the first row steps none.
        step(c.frames - done);
        done = c.frames;
        EXPECT_NEAR(director().transitionProgress(), c.progress, 1e-4) << c.frames;
        EXPECT_NEAR(director().transitionBlackAlpha(), c.black, 1e-3) << c.frames;
        EXPECT_EQ(director().sceneToDraw(), c.drawn) << c.frames;
    }
    // 57 + 3 = 60 frames, the end of the fade.
    step(3);
    EXPECT_EQ(director().transitionBlackAlpha(), 0.0f);
    EXPECT_EQ(director().sceneToDraw(), nextRaw);
}

TEST_F(Directing, AReplaceAskedDuringAFadeWaitsAndTheLatestWins) {
    director().runWithScene(traced("a"));
    director().replaceScene(traced("b"), 1.0f);
    step(30);
    director().replaceScene(traced("c"), 0.5f);
    // There is a single waiting place, so this request pushes c out before it ever enters.
    director().replaceScene(traced("d"), 0.5f);
    EXPECT_EQ(life.back(), "b enter");
    // This completes b's 60 frames. In that one frame a exits, d enters over b, and a is freed at
    // the end.
    step(30);
    // c, overtaken by d, was freed at the end of the frame after the request.
    EXPECT_EQ(life, (std::vector<std::string>{"a enter", "b enter", "c freed", "a exit", "d enter",
                                              "a freed"}));
    EXPECT_TRUE(director().isInTransition()) << "the waiting request starts its own fade";
    EXPECT_FALSE(director().eventDispatcher().isEnabled());
    // The 30 frames of d's own half second, after which b is the scene that leaves.
    step(30);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_TRUE(director().eventDispatcher().isEnabled());
    EXPECT_EQ(life.back(), "b freed");
}

TEST_F(Directing, AnImmediateReplaceDuringAFadeAlsoWaits) {
    director().runWithScene(traced("a"));
    director().replaceScene(traced("b"), 0.5f);
    step(10);
    director().replaceScene(traced("c"));
    EXPECT_EQ(life.back(), "b enter");
    // 10 + 20 frames complete the half-second fade, and the waiting request is served in the same
    // frame.
    step(20);
    EXPECT_FALSE(director().isInTransition());
    // Because c asked for no fade, b leaves at once: a and b both exit before c enters, and both
    // are freed at the end of that frame.
    EXPECT_EQ(life, (std::vector<std::string>{"a enter", "b enter", "a exit", "b exit", "c enter",
                                              "a freed", "b freed"}));
}

TEST_F(Directing, CallbacksMayReplaceTheSceneFromTimersActionsAndInput) {
    // 0 replaces from a timer, 1 from an action and 2 from a touch, so the scene is replaced while
    // its own callback is still running.
    for (int from = 0; from < 3; ++from) {
        director().reset();
        Scene* scene = runScene();
        auto replace = [] { Director::instance().replaceScene(Scene::create(), 0.25f); };
        if (from == 0) {
            scene->scheduleOnce("go", 0.0f, replace);
        } else if (from == 1) {
            scene->runAction(CallFunc::create(replace));
        } else {
            auto l = EventListenerTouchOneByOne::create();
            // The listener holds replace by reference, so it may be called within this pass only,
            // while the lambda exists.
            l->onTouchBegan = [&](Touch*, Event*) {
                replace();
                return true;
            };
            director().eventDispatcher().addEventListenerWithSceneGraphPriority(std::move(l),
                                                                                scene);
            // Queued input waits for the next frame, so the handler runs inside step() like the
            // timer and the action.
            director().eventDispatcher().queueTouch(TouchPhase::Began, 0, Vec2());
        }
        step();
        EXPECT_NE(director().runningScene(), scene) << from;
        EXPECT_TRUE(director().isInTransition()) << from;
        // A quarter second is 15 frames; 20 leave some to spare.
        step(20);
        EXPECT_FALSE(director().isInTransition()) << from;
    }
}

TEST_F(Directing, RemovingTheRunningSceneOrItsChildrenNeverCrashes) {
    Scene* scene = runScene();
    scene->addChild(Node::create());
    scene->removeFromParent(); // a scene has no parent: nothing happens
    // The scene loses its children while its own action is being run, so the update must tolerate
    // the tree changing under it.
    scene->runAction(CallFunc::create([scene] { scene->removeAllChildren(); }));
    step(2);
    EXPECT_EQ(director().runningScene(), scene);
    EXPECT_TRUE(scene->children().empty());
}

TEST_F(Directing, GameTimeSumsTheFramesThatWereNotPaused) {
    runScene();
    step(30);
    director().pause();
    step(30);
    director().resume();
    step(15);
    // 30 + 15 running frames at 1/60 second make 0.75; the 30 paused ones add nothing.
    EXPECT_NEAR(director().time(), 0.75, 1e-6);
}

TEST_F(Directing, ResetStartsClean) {
    Scene* scene = runScene();
    // From here to end() each call leaves state behind that reset() has to clear. The portrait
    // size differs from the default 1024 x 768, so the later check can tell whether it was
    // restored.
    director().setDesignResolutionSize(Size(768, 1024));
    scene->scheduleOnce("k", 0.1f, [] {});
    scene->runAction(DelayTime::create(1.0f));
    director().eventDispatcher().addEventListenerWithSceneGraphPriority(
        EventListenerKeyboard::create(), scene);
    director().eventDispatcher().queueKeyReleased(1);
    director().eventDispatcher().setEnabled(false);
    int posted = 0;
    director().post([&] { ++posted; });
    // Leaves a fade unfinished, so reset() has two live scenes to drop, not one.
    director().replaceScene(Scene::create(), 1.0f);
    director().pause();
    director().end();
    step(5);

    director().reset();
    EXPECT_EQ(director().runningScene(), nullptr);
    EXPECT_EQ(director().outgoingScene(), nullptr);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_FALSE(director().isPaused());
    EXPECT_FALSE(director().hasEnded());
    EXPECT_EQ(director().time(), 0.0);
    EXPECT_EQ(director().designSize(), Size(1024, 768));
    EXPECT_TRUE(director().eventDispatcher().isEnabled());
    EXPECT_TRUE(director().eventDispatcher().listeners().empty());
    // A frame must also work with no running scene. The count staying at 1 afterwards shows that
    // the posted call was not kept and run again.
    step();
    EXPECT_EQ(posted, 1) << "the post ran in the paused frames before the reset";
}

TEST_F(Directing, ViewDefaultsAndSurfaceAttributes) {
    // The default is process-wide and other cases may have announced one; restore it after.
    const Size announced = View::createDefault("x")->frameSize();
    View::setDefaultFrameSize(Size(800, 1200));
    auto v = View::createDefault("planecare");
    EXPECT_EQ(v->name(), "planecare");
    EXPECT_EQ(v->frameSize(), Size(800, 1200));
    View::setDefaultFrameSize(announced);
    SurfaceAttributes a = View::surfaceAttributes();
    // Just the sum of the four channels is fixed, not how the bits are shared among them.
    EXPECT_EQ(a.red + a.green + a.blue + a.alpha, 32);
    EXPECT_EQ(a.depth, 24);
    EXPECT_EQ(a.stencil, 8);
    director().setView(std::move(v));
    // 800 x 1200 is taller than wide, which selects the portrait design size.
    EXPECT_EQ(director().designSize(), Size(768, 1024));
    // A resize keeps the design size the view came with: the screen stays portrait.
    director().onFrameResized(Size(1600, 900));
    EXPECT_EQ(director().view()->frameSize(), Size(1600, 900));
    EXPECT_EQ(director().designSize(), Size(768, 1024));
}

TEST_F(Directing, TheApplicationIsReachableThroughItsInstance) {
    struct App : Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    };
    {
        // The constructor registers the object as the instance and its destructor clears it, so
        // the inner block exists to end its life before the null check.
        App app;
        EXPECT_EQ(Application::instance(), &app);
    }
    EXPECT_EQ(Application::instance(), nullptr);
}
