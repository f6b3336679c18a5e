// Frame loop: what runs in which order within one frame, the dt clamp, pause, posting from other
// threads, and freeing removed nodes at the end of the frame.
#include "EngineTestSupport.h"

#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/nodes/Sprite.h"

#include <atomic>
#include <thread>

using namespace engine;
using namespace enginetest;

namespace {

// Tells when it is really freed.
struct Watched : Node {
    // Borrowed flag, set by the destructor. It has to outlive the node, because the write happens
    // whenever the owner finally frees it.
    bool* freed;
    explicit Watched(bool* f) : freed(f) {}
    ~Watched() override { *freed = true; }
};

} // namespace

class FrameLoop : public EngineTest {};

// The work is registered in a different order from the expected one: listener, action, timer,
// update, post, touch. A match therefore proves the loop's own phase order and not the order of
// registration.
TEST_F(FrameLoop, OneFrameRunsPostsInputTimersUpdatesActionsTransitionThenDraws) {
    std::vector<std::string> order;
    Scene* scene = runScene();
    auto listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        order.push_back("input");
        return true;
    };
    director().eventDispatcher().addEventListenerWithSceneGraphPriority(std::move(listener), scene);
    // The label depends on whether a transition is running at call time. None is started here, so
    // plain "action" is expected.
    scene->runAction(CallFunc::create(
        [&] { order.push_back(director().isInTransition() ? "action(in fade)" : "action"); }));
    // A delay of zero is due in the very next step, so one frame is enough to see the timer.
    scene->scheduleOnce("t", 0.0f, [&] { order.push_back("timer"); });
    director().scheduler().scheduleUpdate(scene, [&](float) { order.push_back("update"); });
    director().post([&] { order.push_back("post"); });
    director().eventDispatcher().queueTouch(TouchPhase::Began, 1, Vec2(10, 10));
    CountingRenderer renderer;
    renderer.log = &order;
    director().setRenderer(&renderer);

    // Called directly because step() passes false for drawing, and "draw" would then be missing
    // from the list.
    director().mainLoopStep(kFrame, true);

    const std::vector<std::string> expected = {"post",   "input",  "timer",
                                               "update", "action", "draw"};
    EXPECT_EQ(order, expected);
    // The renderer is a local while the director is a singleton that outlives it, so the pointer
    // is cleared before the renderer goes out of scope.
    director().setRenderer(nullptr);
}

TEST_F(FrameLoop, TheTransitionAdvancesAfterTheActions) {
    Scene* first = runScene();
    (void)first;
    auto next = Scene::create();
    bool sawFade = false;
    next->runAction(CallFunc::create([&] { sawFade = director().isInTransition(); }));
    // The fade lasts exactly one frame, so the single step below both runs the new scene's action
    // and ends the fade. If the transition advanced first, the action would read false.
    director().replaceScene(std::move(next), kFrame);
    step();
    EXPECT_TRUE(sawFade) << "actions of the frame that ends the fade still see it running";
    EXPECT_FALSE(director().isInTransition());
}

TEST_F(FrameLoop, DrawsOnlyWhenAskedAndARendererIsSet) {
    runScene();
    CountingRenderer renderer;
    director().mainLoopStep(kFrame, true); // no renderer yet: nothing to call
    director().setRenderer(&renderer);
    director().mainLoopStep(kFrame, false);
    EXPECT_EQ(renderer.frames, 0);
    director().mainLoopStep(kFrame, true);
    EXPECT_EQ(renderer.frames, 1);
    director().setRenderer(nullptr);
}

TEST_F(FrameLoop, PreScaledPicturesAreMadeAtTheOutputsScaleAndAgainWhenItChanges) {
    writePng("big_pre.png", 600, 520);
    Scene* scene = runScene();
    auto sprite = Sprite::create("big_pre.png");
    sprite->setPosition(512, 384);
    scene->addChild(std::move(sprite));
    CountingRenderer renderer;
    renderer.preScaled = true;
    renderer.output = {1280, 960}; // 1.25 pixels a design unit
    director().setRenderer(&renderer);
    director().mainLoopStep(kFrame, true);
    // The scale is 1280 / 1024 = 1.25, so the 600 x 520 picture is asked for as 750 x 650.
    EXPECT_EQ(renderer.made, (std::vector<std::pair<int, int>>{{750, 650}}));
    director().mainLoopStep(kFrame, true);
    EXPECT_EQ(renderer.made.size(), 1u) << "made once";
    renderer.output = {1536, 1152}; // the window made bigger
    director().mainLoopStep(kFrame, true);
    // The scale is now 1536 / 1024 = 1.5, which gives 900 x 780. Only the newest request is
    // compared.
    EXPECT_EQ(renderer.made.back(), (std::pair<int, int>{900, 780}));
    director().setRenderer(nullptr);
}

TEST_F(FrameLoop, DtIsClampedToATenthOfASecond) {
    struct Case {
        float dt;
        double expected;
    };
    // Covers both ends of the clamp: 1.0 is cut to 0.1, a negative dt counts as 0, and values from
    // 0 to 0.1 pass unchanged.
    const Case cases[] = {{1.0f, 0.1}, {0.1f, 0.1}, {0.05f, 0.05}, {-1.0f, 0.0}, {0.0f, 0.0}};
    for (const Case& c : cases) {
        // Each case expects the time of one single step, so the clock has to start from zero
        // again.
        director().reset();
        runScene();
        step(1, c.dt);
        EXPECT_NEAR(director().time(), c.expected, 1e-6) << "dt " << c.dt;
    }
}

TEST_F(FrameLoop, AStalledFrameDoesNotFireEveryTimerAtOnce) {
    Scene* scene = runScene();
    int fired = 0;
    scene->scheduleOnce("late", 0.5f, [&] { ++fired; });
    // The 3 s step counts as 0.1 s, which leaves the 0.5 s timer waiting. Four more such steps
    // bring the total to 0.5 s, and it fires once.
    step(1, 3.0f);
    EXPECT_EQ(fired, 0);
    step(4, 3.0f);
    EXPECT_EQ(fired, 1);
}

TEST_F(FrameLoop, PostedTasksRunNextFrameInPostOrder) {
    runScene();
    std::vector<int> ran;
    director().post([&] {
        ran.push_back(1);
        // Posted while the queue is being run, so it waits for the following frame. That is why
        // the first step yields {1, 2} and the second adds 3.
        director().post([&] { ran.push_back(3); });
    });
    director().post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    step();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    step();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(FrameLoop, PostIsSafeFromOtherThreads) {
    runScene();
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // One list per posting thread. The lists need no lock because the tasks that fill them run
    // inside step(), on the test's own thread; only post() is called across threads.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Holds every thread until all have been created, so that their posts overlap each
            // other and the frames stepped below.
            while (!go) {
            }
            for (int i = 0; i < kEach; ++i) {
                // t and i are captured by value, since the task may run after the loop has moved
                // on or the thread has ended.
                director().post([&seen, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); });
            }
        });
    }
    go = true;
    // Frames run while the threads post.
    for (int f = 0; f < 20; ++f) {
        step();
    }
    for (auto& th : threads) {
        th.join();
    }
    // After the joins no more posts can arrive, so one further frame runs whatever is still
    // queued.
    step();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[static_cast<std::size_t>(t)].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            // Checks that each thread's own posts kept their order. Nothing is claimed about how
            // the threads interleave.
            EXPECT_EQ(seen[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)], i);
        }
    }
}

TEST_F(FrameLoop, PauseStopsTimersActionsAndTimeButNotPostsOrInput) {
    Scene* scene = runScene();
    Node* n = scene->addChild(Node::create());
    n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    int fired = 0;
    n->scheduleOnce("t", 0.1f, [&] { ++fired; });
    int touched = 0;
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) { return ++touched, true; };
    director().eventDispatcher().addEventListenerWithSceneGraphPriority(std::move(l), n);
    bool posted = false;

    director().pause();
    director().post([&] { posted = true; });
    director().eventDispatcher().queueTouch(TouchPhase::Began, 0, Vec2());
    // Thirty frames are 0.5 s, well past the 0.1 s timer, so a count of zero can only come from
    // the pause.
    step(30);
    EXPECT_TRUE(posted);
    EXPECT_EQ(touched, 1);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(n->position().x, 0.0f);
    EXPECT_EQ(director().time(), 0.0);

    director().resume();
    step(30);
    EXPECT_EQ(fired, 1);
    // Half of the one second move by 60 gives 30. The paused frames add nothing to it.
    EXPECT_NEAR(n->position().x, 30.0f, 1e-3);
    EXPECT_NEAR(director().time(), 0.5, 1e-6);
}

TEST_F(FrameLoop, RemovedNodesAreFreedAtTheEndOfTheFrame) {
    Scene* scene = runScene();
    bool freed = false;
    Node* w = scene->addChild(std::make_unique<Watched>(&freed));
    bool readAfterRemoval = false;
    // The action removes the very node it runs on. Freeing the node at once would make the reads
    // that follow in this callback touch dead memory.
    w->runAction(CallFunc::create([&] {
        w->removeFromParent();
        // Still valid memory for the rest of this frame.
        readAfterRemoval = w->tag() == -1 && !w->isRunning();
        EXPECT_FALSE(freed);
    }));
    step();
    EXPECT_TRUE(readAfterRemoval);
    // From here w dangles, so only the flag and the scene are looked at.
    EXPECT_TRUE(freed);
    EXPECT_TRUE(scene->children().empty());
}

TEST_F(FrameLoop, EndStopsTheLoopAfterTheFrame) {
    runScene();
    EXPECT_FALSE(director().hasEnded());
    // The end is requested from inside a frame, by a posted task, and is checked once that step
    // has returned.
    director().post([] { Director::instance().end(); });
    step();
    EXPECT_TRUE(director().hasEnded());
}
