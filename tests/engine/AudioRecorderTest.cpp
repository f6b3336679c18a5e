// RecordingAudio: effect ids, stopping, volumes and missing files, seen through the recorded state
// and through the backend hooks a real platform fills in.
#include "engine/audio/AudioEngine.h"
#include "engine/base/Assets.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Found relative to the root that the fixture sets in SetUp.
constexpr const char* kTone = "particle_tone.wav"; // a real file among the fixtures

// Records what reaches the backend.
class BackendSpy : public RecordingAudio {
public:
    // Holds music and effects in one list, in the order in which they reached the backend.
    std::vector<std::string> played;
    std::vector<int> stopped;
    std::vector<float> effectVolumes, musicVolumes;
    int musicStops = 0;

protected:
    void backendPlayMusic(const std::string& file, bool) override { played.push_back(file); }
    void backendStopMusic() override { ++musicStops; }
    void backendMusicVolume(float v) override { musicVolumes.push_back(v); }
    void backendPlayEffect(const Effect& e) override { played.push_back(e.file); }
    void backendStopEffect(int id) override { stopped.push_back(id); }
    void backendEffectsVolume(float v) override { effectVolumes.push_back(v); }

public:
    // Plays the part of a sound that ran out by itself, as opposed to one stopped by a call.
    void end(int id) { markEnded(id); }
};

// Counts the lines with the audio tag whatever stands before the slash. The fixture clears the
// history before each test, so only lines of the running test are counted.
int audioLogLines() {
    const std::vector<std::string> lines = logHistory();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("/audio: ") != std::string::npos;
    }));
}

class AudioRecorderTest : public testing::Test {
protected:
    void SetUp() override {
        // Decides which names exist: the tone is found below this directory, while the made-up
        // names are reported as missing.
        Assets::setRoot(std::string(PLANECARE_SOURCE_DIR) + "/tests/engine/fixtures");
        clearLogHistory();
    }
};

TEST_F(AudioRecorderTest, EveryPlayGetsAFreshIdThatIsNeverReused) {
    std::vector<int> ids;
    {
        // This recorder is gone before the next one is made, so a count kept per object would
        // start again and fail the check below.
        BackendSpy a;
        ids.push_back(a.playEffect(kTone, false, 1, 0, 1));
        // A play that makes no sound, with an empty name or a missing file, still uses up an id.
        ids.push_back(a.playEffect("", false, 1, 0, 1));
        ids.push_back(a.playEffect("no_such_sound.wav", false, 1, 0, 1));
        EXPECT_EQ(a.played, std::vector<std::string>{kTone});
    }
    BackendSpy b; // a second recorder in the same process continues the count
    ids.push_back(b.playEffect(kTone, true, 1, 0, 1));
    // Only a lower bound, because the first id depends on how many effects the process has played
    // before. The distances between the ids are exact.
    EXPECT_GE(ids.front(), 1);
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    }
}

TEST_F(AudioRecorderTest, MissingFileIsLoggedOncePerFileAndPlaysNothing) {
    BackendSpy audio;
    audio.playEffect("no_such_sound.wav", false, 1, 0, 1);
    audio.playEffect("no_such_sound.wav", false, 1, 0, 1);
    audio.playEffect("other_missing.wav", false, 1, 0, 1);
    audio.playBackgroundMusic("no_such_music.mp3", true);
    audio.playBackgroundMusic("no_such_music.mp3", true);
    audio.playEffect("", false, 1, 0, 1); // nothing asked for: nothing to report
    // Three different names are missing, two effects and one piece of music, so five failed plays
    // give three lines.
    EXPECT_EQ(audioLogLines(), 3);
    EXPECT_TRUE(audio.played.empty());
    // Asking for music that cannot be found still stops the backend's music, once per request.
    EXPECT_EQ(audio.musicStops, 2);
    EXPECT_TRUE(audio.playingFiles().empty());
    // The three missing effects and the one with the empty name are all recorded, so the record
    // shows what was asked for and not only what sounded.
    ASSERT_EQ(audio.effects().size(), 4u);
    EXPECT_TRUE(audio.effects()[0].missing && audio.effects()[0].stopped);
    // The name asked for is kept even though nothing plays.
    EXPECT_EQ(audio.musicFile(), "no_such_music.mp3");
}

TEST_F(AudioRecorderTest, StopEffectStopsOnlyAPlayingEffectAndIsAlwaysRecorded) {
    BackendSpy audio;
    const int first = audio.playEffect(kTone, true, 1.5f, -0.5f, 0.8f);
    const int second = audio.playEffect(kTone, false, 1, 0, 1);
    // Drops the two plays from the record, so that the five stops are all that is counted below.
    audio.clearCalls();

    // The same id twice, two values below the first valid id, and one far above the ids given so
    // far. Only the first of the five may reach the backend.
    for (const int id : {first, first, 0, -3, second + 1000}) {
        audio.stopEffect(id);
    }
    EXPECT_EQ(audio.stopped, std::vector<int>{first});
    ASSERT_EQ(audio.calls().size(), 5u);
    EXPECT_EQ(audio.calls()[2].name, "stopEffect");
    // Index 2 is the third stop, the one for id 0: the call is recorded with the id as asked, even
    // if no effect has it.
    EXPECT_EQ(audio.calls()[2].value, 0);
    EXPECT_TRUE(audio.effects()[0].stopped);
    EXPECT_FLOAT_EQ(audio.effects()[0].pitch, 1.5f);
    EXPECT_FLOAT_EQ(audio.effects()[0].pan, -0.5f);
    EXPECT_FLOAT_EQ(audio.effects()[0].gain, 0.8f);
    EXPECT_EQ(audio.playingFiles(), std::vector<std::string>{kTone});

    audio.end(second); // finished by itself: not stopped again
    audio.stopAllEffects();
    EXPECT_EQ(audio.stopped, std::vector<int>{first});
    EXPECT_TRUE(audio.playingFiles().empty());

    const int third = audio.playEffect(kTone, true, 1, 0, 1);
    audio.stopAllEffects();
    // Stopping all effects reaches the backend only for those still playing, so `first` and the
    // ended `second` do not appear again.
    EXPECT_EQ(audio.stopped, (std::vector<int>{first, third}));
}

TEST_F(AudioRecorderTest, VolumesAreClampedAndReachTheBackend) {
    struct Case {
        float asked, kept;
    };
    // NaN needs its own rule, since each ordered comparison with it is false and a plain clamp may
    // let it through. It becomes 0, that is, silence.
    const Case cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f},
                          {2.0f, 1.0f}, {0.0f, 0.0f},
                          {1.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    BackendSpy audio;
    audio.playEffect(kTone, true, 1, 0, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.asked);
        audio.setEffectsVolume(k.asked);
        audio.setBackgroundMusicVolume(k.asked);
        EXPECT_EQ(audio.effectsVolume(), k.kept);
        EXPECT_EQ(audio.backgroundMusicVolume(), k.kept);
        EXPECT_EQ(audio.effectVolumes.back(), k.kept);
        EXPECT_EQ(audio.musicVolumes.back(), k.kept);
        // The last call is the one for the music volume, and it is recorded with the clamped
        // value, not the one asked for.
        EXPECT_EQ(audio.calls().back().value, k.kept);
    }
}

TEST_F(AudioRecorderTest, MusicIsOneAtATime) {
    BackendSpy audio;
    audio.playBackgroundMusic(kTone, true);
    EXPECT_EQ(audio.musicFile(), kTone);
    EXPECT_TRUE(audio.musicLoops());
    // An empty name is a request for no music: it clears the file and the loop flag, starts
    // nothing and logs nothing.
    audio.playBackgroundMusic("", false);
    EXPECT_EQ(audio.musicFile(), "");
    EXPECT_FALSE(audio.musicLoops());
    EXPECT_EQ(audio.played, std::vector<std::string>{kTone});
    EXPECT_EQ(audio.musicStops, 1);
    EXPECT_EQ(audioLogLines(), 0);
}

// A long session plays effects for hours: the record keeps the recent ones and the loops still
// playing, however many came before, so a play never scans a record that only grows.
TEST_F(AudioRecorderTest, TheRecordOfEffectsStaysBoundedAndKeepsWhatStillPlays) {
    BackendSpy audio;
    const int firstLoop = audio.playEffect(kTone, true, 1, 0, 1);
    const int secondLoop = audio.playEffect(kTone, true, 1, 0, 1);
    const int stoppedLoop = audio.playEffect(kTone, true, 1, 0, 1);
    // Stopped before the many plays, so this loop is the one the record is free to forget.
    audio.stopEffect(stoppedLoop);
    int last = 0;
    std::size_t most = 0;
    for (int i = 0; i < 50000; ++i) {
        last = audio.playEffect(kTone, false, 1, 0, 1);
        // Measured after every play, because the final size alone would not show how far the
        // record grew in between.
        most = std::max(most, audio.effects().size());
    }
    EXPECT_LT(most, 2100u);
    EXPECT_EQ(audio.effects().back().id, last);
    // The loops still play and can be stopped; the one stopped long ago is forgotten.
    std::vector<int> loops;
    for (const RecordingAudio::Effect& e : audio.effects()) {
        if (e.loop) {
            loops.push_back(e.id);
        }
    }
    // Both loops are older than 50000 other plays and are still there, so old entries are not
    // dropped by age alone.
    EXPECT_EQ(loops, (std::vector<int>{firstLoop, secondLoop}));
    audio.stopEffect(firstLoop);
    audio.stopAllEffects();
    EXPECT_EQ(audio.stopped.front(), stoppedLoop);
    EXPECT_EQ(audio.stopped[1], firstLoop);
    // Searched for rather than expected at a fixed place, because stopAllEffects may also stop
    // recent one-shot effects still in the record.
    EXPECT_NE(std::find(audio.stopped.begin(), audio.stopped.end(), secondLoop),
              audio.stopped.end());
    EXPECT_TRUE(audio.playingFiles().empty());
    EXPECT_LT(audio.calls().size(), std::size_t{1} << 16);
}

} // namespace
} // namespace engine
