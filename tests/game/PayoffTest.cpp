// The payoff as a child meets it: a level played to its end is marked done on its picture in
// level select, on this launch and the next (a store from before there were such marks reads as
// nothing done), and after the last level the washed plane takes off while the menu button pulses
// as before. The levels are played by the autoplay, in-process.
#include "GameFixture.h"

#include "app/IdleHint.h"
#include "app/SpriteRow.h"
#include "harness/Autoplay.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"

#include <fstream>

namespace gametest {
namespace {

class PayoffTest : public GameFixture {
protected:
    // The autoplay plays from level `level` on until `until` holds.
    void playUntil(int level, const std::function<bool()>& until) {
        harness::Autoplay autoplay({.firstLevel = level});
        harness::ScriptRunner runner({}, *platform, *app, {});
        runner.setSource([&](std::vector<harness::ScriptCommand>& next) {
            return !until() && autoplay.next(next);
        });
        runner.runStepped();
        ASSERT_FALSE(autoplay.failed());
        ASSERT_TRUE(until());
    }
    bool ended(const char* level) {
        return screenName() == level && (sprite("nextButton")->scale() > 0.0f ||
                                         sprite("menuButton")->numberOfRunningActions() > 0);
    }
    // From the main menu to level select: the levels whose pictures carry the done mark.
    std::vector<int> levelsMarkedDone() {
        wait(2.1f);
        tapNode("playButton");
        wait(2.0f);
        EXPECT_EQ(screenName(), "LevelScreen");
        std::vector<int> done;
        for (int i = 0; i < 6; ++i) {
            engine::Sprite* mark = sprite(indexedName("doneMarks", i));
            EXPECT_NE(mark, nullptr) << i;
            if (mark && mark->opacity() == 255) {
                done.push_back(i + 1);
            } else if (mark) {
                EXPECT_EQ(mark->opacity(), 0) << i;
            }
        }
        return done;
    }
};

TEST_F(PayoffTest, ALevelPlayedToItsEndIsMarkedDoneAndStaysSoAfterARestart) {
    EXPECT_EQ(levelsMarkedDone(), std::vector<int>{});
    playUntil(3, [this] { return ended("HiddenEx"); });
    EXPECT_TRUE(storedOnDisk().getBool("LevelDone_3"));
    launch({1280, 720}, true);
    EXPECT_EQ(levelsMarkedDone(), std::vector<int>{3});
    EXPECT_EQ(node("doneMarks[2]")->parent(), node("thumbnails[2]")) << "on its picture";
}

TEST_F(PayoffTest, AStoreFromBeforeTheDoneMarksReadsAsNoLevelDone) {
    beforeLaunch = [this] {
        std::ofstream(storePath) << "planecare-store 1\nbool VideoLock_1 true\n"
                                    "bool VideoLock_2 true\nfloat AdScaleRatio 1\n";
    };
    launch({1280, 720});
    EXPECT_EQ(levelsMarkedDone(), std::vector<int>{});
    EXPECT_EQ(sprite("locks[1]")->opacity(), 0) << "its unlocked levels stay unlocked";
    EXPECT_EQ(sprite("locks[5]")->opacity(), 255);
}

TEST_F(PayoffTest, AfterTheLastLevelThePlaneTakesOffAndTheMenuButtonPulsesAsBefore) {
    playUntil(6, [this] { return ended("Exterior"); });
    engine::Sprite* plane = sprite("plane");
    engine::Sprite* menu = sprite("menuButton");
    const engine::Vec2 parked = plane->position();
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 60; ++i) {
        frame();
        low = std::min(low, menu->scale());
    }
    EXPECT_NEAR(low, 0.9f, 0.01f) << "pulsing from the end, as before";
    wait(1.0f);
    EXPECT_LT(plane->position().x, parked.x) << "rolling to its nose";
    EXPECT_EQ(effectCount("takeoff.mp3"), 1);
    wait(3.0f);
    const engine::Rect seen = plane->boundingBox();
    EXPECT_TRUE(seen.maxX() < -128 || seen.minY() > 768) << "gone off the screen";
    low = 1.0f;
    for (int i = 0; i < 60; ++i) {
        frame();
        low = std::min(low, menu->scale());
        high = std::max(high, menu->scale());
    }
    EXPECT_NEAR(low, 0.9f, 0.01f) << "and it still pulses";
    EXPECT_NEAR(high, 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);

    // Left alone, the hand shows the way out.
    wait(IdleHint::kIdleSeconds);
    auto* hint = dynamic_cast<IdleHint*>(node("idleHint"));
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->shownMove());
    EXPECT_EQ(hint->shownMove()->press, menu->position());
    tapNode("menuButton");
    wait(1.5f);
    EXPECT_EQ(screenName(), "LevelScreen");
}

} // namespace
} // namespace gametest
