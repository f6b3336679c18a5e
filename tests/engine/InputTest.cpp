// Input: queued raw input delivered at the next frame in arrival order, scene-graph priority
// (front-most node first), claims, disabled listeners and dispatcher, listeners of nodes outside
// the running scene, design-unit touch locations and the back key.
#include "EngineTestSupport.h"

#include "engine/input/EventDispatcher.h"

using namespace engine;
using namespace enginetest;

class Input : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = runScene();
    }
    EventDispatcher& dispatcher() { return director().eventDispatcher(); }

    // A touch listener on `node` recording "<name>:<phase>" and claiming when `claims`.
    EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool claims = true) {
        auto l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this, name, claims](Touch* t, Event*) {
            heard.push_back(name + ":began");
            lastLocation = t->location();
            return claims;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { heard.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { heard.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) {
            heard.push_back(name + ":cancelled");
        };
        return static_cast<EventListenerTouchOneByOne*>(
            dispatcher().addEventListenerWithSceneGraphPriority(std::move(l), node));
    }
    void touch(TouchPhase p, int id = 0, Vec2 at = Vec2(10, 10)) {
        dispatcher().queueTouch(p, id, at);
    }
    Node* child(Node* parent, int z = 0) { return parent->addChild(Node::create(), z); }

    Scene* scene_ = nullptr;
    std::vector<std::string> heard;
    Vec2 lastLocation;
};

TEST_F(Input, QueuedInputIsDeliveredAtTheNextFrameInArrivalOrder) {
    listen(scene_, "s");
    touch(TouchPhase::Began);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    EXPECT_TRUE(heard.empty());
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"s:began", "s:moved", "s:moved", "s:ended"}));
}

TEST_F(Input, TheNodeDrawnInFrontIsServedFirstAndEveryClaimerIsServed) {
    Node* back = child(scene_, 0);
    Node* front = child(scene_, 5);
    Node* middle = child(scene_, 0); // added after `back` with the same z: drawn after it
    Node* overBack = child(back, 1);
    Node* underBack = child(back, -1); // negative z: drawn before its parent
    listen(scene_, "scene");
    listen(back, "back");
    listen(front, "front");
    listen(middle, "middle");
    listen(overBack, "overBack");
    listen(underBack, "underBack");
    touch(TouchPhase::Began);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"front:began", "middle:began", "overBack:began",
                                               "back:began", "underBack:began", "scene:began"}));
    front->setLocalZOrder(-1);
    heard.clear();
    touch(TouchPhase::Ended);
    step();
    EXPECT_EQ(heard.front(), "middle:ended") << "the new drawing order counts at once";
}

TEST_F(Input, OnlyListenersThatClaimedAtBeganGetTheRest) {
    listen(child(scene_), "yes", true);
    listen(child(scene_), "no", false);
    touch(TouchPhase::Began);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    touch(TouchPhase::Moved); // after the end: nobody
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"no:began", "yes:began", "yes:moved", "yes:ended"}));
}

TEST_F(Input, ClaimsAreKeptPerTouchId) {
    listen(scene_, "s");
    touch(TouchPhase::Began, 1);
    touch(TouchPhase::Moved, 2);
    touch(TouchPhase::Cancelled, 1);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"s:began", "s:cancelled"}));
}

TEST_F(Input, ADisabledListenerMissesAMoveAndGetsTheNextOne) {
    EventListenerTouchOneByOne* l = listen(scene_, "s");
    touch(TouchPhase::Began);
    step();
    l->setEnabled(false);
    touch(TouchPhase::Moved);
    step();
    l->setEnabled(true);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"s:began", "s:moved", "s:ended"}));
}

TEST_F(Input, AListenerDisabledAtBeganDoesNotClaim) {
    EventListenerTouchOneByOne* l = listen(scene_, "s");
    l->setEnabled(false);
    touch(TouchPhase::Began);
    step();
    l->setEnabled(true);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    step();
    EXPECT_TRUE(heard.empty());
}

TEST_F(Input, ADisabledDispatcherDeliversNothingOfAnyKind) {
    listen(scene_, "s");
    int keys = 0;
    auto k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](int, Event*) { ++keys; };
    dispatcher().addEventListenerWithSceneGraphPriority(std::move(k), scene_);
    dispatcher().setEnabled(false);
    touch(TouchPhase::Began);
    dispatcher().queueKeyReleased(kKeyBack);
    step();
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(keys, 0);
    dispatcher().setEnabled(true);
    dispatcher().queueKeyReleased(kKeyBack);
    step();
    EXPECT_EQ(keys, 1);
}

TEST_F(Input, ACallbackDisablingTheDispatcherStopsTheRestAtOnce) {
    Node* front = child(scene_, 1);
    listen(scene_, "back");
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        dispatcher().setEnabled(false);
        return true;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(std::move(l), front);
    touch(TouchPhase::Began);
    step();
    EXPECT_TRUE(heard.empty());
}

TEST_F(Input, ListenersOfNodesOutsideTheRunningSceneGetNothing) {
    auto loose = Node::create();
    listen(loose.get(), "loose");
    touch(TouchPhase::Began);
    step();
    EXPECT_TRUE(heard.empty());
    Node* added = scene_->addChild(std::move(loose));
    touch(TouchPhase::Began);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"loose:began"}));
    added->removeFromParent();
    touch(TouchPhase::Began);
    step();
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(Input, ACallbackMayRemoveNodesAndReplaceTheScene) {
    Node* front = child(scene_, 1);
    Node* back = child(scene_, 0);
    listen(back, "back");
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        front->removeFromParent();
        back->removeFromParent();
        director().replaceScene(Scene::create());
        return true;
    };
    dispatcher().addEventListenerWithSceneGraphPriority(std::move(l), front);
    touch(TouchPhase::Began);
    touch(TouchPhase::Moved);
    step();
    step();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(dispatcher().listeners().empty());
}

TEST_F(Input, RemovingAListenerStopsIt) {
    EventListenerTouchOneByOne* l = listen(scene_, "s");
    dispatcher().removeEventListener(l);
    touch(TouchPhase::Began);
    step();
    EXPECT_TRUE(heard.empty());
}

TEST_F(Input, TouchLocationIsInDesignUnits) {
    director().setView(std::make_unique<View>("t", Size(1280, 720)));
    listen(scene_, "s");
    touch(TouchPhase::Began, 0, Vec2(640, 180));
    step();
    EXPECT_NEAR(lastLocation.x, 512, 1e-3);
    EXPECT_NEAR(lastLocation.y, 576, 1e-3);
}

TEST_F(Input, KeyListenersGetTheBackKeyAsSix) {
    EXPECT_EQ(kKeyBack, 6);
    std::vector<int> codes;
    auto k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](int code, Event*) { codes.push_back(code); };
    dispatcher().addEventListenerWithSceneGraphPriority(std::move(k), scene_);
    dispatcher().queueKeyReleased(kKeyBack);
    dispatcher().queueKeyReleased(42);
    step();
    EXPECT_EQ(codes, (std::vector<int>{6, 42}));
}
