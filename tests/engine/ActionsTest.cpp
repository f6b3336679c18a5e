// Actions: the interpolation of every action at sample times, start values taken at start,
// composition (sequence, spawn, repeat), the elastic curve, the By actions adding up, and the
// manager's rules: start at the next step (also from any callback of a frame), counting, stopping
// without callbacks, global start order, callbacks that start, stop, remove or replace, and
// actions of nodes outside the running scene waiting.
#include "EngineTestSupport.h"

#include "engine/actions/Actions.h"
#include "engine/input/EventDispatcher.h"
#include "engine/nodes/Sprite.h"

#include <cmath>
#include <functional>
#include <numbers>

using namespace engine;
using namespace enginetest;

// Each test gets its own fixture object, so the scene is made afresh per test, but all cases of a
// table inside one test share it. Nodes of earlier cases stay in that scene and go on being
// stepped beside the later ones.
class Actions : public EngineTest {
protected:
    // Adds a fresh node to the running scene and starts that scene on the first call. The scene
    // takes ownership, so the returned pointer is only borrowed.
    Node* node() {
        if (!scene_) {
            scene_ = runScene();
        }
        return scene_->addChild(Node::create());
    }
    // Null until the first call of node(). A test that uses it directly has to call node() before
    // or start the scene itself.
    Scene* scene_ = nullptr;
};

namespace {

using Make = std::function<std::unique_ptr<Action>()>;

// One expected state of the node. The frame counts from runAction, not from the sample before, so
// the samples of a case must be in ascending order.
struct Sample {
    int frame; // after this many 1/60 s frames
    Vec2 pos;
    float scaleX, scaleY, rotation;
    int opacity;
};

} // namespace

TEST_F(Actions, IntervalActionsInterpolateFromTheirStartValues) {
    // The action comes from a factory because runAction takes ownership of what it is given, and
    // nothing can be moved out of a const table.
    struct Case {
        const char* what;
        Make make;
        std::vector<Sample> samples;
    };
    // Every node starts at (10, 20), scale 1, rotation 30, opacity 200.
    const Case cases[] = {
        {"MoveTo",
         [] { return MoveTo::create(1.0f, Vec2(70, -40)); },
         {{30, {40, -10}, 1, 1, 30, 200},
          {60, {70, -40}, 1, 1, 30, 200},
          {90, {70, -40}, 1, 1, 30, 200}}},
        {"MoveBy",
         [] { return MoveBy::create(0.5f, Vec2(60, 30)); },
         {{15, {40, 35}, 1, 1, 30, 200}, {30, {70, 50}, 1, 1, 30, 200}}},
        {"ScaleTo",
         [] { return ScaleTo::create(1.0f, 3.0f); },
         {{30, {10, 20}, 2, 2, 30, 200}, {60, {10, 20}, 3, 3, 30, 200}}},
        {"ScaleTo xy",
         [] { return ScaleTo::create(1.0f, 0.0f, 2.0f); },
         {{30, {10, 20}, 0.5f, 1.5f, 30, 200}, {60, {10, 20}, 0, 2, 30, 200}}},
        {"RotateBy",
         [] { return RotateBy::create(1.0f, 360.0f); },
         {{15, {10, 20}, 1, 1, 120, 200}, {60, {10, 20}, 1, 1, 390, 200}}},
        {"FadeTo",
         [] { return FadeTo::create(1.0f, 100); },
         {{30, {10, 20}, 1, 1, 30, 150}, {60, {10, 20}, 1, 1, 30, 100}}},
        {"FadeIn",
         [] { return FadeIn::create(1.0f); },
         {{30, {10, 20}, 1, 1, 30, 227}, {60, {10, 20}, 1, 1, 30, 255}}},
        {"FadeOut truncates",
         [] { return FadeOut::create(1.0f); },
         {{20, {10, 20}, 1, 1, 30, 133},
          {30, {10, 20}, 1, 1, 30, 100},
          {60, {10, 20}, 1, 1, 30, 0}}},
        {"DelayTime", [] { return DelayTime::create(0.5f); }, {{30, {10, 20}, 1, 1, 30, 200}}},
        {"MoveTo 0 s",
         [] { return MoveTo::create(0.0f, Vec2(5, 5)); },
         {{1, {5, 5}, 1, 1, 30, 200}}},
        {"FadeTo 0 s", [] { return FadeTo::create(0.0f, 7); }, {{1, {10, 20}, 1, 1, 30, 7}}},
        {"Place", [] { return Place::create(Vec2(-3, 4)); }, {{1, {-3, 4}, 1, 1, 30, 200}}},
    };
    for (const Case& c : cases) {
        Node* n = node();
        n->setPosition(10, 20);
        n->setRotation(30);
        n->setOpacity(200);
        n->runAction(c.make());
        int done = 0;
        for (const Sample& s : c.samples) {
            // Steps only the difference to the sample before. For MoveTo, 30 frames are 0.5 s of 1
            // s, so x is 10 + 60 / 2 = 40 and y is 20 - 60 / 2 = -10; the sample at 90 checks that
            // the node stays at the target after the end.
            step(s.frame - done);
            done = s.frame;
            EXPECT_NEAR(n->position().x, s.pos.x, 1e-3) << c.what << " @" << s.frame;
            EXPECT_NEAR(n->position().y, s.pos.y, 1e-3) << c.what << " @" << s.frame;
            EXPECT_NEAR(n->scaleX(), s.scaleX, 1e-5) << c.what << " @" << s.frame;
            EXPECT_NEAR(n->scaleY(), s.scaleY, 1e-5) << c.what << " @" << s.frame;
            // Rotation is not wrapped: RotateBy 360 from 30 passes 120 after a quarter of the time
            // and ends at 390, not at 30.
            EXPECT_NEAR(n->rotation(), s.rotation, 1e-3) << c.what << " @" << s.frame;
            // Opacity is a whole number and the fraction is dropped, not rounded. FadeIn from 200
            // to 255 is at 227.5 halfway and shows 227; FadeOut from 200 is at 133.3 after 20
            // frames and shows 133.
            EXPECT_EQ(n->opacity(), s.opacity) << c.what << " @" << s.frame;
        }
        // The last sample of each case lies at or after the end of its action, so the manager must
        // have dropped it by now. Actions of zero length are gone after a single step.
        EXPECT_EQ(n->numberOfRunningActions(), 0) << c.what;
    }
}

TEST_F(Actions, StartValuesAreTakenWhenTheActionStartsNotWhenItIsMade) {
    Node* n = node();
    n->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    n->setPosition(50, 0); // moved after runAction, before the first step
    // Half of the way from 50 to 100 is 75. A start value taken when the action was made would
    // give 50 here.
    step(30);
    EXPECT_NEAR(n->position().x, 75.0f, 1e-3);

    Node* m = node();
    m->setPosition(0, 0);
    m->runAction(Sequence::create(DelayTime::create(0.5f), MoveBy::create(0.5f, Vec2(10, 0))));
    // A quarter of a second, so the sequence is still inside its delay when the node is moved.
    step(15);
    m->setPosition(100, 0); // the move starts later, from here
    // The 45 frames are the remaining 0.25 s of the delay and the whole 0.5 s of the move, which
    // adds 10 to the 100 it finds at its own start.
    step(45);
    EXPECT_NEAR(m->position().x, 110.0f, 1e-3);
}

TEST_F(Actions, JumpToFollowsArcsOfTheGivenHeight) {
    // JumpTo(1 s, (120, 0), height 50, 2 jumps) from (0, 0): f = frac(2 t), y = 200 f (1 - f).
    struct Case {
        // Frame 15 is t = 0.25, so f = 0.5 and y = 200 * 0.25 = 50, the top of the first arc.
        // Frame 8 gives f = 16 / 60, a point on the rising side, which a wrong curve through the
        // right peaks would miss.
        int frame;
        float x, y;
    };
    const Case cases[] = {{0, 0, 0},    {15, 30, 50}, {30, 60, 0},
                          {45, 90, 50}, {60, 120, 0}, {8, 16, 200 * (16.0f / 60) * (44.0f / 60)}};
    for (const Case& c : cases) {
        Node* n = node();
        n->runAction(JumpTo::create(1.0f, Vec2(120, 0), 50.0f, 2));
        // For the case of frame 0 nothing is stepped, so the node must still be where it was
        // created.
        step(c.frame);
        EXPECT_NEAR(n->position().x, c.x, 1e-3) << "frame " << c.frame;
        EXPECT_NEAR(n->position().y, c.y, 1e-2) << "frame " << c.frame;
    }
    Node* up = node();
    up->setPosition(0, 100);
    // The target is absolute and the arc is added to the straight path: halfway from 100 to 200 is
    // 150, and the single jump is at its full height of 10 there.
    up->runAction(JumpTo::create(1.0f, Vec2(0, 200), 10.0f, 1));
    step(30);
    EXPECT_NEAR(up->position().y, 150.0f + 10.0f, 1e-3);
}

TEST_F(Actions, RotateToTakesTheShortWayRound) {
    struct Case {
        // The diff is the signed turn the action should make. From 350 to 10 it is +20 through
        // 360, not -340; a half turn, 0 to 180, goes the positive way; 720 to 0 is the same
        // direction already, so nothing is unwound.
        float start, target, diff;
    };
    const Case cases[] = {{0, 90, 90},    {0, 270, -90},    {350, 10, 20},
                          {10, 350, -20}, {-170, 170, -20}, {720, 0, 0},
                          {0, 180, 180},  {45, -45, -90},   {-30, 300, -30}};
    for (const Case& c : cases) {
        Node* n = node();
        n->setRotation(c.start);
        n->runAction(RotateTo::create(1.0f, c.target));
        step(30);
        // The halfway check is what tells the short way from the long one, as both would end in
        // the same direction.
        EXPECT_NEAR(n->rotation(), c.start + c.diff / 2, 1e-3) << c.start << " -> " << c.target;
        step(30);
        EXPECT_NEAR(n->rotation(), c.start + c.diff, 1e-3) << c.start << " -> " << c.target;
        // std::fmod keeps the sign of its first argument, so 360 is added and the remainder taken
        // again to land in 0 to 360. The turn from 10 to 350 ends at -10, which becomes 350 and
        // matches the target.
        const float shown = std::fmod(std::fmod(n->rotation(), 360.0f) + 360.0f, 360.0f);
        const float wanted = std::fmod(std::fmod(c.target, 360.0f) + 360.0f, 360.0f);
        EXPECT_NEAR(shown, wanted, 1e-3);
    }
}

TEST_F(Actions, ElasticCurveAtSamplePoints) {
    // The reference curve, computed in double so that its own rounding stays far below the
    // tolerance of 1e-5.
    auto formula = [](double t, double p) {
        return std::pow(2.0, -10 * t) * std::sin((t - p / 4) * 2 * std::numbers::pi / p) + 1;
    };
    for (float period : {0.3f, 0.45f, 1.0f}) {
        EXPECT_EQ(EaseElasticOut::curve(0.0f, period), 0.0f);
        // The end has to be exact, which the bare formula is not: for period 0.3 it gives 1 +
        // 2^-10 * 0.5, about 1.0005, at t = 1. Without a special case for the end, an eased action
        // would stop slightly off its target.
        EXPECT_EQ(EaseElasticOut::curve(1.0f, period), 1.0f);
        for (float t : {0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.75f, 0.99f}) {
            EXPECT_NEAR(EaseElasticOut::curve(t, period), formula(t, period), 1e-5)
                << "t " << t << " period " << period;
        }
    }
    // Known values for the default period: the overshoot above 1 early on.
    EXPECT_NEAR(EaseElasticOut::curve(0.1f, 0.3f), 1.25, 1e-4);
    // At t = 0.25 the factor 2^-2.5 is 0.1767767 and the sine of 210 degrees is -0.5, so the curve
    // has swung back below 1.
    EXPECT_NEAR(EaseElasticOut::curve(0.25f, 0.3f), 1.0 - 0.1767767 * 0.5, 1e-4);
}

TEST_F(Actions, ElasticEaseDrivesTheInnerActionAndLandsExactly) {
    Node* n = node();
    n->setScale(0.0f);
    n->runAction(EaseElasticOut::create(ScaleTo::create(1.0f, 1.0f), 0.3f));
    // Six frames are t = 0.1, where the curve is 1.25. The inner ScaleTo must accept a progress
    // above 1 and go past its target; clamping it would lose the overshoot.
    step(6);
    EXPECT_NEAR(n->scaleX(), 1.25f, 1e-3);
    step(54);
    // Compared for equality on purpose: the curve yields exactly 1 at the end, and the inner
    // action must then set exactly its target.
    EXPECT_EQ(n->scaleX(), 1.0f);
    EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(Actions, SineInOutAndEaseInFollowTheirCurvesAndLandExactly) {
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
        EXPECT_NEAR(EaseSineInOut::curve(t), (1.0 - std::cos(std::numbers::pi * t)) / 2, 1e-6);
        EXPECT_NEAR(EaseIn::curve(t, 3.0f), std::pow(t, 3.0), 1e-6);
    }
    Node* a = node();
    a->runAction(EaseSineInOut::create(MoveTo::create(1.0f, {100, 0})));
    Node* b = node();
    b->runAction(EaseIn::create(MoveTo::create(1.0f, {100, 0}), 2.0f));
    // A quarter of the time: the sine curve gives (1 - cos 45°) / 2, so x is about 14.64, and the
    // squared ease-in gives 0.0625, so x is 6.25.
    step(15);
    EXPECT_NEAR(a->position().x, 100 * (1 - std::cos(std::numbers::pi / 4)) / 2, 0.01f);
    EXPECT_NEAR(b->position().x, 100 * 0.25f * 0.25f, 0.01f);
    step(45);
    EXPECT_EQ(a->position(), Vec2(100, 0));
    EXPECT_EQ(b->position(), Vec2(100, 0));
    EXPECT_EQ(a->numberOfRunningActions() + b->numberOfRunningActions(), 0);
}

TEST_F(Actions, AnimateShowsFrameKDuringItsSlotAndKeepsTheLast) {
    // Three different sizes, so that the content size at the end also tells which picture the
    // sprite took over.
    writePng("f0.png", 10, 10);
    writePng("f1.png", 20, 20);
    writePng("f2.png", 30, 30);
    if (!scene_) {
        scene_ = runScene();
    }
    Sprite* s = scene_->addChild(Sprite::create("f0.png"));
    // Starts from the last picture, so that seeing f0 after one step proves that the action set
    // it.
    s->setTexture("f2.png");
    s->runAction(Animate::create({"f0.png", "f1.png", "f2.png"}, 0.1f));
    struct Case {
        int frames;
        const char* shown;
    };
    // Each picture lasts 0.1 s, which is 6 steps, so the samples sit on both sides of the changes:
    // step 6 already shows f1 and step 12 f2. The animation ends at step 18 and f2 must still be
    // there at 60.
    const Case cases[] = {{1, "f0.png"},  {4, "f0.png"},  {6, "f1.png"}, {11, "f1.png"},
                          {12, "f2.png"}, {18, "f2.png"}, {60, "f2.png"}};
    int done = 0;
    for (const Case& c : cases) {
        step(c.frames - done);
        done = c.frames;
        EXPECT_EQ(s->texture(), c.shown) << "after " << c.frames << " frames";
    }
    EXPECT_EQ(s->contentSize(), Size(30, 30));
    EXPECT_EQ(s->numberOfRunningActions(), 0);
}

TEST_F(Actions, SequenceRunsAnInstantPartInTheSameStepAsTheEndBeforeIt) {
    Node* n = node();
    // Captured by reference below, so the callback reads the number of the step that is running.
    int frame = 0;
    int calledAt = -1;
    float xAtCall = -1;
    n->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(30, 0)), CallFunc::create([&] {
                                      calledAt = frame;
                                      xAtCall = n->position().x;
                                  }),
                                  Hide::create()));
    // The loop ends with the step in which the callback ran, and the bound of 40 ends it if the
    // callback never comes. Hide gets no further step, so the check for visibility below also
    // proves that it ran in that same step.
    for (frame = 1; frame <= 40 && calledAt < 0; ++frame) {
        step();
    }
    EXPECT_EQ(calledAt, 30);
    EXPECT_NEAR(xAtCall, 30.0f, 1e-4);
    EXPECT_FALSE(n->isVisible());
    EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(Actions, SequenceCarriesLeftoverTimeIntoTheNextPart) {
    Node* n = node();
    n->runAction(Sequence::create(DelayTime::create(0.05f), MoveBy::create(0.1f, Vec2(100, 0)),
                                  MoveBy::create(0.1f, Vec2(0, 100))));
    // One long step of 0.1 s: the delay uses 0.05 and the first move gets the other 0.05, half of
    // its length, hence x = 50.
    step(1, 0.1f);
    EXPECT_NEAR(n->position().x, 50.0f, 1e-3);
    // The first move uses 0.05 s to finish and the second gets the rest, so one step advances two
    // parts.
    step(1, 0.1f);
    EXPECT_NEAR(n->position().x, 100.0f, 1e-3);
    EXPECT_NEAR(n->position().y, 50.0f, 1e-3);
}

TEST_F(Actions, SpawnRunsPartsTogetherAndLastsAsLongAsTheLongest) {
    Node* n = node();
    auto spawn =
        Spawn::create(MoveBy::create(0.5f, Vec2(10, 0)), FadeTo::create(1.0f, 55), Show::create());
    // Read before runAction, since the action is moved away there.
    EXPECT_FLOAT_EQ(spawn->duration(), 1.0f);
    // Hidden first, so that the Show among the parts has something to change.
    n->setVisible(false);
    n->runAction(std::move(spawn));
    step();
    EXPECT_TRUE(n->isVisible());
    step(29);
    EXPECT_NEAR(n->position().x, 10.0f, 1e-4);
    // The move ended with this step but the fade has half a second left, and the whole spawn
    // counts as one action until its longest part is over.
    EXPECT_EQ(n->numberOfRunningActions(), 1);
    step(30);
    EXPECT_EQ(n->opacity(), 55);
    EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(Actions, RepeatRunsNTimesWithFreshStartValuesAndRepeatForeverNeverEnds) {
    Node* n = node();
    int calls = 0;
    auto body =
        Sequence::create(MoveBy::create(0.1f, Vec2(10, 0)), CallFunc::create([&] { ++calls; }));
    auto rep = Repeat::create(std::move(body), 3);
    EXPECT_NEAR(rep->duration(), 0.3f, 1e-6);
    n->runAction(std::move(rep));
    // Three rounds of 0.1 s are 18 frames. Each round moves 10 from wherever the node is, so x
    // ends at 30; start values kept from the first round would leave it at 10.
    step(18);
    EXPECT_EQ(calls, 3);
    EXPECT_NEAR(n->position().x, 30.0f, 1e-3);
    EXPECT_EQ(n->numberOfRunningActions(), 0);

    Node* m = node();
    int beats = 0;
    m->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(0.25f), CallFunc::create([&] { ++beats; }))));
    // Ten seconds divided by 0.25 s are 40 beats, one every 15 steps. A loop that lost one step
    // per round would need 16 and reach only 37.
    step(600);
    EXPECT_EQ(beats, 40) << "no drift over ten seconds";
    EXPECT_EQ(m->numberOfRunningActions(), 1);
    m->stopAllActions();
    EXPECT_EQ(m->numberOfRunningActions(), 0);
    step(60);
    EXPECT_EQ(beats, 40);
}

TEST_F(Actions, RepeatForeverOfAnInstantRunsOnceAFrame) {
    Node* n = node();
    int calls = 0;
    n->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    // A body without duration uses up no time, so a loop driven by leftover time alone would never
    // leave the step. The rule is one round per step.
    step(5);
    EXPECT_EQ(calls, 5);
}

TEST_F(Actions, RunActionStartsAtTheNextStepAndCountsAtOnce) {
    Node* n = node();
    n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    auto seq = Sequence::create(DelayTime::create(0.1f), DelayTime::create(0.1f));
    n->runAction(std::move(seq));
    // Actions count from the call of runAction, although neither has started yet.
    EXPECT_EQ(n->numberOfRunningActions(), 2) << "a sequence counts as one";
    EXPECT_EQ(n->position().x, 0.0f);
    step();
    EXPECT_NEAR(n->position().x, 1.0f, 1e-4) << "the first step counts its dt";
}

TEST_F(Actions, StopAllActionsDropsThemWithoutCallbacks) {
    Node* n = node();
    int called = 0;
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] { ++called; })));
    n->runAction(CallFunc::create([&] { ++called; }));
    n->stopAllActions();
    // Long enough for both callbacks to have come if either action were still held.
    step(30);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(Actions, StopActionStopsOnlyThatOne) {
    Node* n = node();
    // runAction gives back a plain pointer to the action it now owns, which serves as the handle
    // for stopAction.
    Action* a = n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    n->runAction(RotateBy::create(1.0f, 60.0f));
    step(30);
    n->stopAction(a);
    EXPECT_EQ(n->numberOfRunningActions(), 1);
    step(30);
    // The move stays where it was stopped, at half of 60, while the rotation runs on to its full
    // 60.
    EXPECT_NEAR(n->position().x, 30.0f, 1e-3);
    EXPECT_NEAR(n->rotation(), 60.0f, 1e-3);
}

TEST_F(Actions, ActionsEndingInOneFrameFinishInStartOrder) {
    std::vector<std::string> order;
    Node* a = node();
    Node* b = node();
    // The name is captured by value because the callback runs long after this lambda has returned.
    auto finish = [&](const char* who, float d) {
        return Sequence::create(DelayTime::create(d),
                                CallFunc::create([&order, who] { order.push_back(who); }));
    };
    b->runAction(finish("b first", 0.5f));
    a->runAction(finish("a second", 0.5f));
    // 0.49 s are 29.4 frames, so this one also ends in step 30. It ends earlier by the clock but
    // was started last, and start order decides, across nodes as well.
    b->runAction(finish("b third", 0.49f)); // ends in the same frame
    step(30);
    EXPECT_EQ(order, (std::vector<std::string>{"b first", "a second", "b third"}));
}

TEST_F(Actions, AnActionStartedInAnyCallbackOfTheFrameStartsWithTheNextFrame) {
    // Each way of getting called during a frame arranges for `start` to run in the first frame.
    using Start = std::function<void()>;
    struct Case {
        const char* callback;
        std::function<void(Node*, Start)> arrange;
    };
    const Case cases[] = {
        {"an action's callback",
         [](Node* n, Start start) { n->runAction(CallFunc::create(std::move(start))); }},
        {"a timer", [](Node* n, Start start) { n->scheduleOnce("t", 0.0f, std::move(start)); }},
        {"a frame update",
         [](Node* n, Start start) {
             Director::instance().scheduler().scheduleUpdate(n, [n, start](float) {
                 Director::instance().scheduler().unscheduleUpdate(n);
                 start();
             });
         }},
        {"a posted task", [](Node*, Start start) { Director::instance().post(std::move(start)); }},
        {"a touch handler",
         [](Node* n, Start start) {
             auto l = EventListenerTouchOneByOne::create();
             // The handler must return a bool, so the comma expression runs start first and then
             // yields true.
             l->onTouchBegan = [start](Touch*, Event*) { return start(), true; };
             Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(
                 std::move(l), n);
             // The touch is only queued here and reaches the listener during the step below.
             Director::instance().eventDispatcher().queueTouch(TouchPhase::Began, 0, Vec2());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        Node* n = node();
        bool started = false;
        c.arrange(n, [n, &started] {
            n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
            started = true;
        });
        step();
        // Stops the test if the callback was never reached, since the checks below would then say
        // nothing about the start rule.
        ASSERT_TRUE(started);
        EXPECT_EQ(n->numberOfRunningActions(), 1);
        EXPECT_EQ(n->position().x, 0.0f) << "not stepped in the frame that started it";
        step();
        EXPECT_NEAR(n->position().x, 1.0f, 1e-4) << "one full step in the next frame";
        // Takes the node and its unfinished move out of the scene before the next case.
        n->removeFromParent();
    }
}

TEST_F(Actions, ByActionsAreRelativeSoSeveralOnOneNodeAddUp) {
    Node* spun = node();
    spun->runAction(RepeatForever::create(RotateBy::create(1.0f, 60.0f)));
    spun->runAction(RepeatForever::create(RotateBy::create(1.0f, 60.0f)));
    // 1.5 s at twice 60 degrees per second are 180, with the start of a second round of both loops
    // in between.
    step(90);
    EXPECT_NEAR(spun->rotation(), 180.0f, 1e-2) << "two endless turns turn twice as fast";

    Node* moved = node();
    moved->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    moved->runAction(MoveBy::create(0.5f, Vec2(0, 30)));
    step(30);
    EXPECT_NEAR(moved->position().x, 30.0f, 1e-3);
    EXPECT_NEAR(moved->position().y, 30.0f, 1e-3);
    // Each step adds only its own share, so the shift survives: x goes from 30 to 130 and the
    // remaining half of the move brings it to 160. A move that wrote absolute positions would pull
    // the node back to 60.
    moved->setPosition(moved->position() + Vec2(100, 0)); // shifts the rest of the path
    step(30);
    EXPECT_NEAR(moved->position().x, 160.0f, 1e-3);
    EXPECT_NEAR(moved->position().y, 30.0f, 1e-3);
}

TEST_F(Actions, ACallbackMayStopOtherActionsAndRemoveOtherNodes) {
    Node* a = node();
    Node* b = node();
    Node* c = node();
    int later = 0;
    // Started first, so it runs before the actions of b and c in the same step and has to keep
    // both from running although they are due.
    a->runAction(CallFunc::create([&] {
        b->removeFromParent();
        c->stopAllActions();
    }));
    b->runAction(CallFunc::create([&] { ++later; }));
    c->runAction(CallFunc::create([&] { ++later; }));
    // The second step would show a callback that was merely put off.
    step(2);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(scene_->children().size(), 2u);
}

TEST_F(Actions, ACallbackMayStopItsOwnSequence) {
    Node* n = node();
    int after = 0;
    // The callback stops the very loop and sequence it is called from, so both must cope with
    // being stopped in the middle of a step and must not go on to the next part.
    n->runAction(RepeatForever::create(Sequence::create(
        CallFunc::create([n] { n->stopAllActions(); }), CallFunc::create([&] { ++after; }))));
    step(3);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(n->numberOfRunningActions(), 0);
}

TEST_F(Actions, ACallbackMayReplaceTheScene) {
    Node* n = node();
    // Read after node(), which is what sets scene_. Later it is only compared, never followed.
    Scene* old = scene_;
    auto next = Scene::create();
    // Taken before the callback moves the scene out of `next`, which is empty afterwards.
    Scene* nextRaw = next.get();
    int after = 0;
    Node* other = node();
    n->runAction(CallFunc::create([&] { director().replaceScene(std::move(next)); }));
    other->runAction(CallFunc::create([&] { ++after; }));
    step();
    EXPECT_EQ(director().runningScene(), nextRaw);
    EXPECT_NE(director().runningScene(), old);
    EXPECT_EQ(after, 0) << "actions of the scene that left do not run";
    // One more step, now with the new scene running, after the change made in the middle of a
    // frame.
    step();
}

TEST_F(Actions, ActionsOfNodesOutsideTheRunningSceneWait) {
    // Called only to get a scene running; the node itself is not used.
    node();
    auto loose = Node::create();
    loose->setPosition(5, 0);
    loose->runAction(MoveBy::create(0.5f, Vec2(10, 0)));
    // Twice the length of the move, so an action that ran outside the scene would be finished by
    // now.
    step(60);
    EXPECT_EQ(loose->position().x, 5.0f);
    EXPECT_EQ(loose->numberOfRunningActions(), 1);
    loose->setPosition(100, 0);
    // Ownership passes to the scene and `loose` is empty from here on, so the checks go through
    // the returned pointer.
    Node* added = scene_->addChild(std::move(loose));
    step(30);
    EXPECT_NEAR(added->position().x, 110.0f, 1e-3) << "started when it joined, from there";
}
