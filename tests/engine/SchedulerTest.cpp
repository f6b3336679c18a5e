// Scheduler: one-shot and repeating timers per (node, key), replacing a key, counting only while
// the node is in the running scene (including a scene fading in), dropping timers of nodes that
// leave, and per-frame updates.
#include "EngineTestSupport.h"

#include "engine/actions/Actions.h"

using namespace engine;
using namespace enginetest;

// Timer behaviour is checked by frame count rather than by the clock. Each test starts with a
// scene already running, hangs nodes on it and schedules callbacks that bump a counter or append
// to a vector captured by reference. Time passes only when a test steps the director, through step
// or framesOfCalls, at sixty frames to the second, so a delay of 0.1 s means exactly six steps.
// The captured locals have to outlive any step in which their timer can still fire.
class Timers : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = runScene();
    }
    Node* node() { return scene_->addChild(Node::create()); }
    // Steps until fn says stop (or a limit), returning the frame numbers at which `count` grew.
    static std::vector<int> framesOfCalls(const int& count, int frames) {
        std::vector<int> at;
        // Calls made before this point are not reported.
        int seen = count;
        for (int f = 1; f <= frames; ++f) {
            Director::instance().mainLoopStep(kFrame, false);
            // One entry per call, so two calls in a single frame would show as a repeated frame
            // number.
            for (; seen < count; ++seen) {
                at.push_back(f);
            }
        }
        return at;
    }
    Scene* scene_ = nullptr;
};

TEST_F(Timers, OnceFiresOnceAfterItsDelay) {
    struct Case {
        float delay;
        std::vector<int> frames;
    };
    // At 60 frames a second 0.5 s is 30 frames. A delay of zero still waits for the next step
    // instead of firing inside scheduleOnce.
    const Case cases[] = {{0.5f, {30}}, {0.0f, {1}}, {1.0f / 60, {1}}, {2.0f, {120}}};
    for (const Case& c : cases) {
        int calls = 0;
        Node* n = node();
        n->scheduleOnce("k", c.delay, [&] { ++calls; });
        EXPECT_TRUE(n->isScheduled("k"));
        // 150 frames run past the longest delay, 120, and past twice 0.5 s, so a second firing
        // would add an entry.
        EXPECT_EQ(framesOfCalls(calls, 150), c.frames) << "delay " << c.delay;
        EXPECT_FALSE(n->isScheduled("k"));
    }
}

TEST_F(Timers, RepeatingFiresAfterOneIntervalThenEveryIntervalAtMostOnceAFrame) {
    struct Case {
        float interval;
        int frames;
        std::vector<int> at;
    };
    const Case cases[] = {
        {0.25f, 60, {15, 30, 45, 60}},
        {0.001f, 4, {1, 2, 3, 4}}, // shorter than a frame: still once a frame
        {0.0f, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        int calls = 0;
        Node* n = node();
        n->schedule("k", c.interval, [&] { ++calls; });
        EXPECT_EQ(framesOfCalls(calls, c.frames), c.at) << "interval " << c.interval;
        // Drops the timer, whose callback refers to this pass's `calls`; left in place it would
        // run in later steps after that variable is gone.
        n->removeFromParent();
    }
    int calls = 0;
    node()->schedule("k", 0.03f, [&] { ++calls; });
    step(1, 1.0f); // clamped to 0.1 s: one call, not three
    EXPECT_EQ(calls, 1);
}

TEST_F(Timers, ReschedulingAKeyReplacesItAndCountsAfresh) {
    Node* n = node();
    std::vector<std::string> calls;
    n->scheduleOnce("k", 0.5f, [&] { calls.push_back("old"); });
    step(20);
    n->scheduleOnce("k", 0.5f, [&] { calls.push_back("new"); });
    // Frame 49 overall: the old timer would have fired at frame 30, while the new one needs 30
    // frames from its own start at frame 20.
    step(29);
    EXPECT_TRUE(calls.empty());
    step(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"new"}));
    step(60);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Timers, KeysArePerNodeAndUnscheduleCancels) {
    Node* a = node();
    Node* b = node();
    int ca = 0, cb = 0;
    a->scheduleOnce("same", 0.1f, [&] { ++ca; });
    b->scheduleOnce("same", 0.1f, [&] { ++cb; });
    a->unschedule("same");
    EXPECT_FALSE(a->isScheduled("same"));
    EXPECT_TRUE(b->isScheduled("same"));
    step(10);
    EXPECT_EQ(ca, 0);
    EXPECT_EQ(cb, 1);
}

TEST_F(Timers, TimersFireInTheOrderTheyWereScheduled) {
    std::vector<int> order;
    Node* a = node();
    Node* b = node();
    b->scheduleOnce("1", 0.1f, [&] { order.push_back(1); });
    a->scheduleOnce("2", 0.1f, [&] { order.push_back(2); });
    // 0.09 s is 5.4 frames, so it comes due on frame 6 like the 0.1 s timers, and the shorter
    // delay does not move it ahead.
    b->scheduleOnce("3", 0.09f, [&] { order.push_back(3); }); // due in the same frame
    step(6);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(Timers, CallbacksMayRescheduleThemselvesAndCancelOthers) {
    Node* n = node();
    int chain = 0;
    int victim = 0;
    // A named std::function, since a lambda held in an auto variable could not refer to itself.
    std::function<void()> again = [&] {
        ++chain;
        if (chain < 3) {
            n->scheduleOnce("chain", 0.1f, again);
        }
    };
    n->scheduleOnce("chain", 0.1f, again);
    // Scheduled ahead of the victim and due in the same frame, so the cancel has to reach a timer
    // that is already due.
    n->scheduleOnce("killer", 0.1f, [&] { n->unschedule("victim"); });
    n->scheduleOnce("victim", 0.1f, [&] { ++victim; });
    step(6);
    EXPECT_EQ(chain, 1);
    EXPECT_EQ(victim, 0);
    step(6);
    EXPECT_EQ(chain, 2) << "a timer set inside a callback counts from the next frame";
    step(6);
    EXPECT_EQ(chain, 3);
}

TEST_F(Timers, TimersOfASceneWaitUntilItEntersAndRunDuringItsFadeIn) {
    auto next = Scene::create();
    Node* n = next->addChild(Node::create());
    int calls = 0;
    n->scheduleOnce("install", 0.5f, [&] { ++calls; });
    step(60); // built but not shown: no time counts
    EXPECT_EQ(calls, 0);
    // The fade lasts 60 frames, so the timer comes due halfway through it, at frame 30.
    director().replaceScene(std::move(next), 1.0f);
    step(29);
    EXPECT_EQ(calls, 0);
    step(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(director().isInTransition());
}

TEST_F(Timers, ANodeOutsideTheRunningSceneDoesNotCount) {
    auto loose = Node::create();
    int calls = 0;
    loose->scheduleOnce("k", 0.1f, [&] { ++calls; });
    step(30);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(loose->isScheduled("k"));
    scene_->addChild(std::move(loose));
    // The 30 frames spent outside earn no credit: the full six are counted from here.
    step(5);
    EXPECT_EQ(calls, 0);
    step(1);
    EXPECT_EQ(calls, 1);
}

TEST_F(Timers, TimersAreDroppedWhenTheNodeLeaves) {
    Node* n = node();
    int calls = 0;
    n->schedule("tick", 0.1f, [&] { ++calls; });
    step(6);
    EXPECT_EQ(calls, 1);
    n->removeFromParent();
    EXPECT_FALSE(n->isScheduled("tick"));
    step(60);
    EXPECT_EQ(calls, 1);
}

TEST_F(Timers, NoTimeWhilePaused) {
    int calls = 0;
    node()->scheduleOnce("k", 0.1f, [&] { ++calls; });
    director().pause();
    step(60);
    EXPECT_EQ(calls, 0);
    director().resume();
    step(6);
    EXPECT_EQ(calls, 1);
}

TEST_F(Timers, FrameUpdatesGetTheFramesDtAfterTheTimers) {
    Node* n = node();
    std::vector<std::string> order;
    float total = 0;
    director().scheduler().scheduleUpdate(n, [&](float dt) {
        total += dt;
        order.push_back("update");
    });
    // Registered after the update, yet it runs first within the frame.
    n->scheduleOnce("t", 0.0f, [&] { order.push_back("timer"); });
    step(3);
    EXPECT_NEAR(total, 3 * kFrame, 1e-6);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "update", "update", "update"}));
    director().scheduler().unscheduleUpdate(n);
    step(3);
    EXPECT_NEAR(total, 3 * kFrame, 1e-6);
}

TEST_F(Timers, ATimerMayRemoveItsOwnNode) {
    Node* n = node();
    int calls = 0;
    // With an interval of zero the timer would run in all three frames if removing the node did
    // not drop it.
    n->schedule("k", 0.0f, [&] {
        ++calls;
        n->removeFromParent();
    });
    step(3);
    EXPECT_EQ(calls, 1);
}
