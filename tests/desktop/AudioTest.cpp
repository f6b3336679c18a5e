// MixerAudio on SDL's dummy sound driver (real mixing, no sound card): effects get channels and
// fresh ids, stops reach only the effect named, volumes reach the playing channels, sounds that
// end by themselves are marked ended through the main thread, bad or missing files and a missing
// sound device only cost a log line. Sounds are small WAVs written by the test.
#include "DesktopTestSupport.h"

#include "engine/base/Assets.h"
#include "engine/director/Director.h"
#include "platform/desktop/MixerAudio.h"

#include <SDL_mixer.h>

#include <filesystem>

using namespace engine;

namespace {

// Shared by all tests of the suite: filled once before the first test, made the asset root before
// each one and removed after the last, so tests name their files relative to it.
std::string gDir;

// Each test gets its own MixerAudio over a freshly reset Director. Tests start effects through
// play(), then compare two views: SDL_mixer's channels, and the record that effect() looks up by
// id.
class AudioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must run before a MixerAudio opens the device. It leaves a driver already named in the
        // environment alone.
        desktoptest::useHeadlessDrivers();
        gDir = desktoptest::makeTempDir("audio");
        desktoptest::writeWav(gDir + "/long.wav", 2.0);
        desktoptest::writeWav(gDir + "/short.wav", 0.05);
        // Begins like a WAV so that the file is found and opened but fails in decoding, unlike a
        // missing one.
        desktoptest::writeText(gDir + "/bad.wav", "RIFF but not a sound");
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The error_code overload does not throw, so a failed removal cannot fail the suite.
        std::filesystem::remove_all(gDir, ignored);
    }
    void SetUp() override {
        Director::instance().reset();
        Assets::setRoot(gDir);
        clearLogHistory();
        audio_ = std::make_unique<MixerAudio>();
        if (!audio_->hasDevice()) {
            // A skip in SetUp keeps the test body from running; TearDown still runs.
            GTEST_SKIP() << "SDL's dummy sound driver did not open";
        }
    }
    void TearDown() override {
        audio_.reset();
        Director::instance().reset();
    }
    // Loops by default, so an effect holds its channel until the test stops it.
    int play(const char* file, bool loop = true, float gain = 1.0f) {
        return audio_->playEffect(file, loop, 1.0f, 0.0f, gain);
    }
    // Searches afresh on each call. An unknown id gives a default-made Effect, so the reference is
    // valid even when nothing was found.
    const RecordingAudio::Effect& effect(int id) const {
        for (const auto& e : audio_->effects()) {
            if (e.id == id) {
                return e;
            }
        }
        static RecordingAudio::Effect none;
        return none;
    }

    std::unique_ptr<MixerAudio> audio_;
};

TEST_F(AudioTest, EffectsPlayOnTheirOwnChannelsAndStopById) {
    const int a = play("long.wav");
    const int b = play("long.wav");
    EXPECT_EQ(b, a + 1);
    const int chA = audio_->channelOf(a);
    const int chB = audio_->channelOf(b);
    ASSERT_GE(chA, 0);
    ASSERT_GE(chB, 0);
    EXPECT_NE(chA, chB);
    EXPECT_EQ(Mix_Playing(chA), 1);

    audio_->stopEffect(a);
    EXPECT_EQ(Mix_Playing(chA), 0);
    EXPECT_EQ(audio_->channelOf(a), -1);
    EXPECT_EQ(Mix_Playing(chB), 1);
    // Neither id belongs to a playing effect: both calls must change nothing.
    audio_->stopEffect(0);
    audio_->stopEffect(a + 1000);
    EXPECT_EQ(Mix_Playing(chB), 1);

    play("long.wav");
    audio_->stopAllEffects();
    // Asked about -1, Mix_Playing counts the busy channels of the whole mixer.
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_TRUE(audio_->playingFiles().empty());
}

TEST_F(AudioTest, AnEffectThatEndsByItselfIsMarkedEnded) {
    const int id = play("short.wav", false);
    ASSERT_GE(audio_->channelOf(id), 0);
    // The dummy driver mixes in real time; the end arrives as a task for the next frame.
    for (int i = 0; i < 300 && !effect(id).stopped; ++i) {
        // Up to 300 waits of 10 ms, at least 3 s for a sound of 0.05 s; the loop ends as soon as
        // the effect is marked.
        SDL_Delay(10);
        Director::instance().mainLoopStep(0.01f, false);
    }
    EXPECT_TRUE(effect(id).stopped);
    EXPECT_EQ(audio_->channelOf(id), -1);
    // Its channel may go to a new effect; stopping the old id leaves the new one playing.
    const int next = play("long.wav");
    audio_->stopEffect(id);
    EXPECT_GE(audio_->channelOf(next), 0);
}

TEST_F(AudioTest, VolumesReachPlayingChannels) {
    audio_->setEffectsVolume(0.5f);
    const int full = play("long.wav", true, 1.0f);
    const int half = play("long.wav", true, 0.5f);
    // The channel volume is 128 (SDL_mixer's full) x effects volume x the effect's gain: 128 x 0.5
    // x 1 = 64, and 32 with gain 0.5. Passing -1 reads the volume without setting it.
    EXPECT_EQ(Mix_Volume(audio_->channelOf(full), -1), 64);
    EXPECT_EQ(Mix_Volume(audio_->channelOf(half), -1), 32);
    audio_->setEffectsVolume(1.0f);
    EXPECT_EQ(Mix_Volume(audio_->channelOf(full), -1), 128);
    EXPECT_EQ(Mix_Volume(audio_->channelOf(half), -1), 64);

    audio_->playBackgroundMusic("long.wav", true);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    audio_->setBackgroundMusicVolume(0.25f);
    // Music has a volume of its own: 128 x 0.25 = 32.
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    audio_->playBackgroundMusic("", true);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(AudioTest, UnplayableFilesCostOneLogLineAndPlayNothing) {
    struct Case {
        const char* file;
        const char* logged;
    };
    for (const Case& c :
         {Case{"bad.wav", "cannot decode sound"}, Case{"nothere.wav", "nothere.wav"}}) {
        SCOPED_TRACE(c.file);
        clearLogHistory();
        const int first = play(c.file);
        // The second try takes a new id but adds no log line, so a sound asked for repeatedly does
        // not fill the log.
        const int second = play(c.file);
        EXPECT_GT(first, 0);
        EXPECT_EQ(second, first + 1);
        EXPECT_TRUE(effect(first).stopped);
        EXPECT_EQ(audio_->channelOf(first), -1);
        EXPECT_EQ(desktoptest::countLogLines(c.logged), 1);
    }
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST(AudioWithoutDeviceTest, PlaysSilently) {
    // SDL reads the driver's name when its audio starts; with audio already up, the name set below
    // would have no effect.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        GTEST_SKIP() << "another part of this process holds SDL audio";
    }
    Director::instance().reset();
    const char* before = getenv("SDL_AUDIODRIVER");
    // Copied, because setenv may invalidate the pointer getenv gave.
    const std::string saved = before != nullptr ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    clearLogHistory();
    {
        MixerAudio audio;
        EXPECT_FALSE(audio.hasDevice());
        EXPECT_EQ(desktoptest::countLogLines("no sound device; playing silently"), 1);
        // Callers get a usable id without a device too, so they need no special case.
        const int id = audio.playEffect("any.wav", false, 1, 0, 1);
        EXPECT_GT(id, 0);
        audio.setEffectsVolume(0.3f);
        audio.playBackgroundMusic("music.mp3", true);
        audio.stopAllEffects();
        EXPECT_EQ(audio.channelOf(id), -1);
    }
    // A bad name left here would stay for later tests, since useHeadlessDrivers() does not
    // overwrite it.
    if (before != nullptr) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

} // namespace
