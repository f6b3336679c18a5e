// Level select as the player meets it: locks on a fresh install, paging and its limits, starting
// a level (the rewarded video and the lock keys it writes), the loading curtain when coming back
// from a level, home and the back key.
#include "GameFixture.h"

#include "engine/particles/ParticleSystem.h"
#include "menus/LevelScreen.h"

namespace gametest {
namespace {

// Shared steps for the level select suites below. The two parameterized suites derive from it as
// well, so a change to its waits or helpers reaches the paging and routing cases too.
class LevelScreenTest : public GameFixture {
protected:
    // Level select as it opens after level `from` (0: from the main menu), input ready.
    void open(int from, bool ready = true) {
        // Set before the scene is built, because the value decides how the screen opens: 0 gives
        // the first page with no curtain, 2 gives page 1 under the loading curtain.
        whichLevel = from;
        director().replaceScene(LevelScreen::createScene());
        if (ready) {
            // Keys are still refused 1.9 s after opening and served at 2.1 s, as the back key test
            // pins down. Pass ready = false to look at the first state or to time the opening
            // itself.
            wait(2.1f);
        }
    }
    std::string thumb(int i) { return "thumbnails[" + std::to_string(i) + "]"; }
    std::string lock(int i) { return "locks[" + std::to_string(i) + "]"; }
    // The page shown: the one thumbnail with a scale above 0.
    int shownPage() {
        // Stays -1 when no thumbnail has a scale above 0. A second one in view fails the running
        // test, and the later index is returned.
        int shown = -1;
        for (int i = 0; i < 6; ++i) {
            if (sprite(thumb(i))->scale() > 0.0f) {
                EXPECT_EQ(shown, -1) << "two pages shown";
                shown = i;
            }
        }
        return shown;
    }
};

TEST_F(LevelScreenTest, FreshInstallShowsTheFirstPageAndThreeLockedLevels) {
    open(0, false);
    EXPECT_EQ(shownPage(), 0);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Zero-based pages 1, 3 and 5 are levels 2, 4 and 6, the same three that carry a lock key
        // in the routing table.
        const bool locked = i == 1 || i == 3 || i == 5;
        engine::Sprite* t = sprite(thumb(i));
        engine::Sprite* l = sprite(lock(i));
        EXPECT_EQ(t->texture(), "Level" + std::to_string(i + 1) + ".png");
        EXPECT_EQ(t->position(), engine::Vec2(512, 384));
        // The lock is a child of its thumbnail, so its expected position is the middle of the
        // picture in the picture's own coordinates, not the screen's.
        EXPECT_EQ(l->parent(), t);
        EXPECT_EQ(l->texture(), "video ads.png");
        EXPECT_EQ(l->position(),
                  engine::Vec2(t->contentSize().width / 2, t->contentSize().height / 2));
        EXPECT_EQ(t->opacity(), locked ? 150 : 255);
        EXPECT_EQ(l->opacity(), locked ? 255 : 0);
    }
    EXPECT_EQ(sprite("pagePreviousButton")->opacity(), 150);
    EXPECT_TRUE(sprite("pagePreviousButton")->isFlippedX());
    // No time has passed since the scene was built, so the buttons are checked where they start: x
    // is 60 - 130 = -70 here and 964 + 130 = 1094 for the next button.
    EXPECT_EQ(sprite("pagePreviousButton")->position(), engine::Vec2(60 - 130, 384));
    EXPECT_EQ(sprite("pageNextButton")->opacity(), 255);
    EXPECT_EQ(sprite("pageNextButton")->position(), engine::Vec2(964 + 130, 384));
    EXPECT_EQ(sprite("homeButton")->position(), engine::Vec2(70 - 130, 698));
    EXPECT_FLOAT_EQ(sprite("loadingCurtain")->scale(), 0.0f);
    EXPECT_EQ(sprite("loadingCurtain")->localZOrder(), 15);
    EXPECT_FLOAT_EQ(sprite("background")->scaleX(), 1.27f);
    EXPECT_EQ(logCount("next"), 0);
}

struct PagingCase {
    const char* name;
    int from;           // whichLevel when level select opens
    const char* button; // tapped twice, 0.1 s apart
    int page;           // page shown afterwards
};

class PagingTest : public LevelScreenTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingTest, QuickTapsMoveAsFarAsTheButtonsAllow) {
    const PagingCase& c = GetParam();
    open(c.from);
    tapNode(c.button);
    wait(0.1f);
    tapNode(c.button);
    // Long enough for the page change to finish, so the scale can be compared with exactly 1.
    wait(1.1f);
    EXPECT_EQ(shownPage(), c.page);
    EXPECT_FLOAT_EQ(sprite(thumb(c.page))->scale(), 1.0f);
    // Opacity 150 marks a button with nowhere left to go: previous on page 0, next on page 5.
    EXPECT_EQ(sprite("pagePreviousButton")->opacity(), c.page == 0 ? 150 : 255);
    EXPECT_EQ(sprite("pageNextButton")->opacity(), c.page == 5 ? 150 : 255);
}

// Coming from level n opens page n - 1, and from 0 page 0. Quick taps are not symmetric: two on
// next go from page 0 to 2, while two on previous go from page 5 only to 4. From level 5, next
// goes from page 4 to 5 and stays there.
INSTANTIATE_TEST_SUITE_P(
    Pages, PagingTest,
    ::testing::Values(PagingCase{"NextTwiceFromTheFirstPage", 0, "pageNextButton", 2},
                      PagingCase{"PreviousTwiceFromTheLastPage", 6, "pagePreviousButton", 4},
                      PagingCase{"PreviousOnTheFirstPage", 1, "pagePreviousButton", 0},
                      PagingCase{"NextOnTheLastPage", 6, "pageNextButton", 5},
                      PagingCase{"NextTwiceFromPageFive", 5, "pageNextButton", 5}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return info.param.name; });

struct RouteCase {
    int level;
    const char* scene;
    // Must be an empty string, not nullptr, for an open level, since the test reads its first
    // character to tell whether the level is locked.
    const char* lockKey; // "" when never locked
};

class RoutingTest : public LevelScreenTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RoutingTest, AThumbnailTapStartsItsLevelHalfASecondLater) {
    const RouteCase& c = GetParam();
    const bool locked = *c.lockKey != '\0';
    // Opening as if back from this very level puts its page up at once, so its thumbnail can be
    // tapped without paging.
    open(c.level);
    const int index = c.level - 1;
    tapNode(thumb(index));
    EXPECT_EQ(whichLevel, c.level);
    EXPECT_FALSE(director().eventDispatcher().isEnabled());
    // The tap adds the emitter as the screen's newest child, hence back(). Another child added
    // after it would make the cast give null.
    auto* emitter = dynamic_cast<engine::ParticleSystem*>(screen()->children().back().get());
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->file(), "ToolCompleteParticle.plist");
    EXPECT_EQ(emitter->position(), engine::Vec2(512, 384));

    // Cleared during the hold, so that front() below is the first audio call made when the level
    // starts.
    audio().clearCalls();
    wait(0.5f);
    ASSERT_TRUE(director().isInTransition());
    EXPECT_FALSE(director().eventDispatcher().isEnabled())
        << "the hold ends as the fade starts; the fade keeps input off";
    EXPECT_EQ(audio().calls().front().name, "stopAllEffects");
    EXPECT_EQ(host->count("ShowRewardedVideo"), locked ? 1 : 0);
    // Checked while the fade still runs: the unlock is already on disk before the level is fully
    // shown.
    if (locked) {
        EXPECT_TRUE(storedOnDisk().getBool(c.lockKey));
        EXPECT_FALSE(storedOnDisk().getBool("isVideoClosed"));
    }
    wait(1.0f);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(screenName(), c.scene);
}

// The scene name doubles as the test's name, so it has to be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Levels, RoutingTest,
    ::testing::Values(RouteCase{1, "InteriorCleaning", ""}, RouteCase{2, "Kitchen", "VideoLock_1"},
                      RouteCase{3, "HiddenEx", ""}, RouteCase{4, "Eating", "VideoLock_2"},
                      RouteCase{5, "Driver", ""}, RouteCase{6, "Exterior", "VideoLock_3"}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.scene); });

TEST_F(LevelScreenTest, StartingALockedLevelUnlocksItForGood) {
    open(0);
    // Three taps lead from page 0 to page 3, which is level 4, whose key is VideoLock_2.
    for (int i = 0; i < 3; ++i) {
        tapNode("pageNextButton");
        wait(0.5f);
    }
    ASSERT_EQ(shownPage(), 3);
    EXPECT_EQ(sprite(lock(3))->opacity(), 255);
    tapNode(thumb(3));
    // Covers the 0.5 s hold and the 1.0 s fade, with 0.1 s to spare.
    wait(1.6f);
    ASSERT_EQ(screenName(), "Eating");
    EXPECT_EQ(host->count("ShowRewardedVideo"), 1);
    EXPECT_TRUE(storedOnDisk().getBool("VideoLock_2"));
    EXPECT_FALSE(storedOnDisk().getBool("VideoLock_1"));

    wait(2.1f);
    key(); // the level's back key leads to level select
    wait(0.6f);
    ASSERT_EQ(screenName(), "LevelScreen");
    // Level 4 was the last one played, so level select reopens on page 3 without any paging.
    EXPECT_EQ(shownPage(), 3);
    EXPECT_EQ(sprite(thumb(3))->opacity(), 255);
    EXPECT_EQ(sprite(lock(3))->opacity(), 0);
    // Level 2 keeps its dimmed picture: a start opens only the lock of the level started.
    EXPECT_EQ(sprite(thumb(1))->opacity(), 150);

    wait(2.1f);
    tapNode(thumb(3));
    wait(1.6f);
    EXPECT_EQ(screenName(), "Eating");
    EXPECT_EQ(host->count("ShowRewardedVideo"), 1) << "asked only the first time";
}

TEST_F(LevelScreenTest, ComingBackFromALevelRunsTheLoadingCurtain) {
    // Input is not waited for, because the curtain is already closed at this point and the times
    // below count from the opening.
    open(2, false);
    EXPECT_EQ(logCount("next1"), 1);
    EXPECT_EQ(shownPage(), 1);
    engine::Sprite* curtain = sprite("loadingCurtain");
    EXPECT_FLOAT_EQ(curtain->scale(), 1.0f);
    struct Frame {
        float at;
        const char* picture;
    };
    float now = 0.0f;
    // Times are seconds since opening, so each wait covers only the step from the last sample:
    // 0.65, then 0.15, then 0.2 three times. The first picture is sampled twice to show that it
    // holds until 0.8.
    for (const Frame f : {Frame{0.65f, "Loading_Bg1.png"}, Frame{0.8f, "Loading_Bg1.png"},
                          Frame{1.0f, "Loading_Bg2.png"}, Frame{1.2f, "Loading_Bg3.png"},
                          Frame{1.4f, "Loading_Bg4.png"}}) {
        wait(f.at - now);
        now = f.at;
        EXPECT_EQ(curtain->texture(), f.picture) << "at " << f.at;
        EXPECT_FLOAT_EQ(curtain->scale(), 1.0f);
    }
    // From 1.4 this waits 0.6 s, to land at 2.0 while the curtain is shrinking. By 2.55 it must be
    // gone.
    wait(2.0f - now);
    EXPECT_GT(curtain->scale(), 0.0f);
    EXPECT_LT(curtain->scale(), 1.0f);
    wait(0.55f);
    EXPECT_FLOAT_EQ(curtain->scale(), 0.0f);
}

TEST_F(LevelScreenTest, BackKeyAndHomeLeadToTheMainMenu) {
    open(0, false);
    // Just short of the 2 s during which the key is ignored. The next 0.2 s carries the clock past
    // it to 2.1.
    wait(1.9f);
    key();
    EXPECT_FALSE(director().isInTransition());
    wait(0.2f);
    key();
    EXPECT_TRUE(director().isInTransition());
    // The back key's transition is over within 0.5 s, unlike the home button's, which still runs
    // after 0.9 s.
    wait(0.5f);
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(screenName(), "MainScreen");

    open(0);
    tapNode("homeButton");
    EXPECT_EQ(effectCount("buttonup.mp3"), 1);
    EXPECT_TRUE(director().isInTransition());
    // The incoming screen is already the one named while the fade is still running.
    EXPECT_EQ(screenName(), "MainScreen");
    wait(0.9f);
    EXPECT_TRUE(director().isInTransition()) << "a 1.0 s fade";
    wait(0.2f);
    EXPECT_FALSE(director().isInTransition());
}

TEST_F(LevelScreenTest, ATapBesideTheShownPictureDoesNothing) {
    open(0);
    const engine::Rect box = sprite(thumb(0))->boundingBox();
    // Counted before the taps, so sounds from the opening do not matter and one new effect is
    // enough to fail.
    const std::size_t effects = audio().effects().size();
    tap({box.midX(), box.minY() - 20});
    tap({box.maxX() + 20, box.midY()});
    // Longer than the half second between a thumbnail tap and its level, so a start set off by
    // mistake would show here.
    wait(1.0f);
    EXPECT_EQ(audio().effects().size(), effects);
    EXPECT_EQ(screenName(), "LevelScreen");
    EXPECT_EQ(whichLevel, 0);
    EXPECT_TRUE(director().eventDispatcher().isEnabled());
}

} // namespace
} // namespace gametest
