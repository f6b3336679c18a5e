// The autoplay's own road, in-process on the headless platform: from launch through the main
// menu and level select to the level it was asked for (paging, a locked level), and a run that
// stops moving ends as failed after 60 s of game time with one line naming what it awaited.
#include "GameFixture.h"

#include "harness/Autoplay.h"
#include "harness/Script.h"
#include "harness/ScriptRunner.h"

namespace gametest {
namespace {

class AutoplayTest : public GameFixture {
protected:
    // Runs the autoplay until it ends or `stopAt` is the running screen.
    harness::Autoplay run(int firstLevel, const std::string& stopAt) {
        harness::Autoplay autoplay({.firstLevel = firstLevel});
        harness::ScriptRunner runner({}, *platform, *app, {});
        runner.setSource([&](std::vector<harness::ScriptCommand>& next) {
            return screenName() != stopAt && autoplay.next(next);
        });
        runner.runStepped();
        return autoplay;
    }
};

TEST_F(AutoplayTest, GoesThroughTheMenusToTheLevelAskedFor) {
    const harness::Autoplay autoplay = run(4, "Eating");
    EXPECT_FALSE(autoplay.failed());
    EXPECT_EQ(screenName(), "Eating");
    EXPECT_EQ(whichLevel, 4);
    EXPECT_EQ(host->count("ShowRewardedVideo"), 1) << "level 4 was locked";
    EXPECT_TRUE(store->getBool("VideoLock_2"));
    EXPECT_LT(director().time(), 20.0) << "no dawdling in the menus";
}

TEST_F(AutoplayTest, ARunThatStopsMovingFailsAfterAMinute) {
    director().eventDispatcher().setEnabled(false); // the menu never listens
    const harness::Autoplay autoplay = run(1, "");
    EXPECT_TRUE(autoplay.failed());
    EXPECT_EQ(
        logCount("autoplay: MainScreen made no progress for 60 s, awaiting input to come back"), 1);
    EXPECT_NEAR(director().time(), 60.0, 1.0);
}

} // namespace
} // namespace gametest
