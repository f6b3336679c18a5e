// HeadlessPlatform: what init hands to the director, frames stepped by advance() and frame() (all
// of the time given, in frames of at most 0.1 s), and the calls that have no meaning without a
// window.
#include "platform/headless/HeadlessPlatform.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine {
namespace {

// The director and the log history are shared by the whole process, so both are cleared before
// each test. The log check in the last test relies on this to see only its own messages.
class HeadlessPlatformTest : public testing::Test {
protected:
    void SetUp() override {
        Director::instance().reset();
        clearLogHistory();
    }
    void TearDown() override { Director::instance().reset(); }
};

TEST_F(HeadlessPlatformTest, InitHandsTheViewAndTheRecorderToTheDirector) {
    struct Case {
        Size window, design;
    };
    // The landscape picture whatever the window's shape.
    for (const Case& k : {Case{{1280, 720}, {1024, 768}}, Case{{720, 1280}, {1024, 768}},
                          Case{{800, 800}, {1024, 768}}}) {
        SCOPED_TRACE(testing::Message() << k.window.width << "x" << k.window.height);
        HeadlessPlatform platform;
        ASSERT_TRUE(platform.init(k.window));
        Director& d = Director::instance();
        ASSERT_NE(d.view(), nullptr);
        EXPECT_EQ(d.view()->frameSize(), k.window);
        EXPECT_EQ(d.designSize(), k.design);
        // The view keeps the size given to init, even when asked for under another name.
        EXPECT_EQ(View::createDefault("again")->frameSize(), k.window);
        EXPECT_EQ(d.audio(), &platform.audio());
        EXPECT_TRUE(platform.isStepped());
        platform.shutdown();
        // The recorder belongs to the platform, so shutdown must take it away from the director
        // before the platform is destroyed at the end of this pass.
        EXPECT_EQ(d.audio(), nullptr);
    }
    HeadlessPlatform bad;
    // A width of zero makes init fail.
    EXPECT_FALSE(bad.init({0, 600}));
}

TEST_F(HeadlessPlatformTest, AdvanceStepsSixtiethsAndALastShorterStep) {
    struct Case {
        float seconds;
        int frames;
        float lastDt;
    };
    // 0.025 s is one step of 1/60 s and a rest of about 0.0083 s. Ten seconds must give exactly
    // 600 frames, so rounding may not add a sliver of a frame, and zero seconds steps nothing.
    const Case cases[] = {
        {1.0f, 60, 1.0f / 60.0f},           {0.5f, 30, 1.0f / 60.0f},
        {1.0f / 60.0f, 1, 1.0f / 60.0f},    {10.0f, 600, 1.0f / 60.0f},
        {0.025f, 2, 0.025f - 1.0f / 60.0f}, {0.0f, 0, 0.0f},
    };
    HeadlessPlatform platform;
    ASSERT_TRUE(platform.init({1024, 768}));
    Director& d = Director::instance();
    d.runWithScene(Scene::create());
    int frames = 0;
    float lastDt = 0;
    // Registered once for all cases, which is why the counters are reset at the start of each.
    d.scheduler().scheduleUpdate(d.runningScene(), [&](float dt) {
        ++frames;
        lastDt = dt;
    });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seconds);
        frames = 0;
        lastDt = 0;
        // The clock runs on from case to case, so only the difference is compared.
        const double start = d.time();
        platform.advance(k.seconds);
        EXPECT_EQ(frames, k.frames);
        EXPECT_NEAR(lastDt, k.lastDt, 1e-6);
        EXPECT_NEAR(d.time() - start, k.seconds, 1e-4);
    }
}

TEST_F(HeadlessPlatformTest, AFrameStepsAllOfItsTimeInFramesOfAtMostATenth) {
    struct Case {
        float seconds;
        int frames;
    };
    // 0.25 s needs three frames to keep each within 0.1 s, and 1 s needs ten. Unlike advance(), a
    // frame of zero seconds still steps once.
    const Case cases[] = {{1.0f / 60.0f, 1}, {0.1f, 1},  {0.25f, 3},
                          {0.3f, 3},         {1.0f, 10}, {0.0f, 1}};
    HeadlessPlatform platform;
    ASSERT_TRUE(platform.init({1024, 768}));
    Director& d = Director::instance();
    d.runWithScene(Scene::create());
    int frames = 0;
    float longest = 0;
    d.scheduler().scheduleUpdate(d.runningScene(), [&](float dt) {
        ++frames;
        longest = std::max(longest, dt);
    });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seconds);
        frames = 0;
        longest = 0;
        const double start = d.time();
        platform.frame(k.seconds);
        EXPECT_NEAR(d.time() - start, k.seconds, 1e-5) << "no time lost to the 0.1 s clamp";
        EXPECT_EQ(frames, k.frames);
        // The small margin allows for float rounding in a step of a full tenth.
        EXPECT_LE(longest, 0.1f + 1e-6f);
    }
}

TEST_F(HeadlessPlatformTest, NoWindowMeansNoLoopAndNoFrameToSave) {
    HeadlessPlatform platform;
    ASSERT_TRUE(platform.init({1024, 768}));
    bool called = false;
    // With no window, runLoop returns false at once and never calls the callback.
    EXPECT_FALSE(platform.runLoop([&](float) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(platform.saveFrame(testing::TempDir() + "never.png"));
    ASSERT_FALSE(logHistory().empty());
    // The failed save has to leave its reason as the newest log entry.
    EXPECT_NE(logHistory().back().find("no frame is drawn in headless mode"), std::string::npos);
}

} // namespace
} // namespace engine
