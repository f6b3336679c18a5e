// The platform core on a platform made of a fake clock: the director takes a platform's view,
// renderer, audio and clock in one attach and gives back only what is still that platform's;
// the real-time loop starts a frame every animation interval, hands each frame the real time
// since the previous one, starts a new schedule after a late frame instead of a burst, and ends
// the director when the user closes the game; stepped platforms have no loop.
#include "EngineTestSupport.h"

#include "engine/audio/AudioEngine.h"
#include "engine/platform/Platform.h"
#include "engine/platform/Renderer.h"

#include <cmath>

using namespace engine;
using namespace enginetest;

namespace {

// Time passes only in sleep() and in what the test's frames spend (work).
class FakeClockPlatform : public Platform {
public:
    bool init(Size windowSize) override {
        Director::instance().attach(*this, windowSize, &renderer);
        return true;
    }
    void shutdown() override { Director::instance().detach(*this); }
    bool isStepped() const override { return stepped; }
    double now() override { return clock; }
    void sleep(double seconds) override {
        sleeps.push_back(seconds);
        clock += seconds;
    }
    bool pollEvents() override {
        ++polls;
        return polls != closeAtPoll;
    }
    bool saveFrame(const std::string&) override { return false; }
    AudioEngine& audio() override { return audioRecorder; }

    bool stepped = false;
    double clock = 100.0;
    std::vector<double> sleeps;
    int polls = 0;
    int closeAtPoll = -1;
    CountingRenderer renderer;
    RecordingAudio audioRecorder;
};

class PlatformCoreTest : public EngineTest {
protected:
    void TearDown() override {
        platform_.shutdown();
        EngineTest::TearDown();
    }
    FakeClockPlatform platform_;
};

TEST_F(PlatformCoreTest, AttachHandsOverViewRendererAudioAndClockAtOnce) {
    ASSERT_TRUE(platform_.init({600, 800}));
    EXPECT_EQ(director().platform(), &platform_);
    ASSERT_NE(director().view(), nullptr);
    EXPECT_EQ(director().view()->frameSize(), Size(600, 800));
    EXPECT_EQ(director().view()->viewport(), Rect(0, 231.25f, 600, 337.5f));
    EXPECT_EQ(director().designSize(), Size(1024, 768));
    EXPECT_EQ(director().renderer(), &platform_.renderer);
    EXPECT_EQ(director().audio(), &platform_.audio());

    // What was attached since stays: only the platform's own parts go.
    RecordingAudio other;
    director().setAudio(&other);
    platform_.shutdown();
    EXPECT_EQ(director().platform(), nullptr);
    EXPECT_EQ(director().renderer(), nullptr);
    EXPECT_EQ(director().audio(), &other);
    director().setAudio(nullptr);

    // A platform that is no longer attached takes nothing back.
    FakeClockPlatform second;
    ASSERT_TRUE(second.init({1024, 768}));
    platform_.shutdown();
    EXPECT_EQ(director().renderer(), &second.renderer);
    second.shutdown();
}

TEST_F(PlatformCoreTest, FramesStartEveryAnimationIntervalWithTheRealTimeSinceTheLast) {
    ASSERT_TRUE(platform_.init({1024, 768}));
    runScene();
    director().setAnimationInterval(0.02);
    std::vector<float> dts;
    EXPECT_TRUE(platform_.runLoop([&](float dt) {
        dts.push_back(dt);
        platform_.clock += 0.005; // the frame's own work
        if (dts.size() == 4) {
            director().end();
        }
    }));
    ASSERT_EQ(dts.size(), 4u);
    EXPECT_FLOAT_EQ(dts[0], 0.0f);
    for (size_t i = 1; i < dts.size(); ++i) {
        EXPECT_NEAR(dts[i], 0.02, 1e-6) << i;
    }
    // Each sleep tops up the frame's work to the interval.
    ASSERT_EQ(platform_.sleeps.size(), 3u);
    for (double s : platform_.sleeps) {
        EXPECT_NEAR(s, 0.015, 1e-9);
    }
    EXPECT_EQ(platform_.renderer.frames, 3);
}

TEST_F(PlatformCoreTest, ALateFrameStartsANewScheduleInsteadOfABurst) {
    ASSERT_TRUE(platform_.init({1024, 768}));
    runScene();
    director().setAnimationInterval(0.02);
    int frames = 0;
    EXPECT_TRUE(platform_.runLoop([&](float) {
        ++frames;
        platform_.clock += frames == 2 ? 0.1 : 0.005; // the second frame takes five intervals
        if (frames == 5) {
            director().end();
        }
    }));
    // No sleep after the late frame is skipped: frames 3 and 4 still wait out their interval.
    const std::vector<double> expected = {0.015, 0.015, 0.015};
    ASSERT_EQ(platform_.sleeps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(platform_.sleeps[i], expected[i], 1e-9) << i;
    }
}

TEST_F(PlatformCoreTest, ClosingTheGameEndsTheDirector) {
    ASSERT_TRUE(platform_.init({1024, 768}));
    runScene();
    platform_.closeAtPoll = 3;
    int frames = 0;
    EXPECT_TRUE(platform_.runLoop([&](float) { ++frames; }));
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(director().hasEnded());
}

TEST_F(PlatformCoreTest, SteppedPlatformsStepAndDrawButHaveNoLoop) {
    platform_.stepped = true;
    ASSERT_TRUE(platform_.init({1024, 768}));
    runScene();
    bool called = false;
    EXPECT_FALSE(platform_.runLoop([&](float) { called = true; }));
    EXPECT_FALSE(called);
    platform_.frame(0.25f); // events first, then three drawn frames
    EXPECT_EQ(platform_.polls, 1);
    EXPECT_EQ(platform_.renderer.frames, 3);
    EXPECT_NEAR(director().time(), 0.25, 1e-6);
}

} // namespace
