// Start-up and life cycle as the platform drives them: what one launch sets up, the design size
// chosen from the window, and what going to the background and back does to the sound.
#include "GameFixture.h"

#include "engine/director/View.h"

namespace gametest {
namespace {

using AppDelegateTest = GameFixture;

TEST_F(AppDelegateTest, LaunchSetsUpTheViewMusicAndMainMenu) {
    engine::Director& d = director();
    ASSERT_NE(d.view(), nullptr);
    EXPECT_EQ(d.view()->name(), "planecare") << "the platform's view is reused";
    EXPECT_TRUE(isIphone5);
    EXPECT_FALSE(d.displayStats());
    EXPECT_DOUBLE_EQ(d.animationInterval(), 1.0 / 60.0);
    EXPECT_EQ(d.designSize(), engine::Size(1024, 768));
    EXPECT_EQ(audio().musicFile(), "Indian Sound.mp3");
    EXPECT_TRUE(audio().musicLoops());
    EXPECT_EQ(screenName(), "MainScreen");
    EXPECT_FLOAT_EQ(storedOnDisk().getFloat("AdScaleRatio"), 1.0f);

    const engine::SurfaceAttributes s = engine::View::surfaceAttributes();
    EXPECT_EQ((std::vector<int>{s.red, s.green, s.blue, s.alpha, s.depth, s.stencil}),
              (std::vector<int>{8, 8, 8, 8, 24, 8}));
}

TEST_F(AppDelegateTest, WithoutAViewLaunchMakesTheDefaultOne) {
    shutDown();
    director().reset();
    director().setView(nullptr);
    app = std::make_unique<AppDelegate>(menuScreens());
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    ASSERT_NE(director().view(), nullptr);
    EXPECT_EQ(director().view()->name(), "gameView");
}

TEST_F(AppDelegateTest, EveryLaunchResetsTheBannerRatioAndPlaysMusic) {
    store->setFloat("AdScaleRatio", 0.5f);
    store->flush();
    launch({1280, 720}, /*keepStore=*/true);
    EXPECT_FLOAT_EQ(store->getFloat("AdScaleRatio"), 1.0f);
    EXPECT_FLOAT_EQ(storedOnDisk().getFloat("AdScaleRatio"), 1.0f);
    EXPECT_EQ(audio().musicFile(), "Indian Sound.mp3");
}

struct WindowCase {
    engine::Size window;
    engine::Size design;
    HostView view = HostView::Landscape;
};

class DesignSizeTest : public GameFixture, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override { launch(GetParam().window, false, GetParam().view); }
};

// Our platforms make a landscape view whatever the window's shape; a view filling a window
// taller than wide (or square) gets the portrait design size.
TEST_P(DesignSizeTest, FollowsTheViewsLongSide) {
    EXPECT_EQ(director().designSize(), GetParam().design);
}

// The tall-screen squeeze is about the screen centre, so layer units -128 .. 1152 along the long
// design axis reach from one window edge to the other.
TEST_P(DesignSizeTest, TheSqueezedLayerSpansTheWiderRangeAcrossTheWindow) {
    const engine::Size design = GetParam().design;
    const bool landscape = design.width > design.height;
    const engine::Vec2 low =
        screen()->convertToWorldSpace(landscape ? engine::Vec2(-128, 0) : engine::Vec2(0, -128));
    const engine::Vec2 high =
        screen()->convertToWorldSpace(landscape ? engine::Vec2(1152, 0) : engine::Vec2(0, 1152));
    EXPECT_NEAR(landscape ? low.x : low.y, 0.0f, 1e-3f);
    EXPECT_NEAR(landscape ? high.x : high.y, landscape ? design.width : design.height, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DesignSizeTest,
    ::testing::Values(WindowCase{{1280, 720}, {1024, 768}}, WindowCase{{800, 800}, {1024, 768}},
                      WindowCase{{720, 1280}, {1024, 768}},
                      WindowCase{{800, 800}, {768, 1024}, HostView::WholeWindow},
                      WindowCase{{720, 1280}, {768, 1024}, HostView::WholeWindow}));

TEST_F(AppDelegateTest, BackgroundPausesAndSilencesForegroundRestoresFullVolume) {
    const double before = director().time();
    app->applicationDidEnterBackground();
    EXPECT_TRUE(director().isPaused());
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.0f);
    wait(1.0f);
    EXPECT_DOUBLE_EQ(director().time(), before);

    app->applicationWillEnterForeground();
    EXPECT_FALSE(director().isPaused());
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 1.0f) << "1.0, not the menu's 0.8";
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 1.0f);
}

TEST_F(AppDelegateTest, WithTheSoundOffForegroundStaysSilent) {
    wait(2.1f);
    tapNode("soundButton");
    ASSERT_EQ(Music, 0);
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    EXPECT_FLOAT_EQ(audio().backgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(audio().effectsVolume(), 0.0f);
}

} // namespace
} // namespace gametest
