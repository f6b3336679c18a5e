// The shared helpers: sprite placement, the tap pulse, the remembered effect, the praise jingles
// and the celebration's sound and emitter.
#include "GameFixture.h"

#include "app/Helpers.h"
#include "engine/particles/ParticleSystem.h"

#include <climits>

namespace gametest {
namespace {

using HelpersTest = GameFixture;
using Effect = engine::RecordingAudio::Effect;

// Needs at least one effect to have been played, since back() of an empty list is undefined.
const Effect& lastEffect(engine::RecordingAudio& a) {
    return a.effects().back();
}

// The two scales differ so that a swap of x and y would show. UINT_MAX has the bits of -1 as a
// signed int, which is why the order comes out as -1.
TEST_F(HelpersTest, CreateSpriteAddsPlacesAndScales) {
    engine::Node* parent = screen();
    engine::Sprite* s = createSprite(parent, "home.png", {10, 20}, UINT_MAX, 2.0f, 0.5f);
    EXPECT_EQ(s->parent(), parent);
    EXPECT_EQ(s->localZOrder(), -1) << "all ones is handed on as -1";
    EXPECT_EQ(s->position(), engine::Vec2(10, 20));
    EXPECT_FLOAT_EQ(s->scaleX(), 2.0f);
    EXPECT_FLOAT_EQ(s->scaleY(), 0.5f);
    EXPECT_EQ(s->texture(), "home.png");
}

// Starting at 2 and not at 1 shows that the pulse works from the sprite's own scale: it grows to
// 2.1 in 0.2 s and is back at 2.0 after 0.4 s. No action may be left running, or it could go on
// changing the scale.
TEST_F(HelpersTest, TapEffectPulsesFromTheScaleAtTheTap) {
    engine::Sprite* s = createSprite(screen(), "home.png", {0, 0}, 0, 2.0f, 2.0f);
    TapEffect(s);
    wait(0.2f);
    EXPECT_NEAR(s->scale(), 2.1f, 1e-3);
    wait(0.2f);
    EXPECT_NEAR(s->scale(), 2.0f, 1e-3);
    EXPECT_EQ(s->numberOfRunningActions(), 0);
}

// Calls recorded before the test are cleared, so the single one left is StopSFX's own. With
// nothing remembered it still calls the engine, passing the id 0.
TEST_F(HelpersTest, StopSFXBeforeAnyRememberedEffectStopsIdZero) {
    audio().clearCalls();
    StopSFX();
    ASSERT_EQ(audio().calls().size(), 1u);
    EXPECT_EQ(audio().calls()[0].name, "stopEffect");
    EXPECT_FLOAT_EQ(audio().calls()[0].value, 0.0f);
    EXPECT_EQ(SFX, 0);
}

// SFX holds the id of the last effect started by playSFX. The second playSFX stops the first
// through that id, while sparkle.mp3, started by playSound, was not remembered and plays on.
TEST_F(HelpersTest, PlaySFXCutsOffOnlyTheRememberedEffect) {
    playSFX("Sparkle68.mp3");
    const int first = SFX;
    playSound("sparkle.mp3");
    playSFX("Sparkle72.mp3");
    EXPECT_NE(SFX, first);
    EXPECT_EQ(audio().playingFiles(), (std::vector<std::string>{"sparkle.mp3", "Sparkle72.mp3"}));
    const Effect& e = lastEffect(audio());
    EXPECT_EQ(e.id, SFX);
    EXPECT_FALSE(e.loop);
    EXPECT_FLOAT_EQ(e.pitch, 1.0f);
    EXPECT_FLOAT_EQ(e.pan, 0.0f);
    EXPECT_FLOAT_EQ(e.gain, 1.0f);

    StopSFX();
    EXPECT_EQ(audio().playingFiles(), (std::vector<std::string>{"sparkle.mp3"}));
    EXPECT_EQ(SFX, e.id) << "StopSFX keeps the id";
}

// An empty name still goes through the usual steps: the remembered effect is stopped, a new one is
// recorded and its id replaces the old. Nothing is heard afterwards, but SFX has changed.
TEST_F(HelpersTest, PlaySFXWithNoFileSilencesAndRemembersTheNewId) {
    playSFX("Sparkle68.mp3");
    const int rub = SFX;
    playSFX("");
    EXPECT_NE(SFX, rub);
    EXPECT_EQ(SFX, lastEffect(audio()).id);
    EXPECT_TRUE(audio().playingFiles().empty());
}

// Both sounds play side by side and SFX stays 0, so a later StopSFX or playSFX does not cut them
// off.
TEST_F(HelpersTest, TapSoundsAreOneShots) {
    TapItem();
    TapButton();
    EXPECT_EQ(audio().playingFiles(),
              (std::vector<std::string>{"TapButton63.mp3", "buttonup.mp3"}));
    EXPECT_EQ(SFX, 0);
}

TEST_F(HelpersTest, AppreciationPicksOneToEightAndRemembersIt) {
    std::set<std::string> seen;
    // With eight equally likely files, the chance that 400 draws miss one is below 1 in 10^22, so
    // a failure here points to the choice and not to bad luck.
    for (int i = 0; i < 400; ++i) {
        Appreciation();
        seen.insert(lastEffect(audio()).file);
        EXPECT_EQ(SFX, lastEffect(audio()).id);
    }
    std::set<std::string> expected;
    for (int n = 1; n <= 8; ++n) {
        expected.insert("Appreciation" + std::to_string(n) + ".mp3");
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(audio().playingFiles().size(), 1u) << "each cuts off the one before";
}

// Searches the direct children from the back, so that after repeated setParticle calls it finds
// the emitter added last and not an earlier one. Gives null when there is none.
engine::ParticleSystem* lastEmitter(engine::Node* parent) {
    for (auto it = parent->children().rbegin(); it != parent->children().rend(); ++it) {
        if (auto* p = dynamic_cast<engine::ParticleSystem*>(it->get())) {
            return p;
        }
    }
    return nullptr;
}

// given is the place passed to setParticle and placed is where the emitter must end up. name
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct ParticleCase {
    const char* name;
    engine::Size window;
    bool phase;
    engine::Vec2 given;
    const char* file;
    engine::Vec2 placed;
    float scaleY;
    std::set<std::string> sounds;
};

// The portrait case: a host's view filling a square window.
class SetParticleTest : public GameFixture, public ::testing::WithParamInterface<ParticleCase> {
protected:
    void SetUp() override {
        const engine::Size w = GetParam().window;
        // The square 800 by 800 window is not wider than it is high, so it takes the WholeWindow
        // view.
        launch(w, false, w.width > w.height ? HostView::Landscape : HostView::WholeWindow);
    }
};

TEST_P(SetParticleTest, PlaysASparkleAndPlacesTheEmitter) {
    const ParticleCase& c = GetParam();
    std::set<std::string> heard;
    // The sound is random, so the call is repeated until the whole set should have been heard.
    // With four equally likely sounds, 64 rounds miss one about 4 times in 100 million. File,
    // place, order and flip are checked in each round, as they must not vary.
    for (int i = 0; i < 64; ++i) {
        setParticle(screen(), c.given, c.phase);
        heard.insert(lastEffect(audio()).file);
        engine::ParticleSystem* emitter = lastEmitter(screen());
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->file(), c.file);
        EXPECT_EQ(emitter->position(), c.placed);
        EXPECT_EQ(emitter->localZOrder(), 1000);
        EXPECT_FLOAT_EQ(emitter->scaleY(), c.scaleY);
    }
    EXPECT_EQ(heard, c.sounds);
    EXPECT_EQ(SFX, 0) << "sparkles are one-shots";
}

// A finished tool puts its emitter at the given place. A finished phase ignores that place, uses
// one that depends on the view, and turns the emitter upside down with a y scale of -1.
INSTANTIATE_TEST_SUITE_P(
    Variants, SetParticleTest,
    ::testing::Values(ParticleCase{"ToolDone",
                                   {1280, 720},
                                   false,
                                   {100, 200},
                                   "ToolCompleteParticle.plist",
                                   {100, 200},
                                   1.0f,
                                   {"sparkle.mp3", "Sparkle68.mp3", "Sparkle72.mp3",
                                    "Sparkle77.mp3"}},
                      ParticleCase{"PhaseDoneLandscape",
                                   {1280, 720},
                                   true,
                                   {100, 200},
                                   "PhaseCompleteParticle.plist",
                                   {512, 888},
                                   -1.0f,
                                   {"Sparkle93.mp3", "Sparkle73.mp3", "Sparkle95.mp3"}},
                      ParticleCase{"PhaseDonePortrait",
                                   {800, 800},
                                   true,
                                   {5, 5},
                                   "PhaseCompleteParticle.plist",
                                   {384, 1144},
                                   -1.0f,
                                   {"Sparkle93.mp3", "Sparkle73.mp3", "Sparkle95.mp3"}}),
    [](const ::testing::TestParamInfo<ParticleCase>& info) { return info.param.name; });

// The sparkle each low-bit pair of the random value selects, per phase flag.
TEST_F(HelpersTest, SetParticleSoundFollowsTheLowTwoBitsOfOneRandomValue) {
    // The row is the phase flag and the column the two low bits. Sparkle73 fills two columns of
    // the second row, which is why a finished phase has three different sounds and plays that one
    // twice as often.
    const char* const kSounds[2][4] = {
        {"sparkle.mp3", "Sparkle68.mp3", "Sparkle72.mp3", "Sparkle77.mp3"},
        {"Sparkle93.mp3", "Sparkle73.mp3", "Sparkle95.mp3", "Sparkle73.mp3"},
    };
    for (const bool phase : {false, true}) {
        std::set<unsigned> rows;
        // Tries seeds until each of the four bit pairs has come up; the limit of 200 keeps a poor
        // generator from looping forever.
        for (std::uint64_t seed = 1; rows.size() < 4 && seed < 200; ++seed) {
            // Seeds, looks at the first value, then seeds again with the same number, so that
            // setParticle draws the value just seen. With r at 2 and phase true the sound must be
            // Sparkle95.
            engine::seedRandom(seed);
            const unsigned r = engine::random32() & 3u;
            engine::seedRandom(seed);
            setParticle(screen(), {0, 0}, phase);
            EXPECT_EQ(lastEffect(audio()).file, kSounds[phase ? 1 : 0][r])
                << "phase " << phase << ", r " << r;
            rows.insert(r);
        }
        // Without this check the loop could run out of seeds and leave a column untested
        // unnoticed.
        EXPECT_EQ(rows.size(), 4u);
    }
}

} // namespace
} // namespace gametest
