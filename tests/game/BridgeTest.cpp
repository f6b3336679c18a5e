// The host bridge: which host methods are called and how, what the two host callbacks do to the
// store and the running scene, and a host that lacks a method.
#include "GameFixture.h"

#include <thread>

namespace gametest {
namespace {

using BridgeTest = GameFixture;

TEST_F(BridgeTest, HostMethodsAreStaticVoidCallsOnTheHostClass) {
    BridgeClass::openURL();
    BridgeClass::openRateUs();
    BridgeClass::ShowFullScreenAd();
    BridgeClass::ShowRewardedVideo();
    std::vector<std::string> methods;
    for (const auto& c : host->calls) {
        EXPECT_EQ(c.classPath, PLANECARE_HOST_CLASS);
        EXPECT_STREQ(hostClassPath, PLANECARE_HOST_CLASS);
        EXPECT_EQ(c.signature, "()V");
        methods.push_back(c.method);
    }
    // host->calls is compared whole and in order, so a host call made during launch, or one made
    // twice, would fail here too.
    EXPECT_EQ(methods, (std::vector<std::string>{"openURL", "openRateUs", "ShowFullScreenAd",
                                                 "ShowRewardedVideo"}));
    // This list can already hold names from before the test, so its last four entries are
    // compared. The size is asserted first because asked.end() - 4 on a shorter list would point
    // before its beginning.
    const auto& asked = BridgeClass::calledMethods();
    ASSERT_GE(asked.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(asked.end() - 4, asked.end()), methods);
}

TEST_F(BridgeTest, RewardedVideoMarksTheVideoOpenBeforeAskingTheHost) {
    store->setBool("isVideoClosed", true);
    bool openWhenAsked = false;
    // The hook runs inside the host call and reads the file, not the store in memory, so a flush
    // that came after the call would be caught.
    host->onCall = [&](const std::string& method) {
        if (method == "ShowRewardedVideo") {
            openWhenAsked = !storedOnDisk().getBool("isVideoClosed");
        }
    };
    BridgeClass::ShowRewardedVideo();
    EXPECT_TRUE(openWhenAsked) << "written and flushed before the call";

    // The flag is already false here, so this shows that 0 leaves it so, and the 1 below shows
    // that the callback can set it.
    callSetRewardedVideoClosed(0);
    EXPECT_FALSE(storedOnDisk().getBool("isVideoClosed"));
    callSetRewardedVideoClosed(1);
    EXPECT_TRUE(storedOnDisk().getBool("isVideoClosed"));
    EXPECT_EQ(logCount("RESULT == 0"), 1);
    EXPECT_EQ(logCount("RESULT == 1"), 1);
}

struct BannerCase {
    const char* name;
    engine::Size window;
    float ratio;
};

// Portrait: a host's view filling a window taller than wide.
class BannerTest : public GameFixture, public ::testing::WithParamInterface<BannerCase> {
protected:
    // Launches with the case's own window instead of running the fixture's SetUp: 1280x720 is
    // wider than tall and takes the Landscape view, 720x1280 takes WholeWindow.
    void SetUp() override {
        const engine::Size w = GetParam().window;
        launch(w, false, w.width > w.height ? HostView::Landscape : HostView::WholeWindow);
    }
};

TEST_P(BannerTest, ALoadedBannerShrinksTheRunningSceneInHalfASecond) {
    engine::Scene* scene = director().runningScene();
    callScaleMyView(1);
    EXPECT_EQ(logCount("RESULT == 1"), 1);
    EXPECT_TRUE(store->getBool("isAdLoaded"));
    EXPECT_FLOAT_EQ(storedOnDisk().getFloat("AdScaleRatio"), GetParam().ratio);
    // Halfway through the scaling the height must still be above its goal; after the second
    // quarter second it must have reached it, the width untouched.
    wait(0.25f);
    EXPECT_GT(scene->scaleY(), GetParam().ratio);
    wait(0.25f);
    EXPECT_FLOAT_EQ(scene->scaleY(), GetParam().ratio);
    EXPECT_FLOAT_EQ(scene->scaleX(), 1.0f);
    // %f rounds to six decimals, so 0.90234375 is looked for as "Ratio : 0.902344" and
    // 0.9267578125 as "Ratio : 0.926758".
    char line[64];
    std::snprintf(line, sizeof line, "Ratio : %f", static_cast<double>(GetParam().ratio));
    EXPECT_EQ(logCount(line), 1);
}

INSTANTIATE_TEST_SUITE_P(Orientations, BannerTest,
                         ::testing::Values(BannerCase{"Landscape", {1280, 720}, 0.90234375f},
                                           BannerCase{"Portrait", {720, 1280}, 0.9267578125f}),
                         [](const ::testing::TestParamInfo<BannerCase>& info) {
                             return info.param.name;
                         });

TEST_F(BridgeTest, ABannerThatFailedOnlyLogs) {
    callScaleMyView(0);
    wait(0.6f);
    EXPECT_EQ(logCount("RESULT == 0"), 1);
    EXPECT_EQ(logCount("Ratio"), 0);
    EXPECT_FLOAT_EQ(director().runningScene()->scaleY(), 1.0f);
    // Counting the key is stricter than reading it: a stored false would fail here as well.
    EXPECT_EQ(store->values().count("isAdLoaded"), 0u);
    EXPECT_FLOAT_EQ(store->getFloat("AdScaleRatio"), 1.0f);
}

TEST_F(BridgeTest, ScaleWithoutALoadedBannerKeepsFullHeight) {
    // Called directly, without the callback that records a loaded banner, so the ratio is still
    // logged but comes out as 1.
    BridgeClass::scaleMyView();
    wait(0.6f);
    EXPECT_EQ(logCount("Ratio : 1.000000"), 1);
    EXPECT_FLOAT_EQ(director().runningScene()->scaleY(), 1.0f);
}

TEST_F(BridgeTest, ScaleWithNoRunningSceneDoesNothing) {
    director().reset();
    callScaleMyView(1);
    EXPECT_EQ(logCount("Ratio"), 0);
    EXPECT_FLOAT_EQ(store->getFloat("AdScaleRatio"), 1.0f);
}

TEST_F(BridgeTest, CallbacksPostedFromAnotherThreadRunOnTheNextFrame) {
    // The thread just queues the callback. Joining it first means the post is done, so the flag is
    // still false because no frame has run, not because the thread was late.
    std::thread hostThread([] { engine::Director::instance().post([] { callScaleMyView(1); }); });
    hostThread.join();
    EXPECT_FALSE(store->getBool("isAdLoaded"));
    frame();
    EXPECT_TRUE(store->getBool("isAdLoaded"));
}

// Kept outside the test so that the store's hook can count without capturing anything.
int gStoreWrites = 0;

// A host that calls back again and again with the same news: the store file is written when
// something in it changes, not at every callback.
TEST_F(BridgeTest, RepeatedCallbacksWriteTheStoreOnlyWhenItChanges) {
    engine::Store::setBeforeRenameHookForTests([] { ++gStoreWrites; });
    gStoreWrites = 0;
    for (int i = 0; i < 1000; ++i) {
        callScaleMyView(1);
        callSetRewardedVideoClosed(1);
    }
    // Of 2000 callbacks two write: the first banner saves its flag and ratio together, the first
    // closed video its own flag, and the rest change nothing.
    EXPECT_EQ(gStoreWrites, 2) << "the banner's first ratio, the first closed video";
    EXPECT_TRUE(storedOnDisk().getBool("isAdLoaded"));
    EXPECT_TRUE(storedOnDisk().getBool("isVideoClosed"));
    // Asking for a video turns isVideoClosed back to false, the third write, and closing it makes
    // it true again, the fourth.
    BridgeClass::ShowRewardedVideo();
    callSetRewardedVideoClosed(1);
    EXPECT_EQ(gStoreWrites, 4);
    // The hook is set on the class, not on one store, so it would go on counting in later tests if
    // left in place.
    engine::Store::setBeforeRenameHookForTests(nullptr);
}

TEST_F(BridgeTest, AHostWithoutTheMethodIsSkippedSilently) {
    host->missing = {"openRateUs"};
    wait(2.1f);
    tapNode("rateButton");
    EXPECT_EQ(host->count("openRateUs"), 0);
    // The request is recorded even though the host never receives it; the tap sound and the
    // unchanged screen show that the button otherwise works as usual.
    EXPECT_EQ(BridgeClass::calledMethods().back(), "openRateUs");
    EXPECT_EQ(effectCount("TapButton63.mp3"), 1);
    EXPECT_EQ(screenName(), "MainScreen");
}

} // namespace
} // namespace gametest
