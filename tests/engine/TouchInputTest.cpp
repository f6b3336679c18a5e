// The input and life-cycle bookkeeping every platform shares: TouchInput's touch ids (the mouse
// as touch 0, fingers as the lowest free id from 1), one began and one end per touch, cancels at
// the last point; Lifecycle telling the application once per change (and nothing before there is
// one), touches cancelled and the platform's own step run before it hears of the background. What
// arrives is read through the real dispatcher, one listener per touch.
#include "EngineTestSupport.h"

#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/TouchInput.h"
#include "engine/platform/Lifecycle.h"

#include <algorithm>
#include <set>

using namespace engine;
using namespace enginetest;

namespace {

class TouchInputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Scene* scene = runScene();
        // A listener holds one touch, so enough of them hear every touch that is down at once,
        // each touch heard by the first of them that is free.
        for (int i = 0; i < 4; ++i) {
            auto l = EventListenerTouchOneByOne::create();
            l->onTouchBegan = [this](Touch* t, Event*) {
                if (!held_.insert(t->id()).second) {
                    return false;
                }
                note('b', t);
                return true;
            };
            l->onTouchMoved = [this](Touch* t, Event*) { note('m', t); };
            l->onTouchEnded = [this](Touch* t, Event*) {
                held_.erase(t->id());
                note('e', t);
            };
            l->onTouchCancelled = [this](Touch* t, Event*) {
                held_.erase(t->id());
                note('c', t);
            };
            director().eventDispatcher().addEventListenerWithSceneGraphPriority(
                std::move(l), scene->addChild(Node::create()));
        }
    }
    void note(char phase, Touch* t) {
        const Vec2 at = t->locationInView();
        heard += std::string(heard.empty() ? "" : " ") + phase + std::to_string(t->id()) + "@" +
                 std::to_string(static_cast<int>(at.x));
    }
    // What the touches so far gave, delivered with one frame.
    std::string delivered() {
        step();
        std::string out;
        out.swap(heard);
        return out;
    }

    TouchInput touches;
    std::string heard;

private:
    std::set<int> held_;
};

TEST_F(TouchInputTest, TheMouseIsTouchZeroAndBeginsAndEndsOnce) {
    touches.mouseMoved({1, 0}); // not held
    touches.mouseUp({2, 0});    // never pressed
    touches.mouseDown({10, 0});
    touches.mouseDown({11, 0}); // held already
    touches.mouseMoved({20, 0});
    EXPECT_EQ(touches.activeTouches(), 1);
    touches.mouseUp({30, 0});
    touches.mouseMoved({40, 0});
    touches.mouseDown({50, 0});
    touches.mouseCancelled();
    touches.mouseCancelled();
    EXPECT_EQ(delivered(), "b0@10 m0@20 e0@30 b0@50 c0@50");
    EXPECT_EQ(touches.activeTouches(), 0);
}

TEST_F(TouchInputTest, FingersTakeTheLowestFreeIdFromOne) {
    touches.fingerDown(77, {10, 0});
    touches.fingerDown(-5, {20, 0});
    touches.fingerDown(77, {11, 0}); // down already
    touches.fingerMoved(-5, {21, 0});
    touches.fingerUp(77, {12, 0});
    touches.fingerDown(9000000000LL, {30, 0}); // id 1 is free again
    touches.fingerMoved(3, {1, 0});            // never down
    touches.fingerUp(3, {1, 0});
    touches.fingerCancelled(-5);
    EXPECT_EQ(delivered(), "b1@10 b2@20 m2@21 e1@12 b1@30 c2@21");
    EXPECT_EQ(touches.activeTouches(), 1);
}

TEST_F(TouchInputTest, CancelAllCancelsEveryTouchAtItsLastPoint) {
    touches.mouseDown({10, 0});
    touches.mouseMoved({15, 0});
    touches.fingerDown(4, {20, 0});
    touches.fingerMoved(4, {25, 0});
    touches.cancelAll();
    touches.mouseMoved({30, 0});
    touches.fingerUp(4, {30, 0});
    EXPECT_EQ(delivered(), "b0@10 m0@15 b1@20 m1@25 c0@15 c1@25");
    EXPECT_EQ(touches.activeTouches(), 0);
}

class TestApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { calls += 'B'; }
    void applicationWillEnterForeground() override { calls += 'F'; }
    std::string calls;
};

TEST_F(TouchInputTest, TheLifecycleTellsEachChangeOnceWithOneLogLine) {
    TestApp app;
    Lifecycle lifecycle("web", &touches);
    clearLogHistory();
    const bool changes[] = {false, true, true, false, false, true};
    std::string told;
    for (bool background : changes) {
        told += lifecycle.setBackground(background) ? "y" : "n";
    }
    EXPECT_EQ(told, "nynyny");
    EXPECT_EQ(app.calls, "BFB");
    EXPECT_TRUE(lifecycle.inBackground());
    const auto& log = logHistory();
    EXPECT_EQ(std::count(log.begin(), log.end(), "I/web: entering the background"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "I/web: back in the foreground"), 1);
}

TEST_F(TouchInputTest, BeforeTheApplicationIsThereNothingChangesAndTheNextWordIsTold) {
    Lifecycle lifecycle("web");
    EXPECT_FALSE(lifecycle.setBackground(true, "the device is held upright"));
    EXPECT_FALSE(lifecycle.inBackground());
    TestApp app;
    clearLogHistory();
    EXPECT_TRUE(lifecycle.setBackground(true, "the device is held upright"));
    EXPECT_EQ(app.calls, "B");
    EXPECT_EQ(logHistory(), std::vector<std::string>{
                                "I/web: entering the background (the device is held upright)"});
}

TEST_F(TouchInputTest, GoingToTheBackgroundCancelsTheTouchesAndRunsThePlatformsStepFirst) {
    TestApp app;
    Lifecycle lifecycle("web", &touches);
    std::string order;
    lifecycle.setBeforeBackground(
        [&] { order += "step(" + std::to_string(touches.activeTouches()) + ")"; });
    touches.mouseDown({10, 0});
    touches.fingerDown(1, {20, 0});
    lifecycle.setBackground(true);
    order += app.calls;
    EXPECT_EQ(order, "step(0)B");
    EXPECT_EQ(delivered(), "b0@10 b1@20 c0@10 c1@20");
    lifecycle.setBackground(false);
    EXPECT_EQ(order, "step(0)B") << "coming back runs no step";
}

} // namespace
