// Input: queued raw input delivered at the next frame in arrival order, scene-graph priority
// (front-most node first), claims, one touch at a time per single-touch listener, disabled
// listeners and dispatcher, listeners of nodes outside the running scene, design-unit touch
// locations and the back key.
#include "EngineTestSupport.h"

#include "engine/input/EventDispatcher.h"

#include <sstream>
#include <string>
#include <vector>

using namespace engine;
using namespace enginetest;

// Drives the director's event dispatcher with made-up touches and keys and checks which callbacks
// ran and in which order. SetUp() puts an empty scene on stage, a test hangs listeners on nodes of
// it, touch() queues events, and step() runs the frame that delivers them. Most callbacks append a
// word to `heard`, so one comparison covers both the set of calls and their order. An event that
// was queued but not followed by step() has no effect yet, so a check placed before step() looks
// at the state before delivery.
class Input : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = runScene();
    }
    EventDispatcher& dispatcher() { return director().eventDispatcher(); }

    // A touch listener on `node` recording "<name>:<phase>" and claiming when `claims`.
    EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool claims = true) {
        // `name` and `claims` are copied into the callbacks because those run in a later step(),
        // long after the arguments of this call are gone.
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
        // The listener is moved into the dispatcher, so `l` is spent here and the returned pointer
        // is what a test uses to disable or remove it. The cast down is sound because the object
        // was created as a one-by-one touch listener just above.
        return static_cast<EventListenerTouchOneByOne*>(
            dispatcher().addEventListenerWithSceneGraphPriority(std::move(l), node));
    }
    // Only queues. Touches of one test share id 0 unless it names another, which matters because
    // claims are tied to the id.
    void touch(TouchPhase p, int id = 0, Vec2 at = Vec2(10, 10)) {
        dispatcher().queueTouch(p, id, at);
    }
    // The parent owns the new node; the pointer is borrowed and is good only while the node lives.
    Node* child(Node* parent, int z = 0) { return parent->addChild(Node::create(), z); }

    // Borrowed from the director, so it must be fetched again after director().reset(), as the
    // table test does.
    Scene* scene_ = nullptr;
    // One list for all listeners made by listen(). It grows over several step() calls, so a test
    // that wants only the newest calls clears it first.
    std::vector<std::string> heard;
    // Written at a began only; a later move does not change it.
    Vec2 lastLocation;
};

TEST_F(Input, QueuedInputIsDeliveredAtTheNextFrameInArrivalOrder) {
    listen(scene_, "s");
    touch(TouchPhase::Began);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Moved);
    touch(TouchPhase::Ended);
    // Empty here shows that queueing does not call listeners by itself. The two moves below must
    // both arrive, so moves of one frame may not be merged into one.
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
    // Registered in an order unlike the expected one, so a dispatcher that served listeners as
    // they were added would fail.
    listen(scene_, "scene");
    listen(back, "back");
    listen(front, "front");
    listen(middle, "middle");
    listen(overBack, "overBack");
    listen(underBack, "underBack");
    touch(TouchPhase::Began);
    step();
    // Exactly the drawing order read backwards: scene, underBack, back, overBack, middle, front.
    // Each listener claims, yet the next is still offered the touch, so a claim does not swallow
    // it.
    EXPECT_EQ(heard, (std::vector<std::string>{"front:began", "middle:began", "overBack:began",
                                               "back:began", "underBack:began", "scene:began"}));
    // With z -1 the node is drawn even before the scene that holds it, so it drops from first to
    // behind `middle`. No listener is added or removed in between, so the order has to follow the
    // z change alone.
    front->setLocalZOrder(-1);
    heard.clear();
    touch(TouchPhase::Ended);
    step();
    EXPECT_EQ(heard.front(), "middle:ended") << "the new drawing order counts at once";
}

TEST_F(Input, OnlyListenersThatClaimedAtBeganGetTheRest) {
    listen(child(scene_), "yes", true);
    // Added second with the same z, so it is drawn in front and hears the began first, although
    // its refusal shuts it out of the rest.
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
    // Touch 2 never began, so its move finds no claim; the cancel of touch 1 still arrives because
    // that claim is untouched by it.
    touch(TouchPhase::Moved, 2);
    touch(TouchPhase::Cancelled, 1);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"s:began", "s:cancelled"}));
}

// One touch at a time: events written as "b0" (began of touch 0), "m1", "e0", "c1", with
// "|" for the end of a frame and, between frames, "off" / "on" for the listener and "OFF" /
// "ON" for the whole dispatcher. The listener claims every began it is offered.
TEST_F(Input, ASingleTouchListenerFollowsOneTouchFromItsBeganToItsEnd) {
    struct Case {
        const char* name;
        const char* events;
        const char* heard;
    };
    // Example, fourth row: b0 is claimed, b1 is not offered while touch 0 is held, e0 frees the
    // listener, m1 and e1 belong to a touch it never claimed, and b2 is the next new one, which
    // leaves "b0 e0 b2".
    const Case cases[] = {
        {"a second touch does not reach it", "b0 b1 m1 m0 e1 c1 e0 |", "b0 m0 e0"},
        {"after its touch ended, the next new one begins", "b0 e0 b1 m1 e1 |", "b0 e0 b1 m1 e1"},
        {"after a cancel too", "b1 c1 b2 e2 |", "b1 c1 b2 e2"},
        {"a touch that began meanwhile is not adopted", "b0 b1 e0 m1 e1 b2 |", "b0 e0 b2"},
        {"a touch that began while it was off is never adopted",
         "b0 | off | b1 e0 | on | m1 e1 b2 |", "b0 b2"},
        {"it keeps its own touch while off", "b0 | off | b1 m0 | on | m0 m1 e0 |", "b0 m0 e0"},
        {"an end while the dispatcher is off frees it", "b0 | OFF | e0 | ON | b1 |", "b0 b1"},
        {"a new began of its own id starts afresh", "b0 b0 m0 |", "b0 b0 m0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with a fresh director, so no held touch or listener of the previous row
        // leaks in. The old scene pointer is stale after this and is replaced at once.
        director().reset();
        scene_ = runScene();
        std::string heardNow;
        auto l = EventListenerTouchOneByOne::create();
        // The callbacks each hold a copy of `note`, but all copies write to the one `heardNow` of
        // this row.
        auto note = [&heardNow](char phase, Touch* t) {
            // The blank is put in front of every word but the first, so the result matches the
            // table text without trimming.
            heardNow +=
                (heardNow.empty() ? "" : " ") + std::string(1, phase) + std::to_string(t->id());
        };
        l->onTouchBegan = [note](Touch* t, Event*) {
            note('b', t);
            return true;
        };
        l->onTouchMoved = [note](Touch* t, Event*) { note('m', t); };
        l->onTouchEnded = [note](Touch* t, Event*) { note('e', t); };
        l->onTouchCancelled = [note](Touch* t, Event*) { note('c', t); };
        EventListener* listener =
            dispatcher().addEventListenerWithSceneGraphPriority(std::move(l), scene_);
        std::istringstream words(c.events);
        // Words are split at blanks, so "|" must stand alone in the table. A row has to end with
        // "|", or its last touches stay undelivered.
        for (std::string w; words >> w;) {
            if (w == "|") {
                step();
            } else if (w == "off" || w == "on") {
                // Switching acts at once while touches wait for the frame, which is why the rows
                // put "|" before "off": "b0 off |" would switch the listener off before b0 reached
                // it.
                listener->setEnabled(w == "on");
            } else if (w == "OFF" || w == "ON") {
                dispatcher().setEnabled(w == "ON");
            } else {
                // Any letter other than b, m and e counts as a cancel, so a typing error in a row
                // is not reported here.
                const TouchPhase phase = w[0] == 'b'   ? TouchPhase::Began
                                         : w[0] == 'm' ? TouchPhase::Moved
                                         : w[0] == 'e' ? TouchPhase::Ended
                                                       : TouchPhase::Cancelled;
                touch(phase, std::stoi(w.substr(1)));
            }
        }
        EXPECT_EQ(heardNow, c.heard);
    }
}

TEST_F(Input, EachListenerHoldsItsOwnTouch) {
    Node* front = child(scene_, 1);
    listen(scene_, "back");
    // The front one lets the first touch pass, so the back one holds touch 0 and the front one
    // touch 1.
    bool first = true;
    // Began 0: front is asked first and refuses, back claims. Began 1: front claims, and back is
    // not asked since it still holds 0. The moves are queued 1 before 0, so "back:moved" coming
    // last shows that it got its own touch.
    auto l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        heard.push_back("front:began" + std::to_string(t->id()));
        // The answer is taken before the flag is cleared, so only the first began is refused.
        const bool claims = !first;
        first = false;
        return claims;
    };
    l->onTouchMoved = [&](Touch* t, Event*) {
        heard.push_back("front:moved" + std::to_string(t->id()));
    };
    dispatcher().addEventListenerWithSceneGraphPriority(std::move(l), front);
    touch(TouchPhase::Began, 0);
    touch(TouchPhase::Began, 1);
    touch(TouchPhase::Moved, 1);
    touch(TouchPhase::Moved, 0);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"front:began0", "back:began", "front:began1",
                                               "front:moved1", "back:moved"}));
}

TEST_F(Input, ADisabledListenerMissesAMoveAndGetsTheNextOne) {
    EventListenerTouchOneByOne* l = listen(scene_, "s");
    touch(TouchPhase::Began);
    step();
    // The claim outlives the pause: the move made meanwhile is lost and not kept for later, but
    // the next move and the end arrive without a new began. Hence one "s:moved", not two.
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
    // Switching it on again is not enough to hear the move and the end, because the claim is made
    // at began and that was missed.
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
    // The count ends at 1, not 2: the key queued while the dispatcher was off was dropped at its
    // frame rather than saved up until now.
    dispatcher().queueKeyReleased(kKeyBack);
    step();
    EXPECT_EQ(keys, 1);
}

TEST_F(Input, FingersDownAndTouchesBegunCountEveryTouchHeardOrNot) {
    EventListenerTouchOneByOne* l = listen(scene_, "s");
    // fingersDown() goes up and down with the touches, touchesBegun() only grows. The pairs run
    // 0/0, 1/1, 2/2, 1/2, 0/2.
    const auto counted = [&](int fingers, std::uint64_t begun) {
        return dispatcher().fingersDown() == fingers && dispatcher().touchesBegun() == begun;
    };
    touch(TouchPhase::Began, 0);
    EXPECT_TRUE(counted(0, 0)) << "queued, not yet delivered";
    step();
    EXPECT_TRUE(counted(1, 1));
    l->setEnabled(false);
    touch(TouchPhase::Began, 1);
    touch(TouchPhase::Moved, 0);
    step();
    EXPECT_TRUE(counted(2, 2)) << "a second finger, with the listener off";
    dispatcher().setEnabled(false);
    touch(TouchPhase::Ended, 0);
    step();
    EXPECT_TRUE(counted(1, 2)) << "an up with the dispatcher off";
    touch(TouchPhase::Cancelled, 1);
    // Finger 5 has no began, so its up must not be subtracted; otherwise the count would fall
    // below zero.
    touch(TouchPhase::Ended, 5);
    step();
    EXPECT_TRUE(counted(0, 2)) << "a cancel, and an up of a finger never down";
    EXPECT_EQ(heard, std::vector<std::string>{"s:began"});
}

TEST_F(Input, ACallbackDisablingTheDispatcherStopsTheRestAtOnce) {
    Node* front = child(scene_, 1);
    listen(scene_, "back");
    auto l = EventListenerTouchOneByOne::create();
    // The front listener is served first and switches the dispatcher off in the middle of one
    // event, so the back one misses a began that was already being handed round.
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
    // The listener is tied to the node, not to a scene, so it may be registered early; it starts
    // to work once the node is added below.
    listen(loose.get(), "loose");
    touch(TouchPhase::Began);
    step();
    EXPECT_TRUE(heard.empty());
    // Moving the owning pointer does not move the node itself, so the listener's node stays the
    // same one.
    Node* added = scene_->addChild(std::move(loose));
    touch(TouchPhase::Began);
    step();
    EXPECT_EQ(heard, (std::vector<std::string>{"loose:began"}));
    // The listener still holds touch 0, which never ended, but leaving the scene cuts it off: the
    // count stays at 1.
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
    // The callback takes away its own node, the node still waiting for the same began, and the
    // whole scene while the dispatcher is going through its listeners. Neither the rest of this
    // began nor the queued move may reach a removed node.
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
    // A second frame gives anything left over from the removed nodes or the old scene the chance
    // to show before the checks.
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
    // The point is half way across and a quarter of the way down. That gives x 512, half of 1024,
    // and y 576, three quarters of 768, because design units count y upwards.
    touch(TouchPhase::Began, 0, Vec2(640, 180));
    step();
    EXPECT_NEAR(lastLocation.x, 512, 1e-3);
    EXPECT_NEAR(lastLocation.y, 576, 1e-3);
}

TEST_F(Input, KeyListenersGetTheBackKeyAsSix) {
    // Pins the number itself, as a listener receives a plain int and may compare it with 6.
    EXPECT_EQ(kKeyBack, 6);
    std::vector<int> codes;
    auto k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](int code, Event*) { codes.push_back(code); };
    dispatcher().addEventListenerWithSceneGraphPriority(std::move(k), scene_);
    dispatcher().queueKeyReleased(kKeyBack);
    // A second, ordinary key shows that codes are passed on unchanged and in the order queued.
    dispatcher().queueKeyReleased(42);
    step();
    EXPECT_EQ(codes, (std::vector<int>{6, 42}));
}
