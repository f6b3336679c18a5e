// The frame every level carries, as the player meets it in each of the six levels: layout, the
// input delay, the touch log, the top buttons and the adverts on the way out, the back key, the
// touch hold, the end-of-level celebration and the next-button chain from level 1 to level 6.
#include "GameFixture.h"

#include "engine/actions/Actions.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/cabin/InteriorCleaning.h"
#include "levels/cabin/Kitchen.h"
#include "levels/cockpit/Driver.h"
#include "levels/exterior/Exterior.h"
#include "levels/hidden/HiddenEx.h"
#include "levels/meal/Eating.h"
#include "menus/LevelScreen.h"

#include <cstdio>

namespace gametest {
namespace {

using engine::Vec2;

// A level whose completion the test decides; the frame's completion step (LevelComplete) then
// runs as it does in play.
template <class L> class Finishable : public L {
public:
    // Sets the flag before the call, because LevelComplete asks isComplete first and does nothing
    // while the answer is no. The call goes through `this->` since the base class depends on L and
    // its members are not looked up otherwise.
    void finish() {
        done_ = true;
        this->LevelComplete();
    }

protected:
    bool isComplete() const override { return done_; }

private:
    bool done_ = false;
};

using Complete = void (*)(engine::Node* level);
// Hides the level's type behind a plain function pointer, so rows for six different classes fit in
// one table. The level must have been made as Finishable<L>: one made by the level's own
// createScene fails the cast. The ASSERT returns from this helper only, and the calling test runs
// on.
template <class L> void finish(engine::Node* level) {
    auto* l = dynamic_cast<Finishable<L>*>(level);
    ASSERT_NE(l, nullptr) << "not a finishable level";
    l->finish();
}

// One level and what the frame should do there. The scene and `complete` of a row must name the
// same class, or the cast in finish fails.
struct LevelCase {
    const char* name;
    SceneFactory scene; // a finishable copy of the level

    // Levels that leave the number alone keep the 0 they were created with.
    int whichLevelAfter; // created with whichLevel 0
    const char* background;
    // The number in the first "pos[n]" line a fresh level logs; the next touch end logs n + 1.
    int firstLogIndex;
    bool adverts;
    const char* next; // "" for none
    Complete complete;
};

// The rows stand in playing order, and each `next` is the name of the row below, with "" ending
// the chain. NextButtonsLeadFromLevelOneToLevelSix walks them in this order, and AVisitLeavesOnce
// takes row 0 and expects Kitchen after it, so moving a row breaks both.
const LevelCase kLevelCases[] = {
    {"InteriorCleaning", makeScene<Finishable<InteriorCleaning>>, 1, "I_bg.png", 1, true, "Kitchen",
     finish<InteriorCleaning>},
    {"Kitchen", makeScene<Finishable<Kitchen>>, 2, "K_bg.png", 1, true, "HiddenEx",
     finish<Kitchen>},
    {"HiddenEx", makeScene<Finishable<HiddenEx>>, 3, "I_bg.png", 0, false, "Eating",
     finish<HiddenEx>},
    {"Eating", makeScene<Finishable<Eating>>, 4, "E_bg.png", 0, true, "Driver", finish<Eating>},
    {"Driver", makeScene<Finishable<Driver>>, 0, "Driver_bg.png", 0, true, "Exterior",
     finish<Driver>},
    {"Exterior", makeScene<Finishable<Exterior>>, 0, "Ex_bg.png", 0, true, "", finish<Exterior>},
};

class LevelFrameTest : public GameFixture {
protected:
    // With `ready` the wait of 2.1 s outlasts the 2.0 s in which a new level hears nothing.
    // Without it the level is seen as it was created, with its buttons still outside and no
    // listeners.
    void start(SceneFactory scene, bool ready = true) {
        director().replaceScene(scene());
        if (ready) {
            wait(2.1f);
        }
    }
    LevelFrame* level() { return screenAs<LevelFrame>(); }
    // Keeps the dispatcher's order, on which tests rely: index 0 is the touch listener and index 1
    // the keyboard one. Before the input delay is over the list is empty.
    std::vector<const engine::EventListener*> listenersOfScreen() {
        std::vector<const engine::EventListener*> mine;
        for (const engine::EventListener* l : director().eventDispatcher().listeners()) {
            if (l->node() == screen()) {
                mine.push_back(l);
            }
        }
        return mine;
    }
    // Null until the celebration has started, so it also serves to check that none has.
    engine::ParticleSystem* phaseEmitter() {
        const auto found = emitters("PhaseCompleteParticle.plist");
        return found.empty() ? nullptr : found.front();
    }
    Vec2 menuAt() { return sprite("menuButton")->position(); }
    int adverts() { return host->count("ShowFullScreenAd"); }
};

class EachLevelTest : public LevelFrameTest, public ::testing::WithParamInterface<LevelCase> {};

// Looks before any time passes. The buttons start 130 beyond their places at x 60 and 964, which
// puts them at -70 and 1094, so a wait here would spoil the positions.
TEST_P(EachLevelTest, CreationLayout) {
    const LevelCase& c = GetParam();
    start(c.scene, false);
    EXPECT_EQ(screenName(), c.name);
    EXPECT_EQ(whichLevel, c.whichLevelAfter);
    EXPECT_FLOAT_EQ(screen()->scaleX(), 0.8f);

    struct Placed {
        const char* name;
        const char* image;
        Vec2 pos;
        int z;
        float scale;
    };
    for (const Placed& p :
         {Placed{"background", c.background, {512, 384}, 0, 1.0f},
          Placed{"menuButton", "setting_Menu.png", {60 - 130, 708}, 100, 1.0f},
          Placed{"nextButton", "setting_next.png", {964 + 130, 708}, 100, 0.0f}}) {
        SCOPED_TRACE(p.name);
        engine::Sprite* s = sprite(p.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->texture(), p.image);
        EXPECT_EQ(s->position(), p.pos);
        EXPECT_EQ(s->localZOrder(), p.z);
        EXPECT_FLOAT_EQ(s->scale(), p.scale);
    }
    // Scale 0 leaves the button no area, which is why a tap on its spot hits nothing until it has
    // grown.
    EXPECT_TRUE(sprite("nextButton")->boundingBox().isEmpty());
}

TEST_P(EachLevelTest, InputWaitsTwoSecondsThenEveryTouchEndIsLogged) {
    const LevelCase& c = GetParam();
    start(c.scene, false);
    // The listeners do not exist yet; they are not merely switched off.
    EXPECT_TRUE(listenersOfScreen().empty());
    wait(1.9f);
    tap(menuAt());
    key();
    EXPECT_EQ(effectCount("buttonup.mp3"), 0);
    // The early tap must not use up a number either, or the first index checked below would be one
    // too high.
    EXPECT_EQ(logCount("pos["), 0);
    EXPECT_FALSE(director().isInTransition());

    wait(0.2f);
    const auto listeners = listenersOfScreen();
    ASSERT_EQ(listeners.size(), 2u);
    EXPECT_EQ(listeners[0]->kind(), engine::EventListener::Kind::Touch);
    EXPECT_EQ(listeners[1]->kind(), engine::EventListener::Kind::Keyboard);

    // In InteriorCleaning, where counting starts at 1, the tap logs pos[1] and the cancelled touch
    // pos[2]. The second line carries the point of the cancel, (250, 150), not the (200, 100)
    // where the finger went down.
    tap({300, 400});
    touch(engine::TouchPhase::Began, {200, 100});
    touch(engine::TouchPhase::Cancelled, {250, 150});
    char first[64], second[64];
    std::snprintf(first, sizeof first, "pos[%d]=Vec2(300.00,400.00);", c.firstLogIndex);
    std::snprintf(second, sizeof second, "pos[%d]=Vec2(250.00,150.00);", c.firstLogIndex + 1);
    EXPECT_EQ(logCount(first), 1);
    EXPECT_EQ(logCount(second), 1) << "a cancel runs the whole end handler";
}

enum class Exit { Menu, Back, Next };

TEST_P(EachLevelTest, EveryExitAsksForAnAdvertExceptInLevelThree) {
    const LevelCase& c = GetParam();
    for (Exit exit : {Exit::Menu, Exit::Back, Exit::Next}) {
        const bool hasNext = *c.next != '\0';
        if (exit == Exit::Next && !hasNext) {
            continue;
        }
        SCOPED_TRACE(static_cast<int>(exit));
        // A fresh launch for each way out starts the advert count from zero, so 1 is the right
        // number in each pass.
        launch({1280, 720});
        start(c.scene);
        if (exit == Exit::Menu) {
            tap(menuAt());
        } else if (exit == Exit::Back) {
            key();
        } else {
            c.complete(screen());
            // The next button has no area when the level completes; after 0.2 s it is at its first
            // peak and can be hit.
            wait(0.2f);
            tapNode("nextButton");
        }
        // Checked before the wait, since the advert is asked for when the exit starts and not when
        // the new screen arrives.
        EXPECT_EQ(adverts(), c.adverts ? 1 : 0);
        wait(1.5f);
        EXPECT_EQ(screenName(), exit == Exit::Next ? c.next : "LevelScreen");
    }
}

// Measures the pulse from the moment of completion, so no other wait may come between `complete`
// and the loop.
TEST_P(EachLevelTest, CelebrationShowsTheNextButtonOrPulsesTheMenuInTheLastLevel) {
    const LevelCase& c = GetParam();
    start(c.scene);
    const std::size_t effects = audio().effects().size();
    c.complete(screen());
    engine::ParticleSystem* emitter = phaseEmitter();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->position(), Vec2(512, 888));
    ASSERT_EQ(audio().effects().size(), effects + 1);
    // Which of the three plays may differ from run to run, so any one of them passes.
    const std::set<std::string> phaseSparkles{"Sparkle93.mp3", "Sparkle73.mp3", "Sparkle95.mp3"};
    EXPECT_TRUE(phaseSparkles.count(audio().effects().back().file));

    const bool last = *c.next == '\0';
    engine::Sprite* pulsing = sprite(last ? "menuButton" : "nextButton");
    const float peak = last ? 0.9f : 1.1f;
    // One beat is 0.2 s to the peak and 0.2 s back to 1.0. The next button swells to 1.1, the
    // first time from 0, while the last level's menu button shrinks to 0.9. Three rounds show that
    // the pulse repeats and does not drift.
    for (int cycle = 0; cycle < 3; ++cycle) {
        wait(0.2f);
        EXPECT_NEAR(pulsing->scale(), peak, 1e-3);
        wait(0.2f);
        EXPECT_NEAR(pulsing->scale(), 1.0f, 1e-3);
    }
    if (last) {
        EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EachLevelTest, ::testing::ValuesIn(kLevelCases),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return std::string(info.param.name);
                         });

// Uses the plain level, whose own isComplete still says no because none of its work is done:
// calling LevelComplete alone must not celebrate.
TEST_F(LevelFrameTest, LevelCompleteWaitsForTheLevelsCondition) {
    start(InteriorCleaning::createScene);
    screenAs<InteriorCleaning>()->LevelComplete();
    wait(0.5f);
    EXPECT_EQ(phaseEmitter(), nullptr);
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
}

TEST_F(LevelFrameTest, BeforeCompletionTheNextButtonSpotIsEmpty) {
    start(InteriorCleaning::createScene);
    tap(sprite("nextButton")->position());
    // Longer than the 0.4 s press and the 1.0 s fade together, so an exit wrongly begun would have
    // shown by now.
    wait(1.5f);
    EXPECT_EQ(effectCount("buttonup.mp3"), 0);
    EXPECT_EQ(adverts(), 0);
    EXPECT_EQ(screenName(), "InteriorCleaning");
}

TEST_F(LevelFrameTest, MenuButtonPressesThenFadesToLevelSelect) {
    start(Kitchen::createScene);
    touch(engine::TouchPhase::Began, menuAt());
    const double tapped = director().time();
    touch(engine::TouchPhase::Ended, menuAt());
    EXPECT_EQ(effectCount("buttonup.mp3"), 1);
    // Waits for what is left until a moment counted from the tap, so that the rounding of single
    // waits to whole frames does not add up.
    const auto waitUntil = [&](double sinceTap) {
        wait(float(tapped + sinceTap - director().time()));
    };
    // Halfway through the 0.4 s press the button is at its smallest.
    waitUntil(0.2);
    EXPECT_NEAR(sprite("menuButton")->scale(), 0.9f, 0.01f);
    waitUntil(0.37);
    EXPECT_FALSE(director().isInTransition());
    waitUntil(0.43);
    EXPECT_TRUE(director().isInTransition()) << "0.4 s after the tap";
    // The new screen already counts as the running one while the fade is still going on.
    EXPECT_EQ(screenName(), "LevelScreen");
    // The fade runs from 0.4 s to 1.4 s after the tap; the two checks stand just before and just
    // after its end.
    waitUntil(1.33);
    EXPECT_TRUE(director().isInTransition()) << "a 1.0 s fade";
    waitUntil(1.43);
    EXPECT_FALSE(director().isInTransition());
}

TEST_F(LevelFrameTest, TwoBackKeysOneSecondApartLeaveOnce) {
    start(InteriorCleaning::createScene);
    key();
    EXPECT_TRUE(director().isInTransition()) << "at once";
    wait(0.45f);
    EXPECT_TRUE(director().isInTransition()) << "a 0.5 s fade";
    wait(0.1f);
    EXPECT_FALSE(director().isInTransition());
    // Taken once the fade is over, so the second key, 1.0 s after the first (0.45 + 0.1 + 0.45),
    // reaches level select. The same pointer at the end proves that no second one was built.
    engine::Scene* levelSelect = director().runningScene();
    wait(0.45f);
    key();
    wait(1.0f);
    EXPECT_EQ(adverts(), 1);
    EXPECT_EQ(director().runningScene(), levelSelect);
    EXPECT_EQ(screenName(), "LevelScreen");
}

TEST_F(LevelFrameTest, OnlyTheBackKeyLeaves) {
    start(InteriorCleaning::createScene);
    // The codes next to the back key's on both sides show that it is matched exactly.
    for (int code : {engine::kKeyBack - 1, engine::kKeyBack + 1, 27, 13}) {
        key(code);
    }
    // Outlasts the back key's 0.5 s fade. The real back key afterwards shows that keys were being
    // heard all along.
    wait(0.6f);
    EXPECT_EQ(screenName(), "InteriorCleaning");
    EXPECT_EQ(adverts(), 0);
    key();
    EXPECT_TRUE(director().isInTransition());
}

// Any action running on the background holds the back key off, and the refused press asks for no
// advert. A press made once the 1.28 s are over leaves as usual.
TEST_F(LevelFrameTest, BackKeyWaitsWhileTheBackgroundRunsATimer) {
    start(InteriorCleaning::createScene);
    sprite("background")->runAction(engine::DelayTime::create(1.28f)); // a level's sound gate
    key();
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(adverts(), 0);
    wait(1.3f);
    key();
    EXPECT_TRUE(director().isInTransition());
    EXPECT_EQ(adverts(), 1);
}

TEST_F(LevelFrameTest, ASecondHoldReplacesThePendingOne) {
    start(Driver::createScene);
    level()->HoldTouchOFF(3.0f);
    // A hold disables the touch listener without removing it, so both are still in the list.
    const auto listeners = listenersOfScreen();
    EXPECT_FALSE(listeners[0]->isEnabled());
    EXPECT_TRUE(listeners[1]->isEnabled()) << "keys stay on";
    wait(1.0f);
    // The second hold starts at 1.0 s and ends at 1.5 s, though the first would have lasted until
    // 3.0 s. The tap at about 1.4 s is lost and the one at about 1.5 s is served.
    level()->HoldTouchOFF(0.5f);
    wait(0.4f);
    tap(menuAt());
    EXPECT_EQ(effectCount("buttonup.mp3"), 0);
    wait(0.1f);
    tap(menuAt());
    EXPECT_EQ(effectCount("buttonup.mp3"), 1) << "back after the second hold's 0.5 s";
}

// The hold switches off touches alone, so the key need not wait for the 1.2 s to pass.
TEST_F(LevelFrameTest, TheBackKeyStillLeavesDuringAHold) {
    start(Eating::createScene);
    level()->HoldTouchOFF(1.2f);
    key();
    EXPECT_TRUE(director().isInTransition());
    EXPECT_EQ(adverts(), 1);
}

// A level that records what reaches its own touch handling.
class ProbeLevel : public InteriorCleaning {
public:
    std::vector<std::string> seen;

protected:
    // These overrides do not call the cleaning level's own handling, so what still happens in the
    // test is the frame's doing.
    void levelTouchBegan(engine::Touch*) override { seen.push_back("began"); }
    void levelTouchMoved(engine::Touch*) override { seen.push_back("moved"); }
    void levelTouchEnded(engine::Touch*) override {
        seen.push_back("ended");
        // The size of the log now is the index of the next line written, which the test expects to
        // be the frame's "pos" line.
        logLinesAtEnd = engine::logHistory().size();
    }

public:
    std::size_t logLinesAtEnd = 0;
};

TEST_F(LevelFrameTest, TheLevelsOwnHandlingGetsEveryTouchAfterTheFrame) {
    director().replaceScene(makeScene<ProbeLevel>());
    wait(2.1f);
    touch(engine::TouchPhase::Began, menuAt());
    touch(engine::TouchPhase::Moved, {300, 300});
    // The finger went down on the menu button and lifts far from it, yet the button sounds once.
    touch(engine::TouchPhase::Ended, {300, 300});
    auto* probe = dynamic_cast<ProbeLevel*>(screen());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"began", "moved", "ended"}));
    // Guards the index used on the next line.
    ASSERT_GT(engine::logHistory().size(), probe->logLinesAtEnd);
    EXPECT_NE(engine::logHistory()[probe->logLinesAtEnd].find("pos[1]=Vec2(300.00,300.00);"),
              std::string::npos)
        << "the log line comes after the level's own end handling";
    EXPECT_EQ(effectCount("buttonup.mp3"), 1) << "the menu button was served as well";
}

TEST_F(LevelFrameTest, NextButtonsLeadFromLevelOneToLevelSix) {
    int expectedAdverts = 0;
    for (const LevelCase& c : kLevelCases) {
        SCOPED_TRACE(c.name);
        // Each pass makes the finishable copy anew, because the level that a next button leads to
        // is the plain one and `complete` would fail on it. There is no launch in the loop, so the
        // adverts add up: 1, 2, 2, 3, 4.
        start(c.scene);
        c.complete(screen());
        wait(0.2f);
        if (*c.next == '\0') {
            wait(1.0f);
            EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
            EXPECT_GE(sprite("menuButton")->scale(), 0.9f - 1e-3f);
            break;
        }
        tapNode("nextButton");
        expectedAdverts += c.adverts ? 1 : 0;
        wait(1.4f);
        EXPECT_EQ(screenName(), c.next);
        EXPECT_EQ(adverts(), expectedAdverts) << "never from level 3";
    }
    EXPECT_EQ(expectedAdverts, 4);
}

// Starting from 4 tells a level that leaves the number alone from one that sets it to 0, which the
// table's rows cannot do.
TEST_F(LevelFrameTest, LevelsFiveAndSixKeepTheLevelNumber) {
    whichLevel = 4;
    start(Driver::createScene, false);
    EXPECT_EQ(whichLevel, 4);
    start(Exterior::createScene, false);
    EXPECT_EQ(whichLevel, 4);
}

// Once a visit has started to leave, every further exit of it does nothing: one advert, one
// fade, one new screen. The button press takes 0.4 s before the fade, which is when a second
// exit could still arrive.
TEST_F(LevelFrameTest, AVisitLeavesOnce) {
    struct Case {
        bool byNext;    // the first exit: the next button, else the menu button
        bool secondKey; // the second exit: the back key, else a menu button tap
        const char* arrives;
    };
    for (const Case& c : {Case{false, false, "LevelScreen"}, Case{false, true, "LevelScreen"},
                          Case{true, false, "Kitchen"}, Case{true, true, "Kitchen"}}) {
        SCOPED_TRACE(std::string(c.byNext ? "next" : "menu") + (c.secondKey ? "+key" : "+menu"));
        launch({1280, 720});
        start(kLevelCases[0].scene);
        if (c.byNext) {
            kLevelCases[0].complete(screen());
            wait(0.2f);
            tapNode("nextButton");
        } else {
            tap(menuAt());
        }
        // Puts the second exit inside the 0.4 s press, before the fade has begun.
        wait(0.1f);
        if (c.secondKey) {
            key();
        } else {
            tap(menuAt());
        }
        EXPECT_EQ(effectCount("buttonup.mp3"), 1);
        EXPECT_FALSE(director().isInTransition());
        // Now some 0.5 s after the first exit, the fade it started must be running.
        wait(0.4f);
        ASSERT_TRUE(director().isInTransition());
        engine::Scene* arriving = director().runningScene();
        // Long enough for the fade to end and for a second exit, had it been accepted, to replace
        // the arriving screen.
        wait(2.0f);
        EXPECT_EQ(adverts(), 1);
        EXPECT_EQ(director().runningScene(), arriving);
        EXPECT_EQ(screenName(), c.arrives);
        // The next button goes straight to the following level, so on that way no level select is
        // built at all.
        EXPECT_EQ(logCount("next0"), c.byNext ? 0 : 1) << "at most one level select was built";
    }
}

} // namespace
} // namespace gametest
