// ParticleSystem: reading description files (fixtures beside this file) and the emission and
// motion rules, stepped 1/60 s at a time with a seeded random source; descriptions that ask for
// endless work or memory end in a bound and one line a file.
#include "engine/particles/ParticleSystem.h"
#include "../Bounded.h"
#include "../HostileFiles.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/particles/ParticleConfigLoader.h"
#include "platform/headless/HeadlessPlatform.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Feeds descriptions to ParticleSystem and compares the particles with numbers worked out by hand.
// A test takes a fixture or writes a small description, builds the emitter from it, moves time on
// with simulate() and reads particles(). Two things are shared between tests, the random source
// and the memory of which files were already reported, and both are reset in SetUp(). The counts
// rest on one relation: maxParticles divided by the lifespan gives the births per second, and
// maxParticles also limits how many are alive.
constexpr float kStep = 1.0f / 60.0f;

// Built on the source directory given at compile time, so the tests do not depend on the folder
// they are started from.
std::string fixture(const std::string& name) {
    return std::string(PLANECARE_SOURCE_DIR) + "/tests/engine/fixtures/" + name;
}

// Opened as binary so that the bytes of a picture come back unchanged. A file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int logLinesTagged(const std::string& tag) {
    // The needle begins behind the priority letter, as in "W/particles: ", so warnings and errors
    // are counted alike.
    const std::string needle = "/" + tag + ": ";
    const std::vector<std::string> lines = logHistory();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(needle) != std::string::npos;
    }));
}

// A description with the given <real> keys, written to the test's temporary directory.
std::string writePlist(const std::string& name,
                       std::initializer_list<std::pair<const char*, double>> keys) {
    // The same name gives the same path, so a second call overwrites the file. The stream closes
    // when the function returns, so the description is complete before an emitter reads it.
    const std::string path = testing::TempDir() + "planecare_particles_" + name + ".plist";
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys) {
        // The stream writes very large and very small values with an exponent, 1e12 as "1e+12", so
        // the reader has to understand that form too.
        out << "  <key>" << key << "</key><real>" << value << "</real>\n";
    }
    out << "</dict>\n</plist>\n";
    return path;
}

// Calls the emitter directly, so it needs neither a scene nor a director.
void run(ParticleSystem& ps, int frames) {
    for (int i = 0; i < frames; ++i) {
        ps.simulate(kStep);
    }
}

class ParticleSystemTest : public testing::Test {
protected:
    void SetUp() override {
        clearLogHistory();
        // A file is reported once and then remembered. Without forgetting, a file already reported
        // by an earlier test would log nothing and the counts would depend on the order of tests.
        forgetParticleFileReports();
        seedRandom(1234);
    }
};

TEST_F(ParticleSystemTest, ReadsEveryValueKindAndIgnoresUnknownKeys) {
    ParticleSystem ps(fixture("particle_full.plist"));
    ASSERT_TRUE(ps.isValid());
    EXPECT_TRUE(ps.isActive());
    const ParticleConfig& c = ps.config();
    EXPECT_EQ(c.maxParticles, 40);     // <integer>
    EXPECT_FLOAT_EQ(c.duration, 2.5f); // <real>
    EXPECT_EQ(c.emitterType, 0);       // <false/>
    EXPECT_FLOAT_EQ(c.life, 0.75f);
    EXPECT_FLOAT_EQ(c.lifeVar, 0.25f);
    EXPECT_FLOAT_EQ(c.angle, 45);
    EXPECT_FLOAT_EQ(c.angleVar, 10);
    // Two keys, one for x and one for y, end up in one vector.
    EXPECT_EQ(c.posVar, Vec2(3, 4));
    EXPECT_FLOAT_EQ(c.startSize, 24); // a numeric <string>
    EXPECT_FLOAT_EQ(c.endSize, 8);
    EXPECT_FLOAT_EQ(c.startColor.r, 0.5f);
    EXPECT_FLOAT_EQ(c.startColor.a, 1); // <true/>
    EXPECT_FLOAT_EQ(c.endColor.b, 0.25f);
    EXPECT_TRUE(ps.isAdditive());
    EXPECT_FLOAT_EQ(c.speed, 120);
    EXPECT_EQ(c.gravity, Vec2(-5, -300));
    EXPECT_FLOAT_EQ(c.tangentialAccel, 7);
    EXPECT_FLOAT_EQ(c.rotatePerSecond, 30);
    // The description names only the picture; the loader turns that into a path beside the
    // description. As that file exists, no embedded data is kept, which the next check shows.
    EXPECT_EQ(c.textureFile, fixture("particle_dot.png"));
    EXPECT_TRUE(c.textureData.empty());
    // "speedVariance" holds no number: it keeps its default and is reported once.
    EXPECT_FLOAT_EQ(c.speedVar, 0);
    EXPECT_EQ(logLinesTagged("particles"), 1);
}

TEST_F(ParticleSystemTest, MissingKeysTakeTheDefaults) {
    ParticleSystem ps(fixture("particle_minimal.plist"));
    ASSERT_TRUE(ps.isValid());
    const ParticleConfig& c = ps.config();
    EXPECT_FLOAT_EQ(c.speed, 10);
    EXPECT_EQ(c.maxParticles, 100);
    EXPECT_FLOAT_EQ(c.duration, -1);
    EXPECT_EQ(c.emitterType, 0);
    EXPECT_FLOAT_EQ(c.life, 1);
    EXPECT_FLOAT_EQ(c.angle, 90);
    EXPECT_FLOAT_EQ(c.startSize, 16);
    // -1 is not a size but means that a particle keeps its start size; the test of linear change
    // shows the effect.
    EXPECT_FLOAT_EQ(c.endSize, -1);
    EXPECT_EQ(c.startColor, (Color4F{1, 1, 1, 1}));
    EXPECT_EQ(c.endColor, (Color4F{1, 1, 1, 0}));
    EXPECT_EQ(c.blendSrc, 770);
    EXPECT_EQ(c.blendDst, 771);
    EXPECT_FALSE(ps.isAdditive());
    EXPECT_TRUE(c.textureFile.empty());
    EXPECT_TRUE(c.textureData.empty());
    // Leaving keys out is normal and must not be logged, unlike a key with an unusable value.
    EXPECT_EQ(logLinesTagged("particles"), 0);
}

TEST_F(ParticleSystemTest, UnusableFileLogsOnceAndGivesAnEmitterThatEmitsNothing) {
    const std::string fifo = testing::TempDir() + "planecare_particles_fifo.plist";
    // mkfifo() fails when the name exists, so a pipe left by a broken-off run is removed first.
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder can be named like a file but holds no description, so it must end like the other
    // bad paths.
    const std::string folder = testing::TempDir();
    for (const std::string& path :
         {fixture("particle_absent.plist"), fixture("particle_malformed.plist"),
          fixture("particle_not_plist.plist"), fixture("particle_no_dict.plist"), fifo, folder}) {
        SCOPED_TRACE(path);
        // Only the history is cleared, not the memory of reported files: every path occurs once in
        // the list, so each still gets its own line.
        clearLogHistory();
        const bounded::Watchdog watchdog; // an open of the FIFO would wait for a writer
        for (int emitter = 0; emitter < 3; ++emitter) {
            ParticleSystem ps(path);
            EXPECT_FALSE(ps.isValid());
            EXPECT_FALSE(ps.isActive());
            run(ps, 60);
            // start() must not bring an emitter without a description to life; the second run
            // shows that it stays empty.
            ps.start();
            run(ps, 60);
            EXPECT_TRUE(ps.particles().empty());
            EXPECT_FALSE(ps.isActive());
        }
        EXPECT_EQ(logLinesTagged("particles"), 1) << "once per file, not per emitter";
    }
    std::remove(fifo.c_str());
}

TEST_F(ParticleSystemTest, ShortLifespansEmitAtMostMaxParticlesAFrame) {
    struct Case {
        int maxParticles;
        double life;
    };
    // The first spun for ever in the emission loop; the second took 1.7 million turns a frame.
    for (const Case k : {Case{100, 1e-9}, Case{10000, 1e-4}, Case{50, 1e-30}}) {
        SCOPED_TRACE(testing::Message() << k.maxParticles << " / " << k.life << " s");
        clearLogHistory();
        // The births asked for are maxParticles / life: 10000 / 0.0001 s is 100 million a second,
        // or 1.7 million in a frame of 1/60 s. The count is part of the file name, so each case
        // has its own file and gets its own report.
        const std::string file = writePlist(
            "short" + std::to_string(k.maxParticles),
            {{"maxParticles", k.maxParticles}, {"particleLifespan", k.life}, {"speed", 50}});
        const bounded::Watchdog watchdog;
        for (int emitter = 0; emitter < 2; ++emitter) {
            ParticleSystem ps(file);
            for (int i = 0; i < 30; ++i) {
                ps.simulate(kStep);
                // Checked after every frame, as an overshoot in a single frame might be gone again
                // at the end.
                EXPECT_LE(ps.particles().size(), static_cast<std::size_t>(k.maxParticles));
            }
        }
        EXPECT_EQ(logLinesTagged("particles"), 1) << "the clamp is said once per file";
    }
}

TEST_F(ParticleSystemTest, TooManyParticlesAreCappedAndSaidOncePerFile) {
    // 1e12 does not fit into an int, so the limit has to be applied to the number before it is
    // converted.
    const std::string file = writePlist("many", {{"maxParticles", 1e12}, {"speed", 1}});
    for (int emitter = 0; emitter < 3; ++emitter) {
        ParticleSystem ps(file);
        // The configuration shows the capped value, so later sums such as the emission rate use
        // 10000 too.
        EXPECT_EQ(ps.config().maxParticles, 10000);
    }
    EXPECT_EQ(logLinesTagged("particles"), 1);
}

TEST_F(ParticleSystemTest, EmbeddedPictureIsDecodedWhenTheFileIsMissing) {
    ParticleSystem ps(fixture("particle_embedded.plist"));
    ASSERT_TRUE(ps.isValid());
    // The named picture is not there, so the path is left empty and the decoded bytes stand in for
    // it. They must equal the picture file byte for byte.
    EXPECT_TRUE(ps.config().textureFile.empty());
    EXPECT_EQ(ps.config().textureData, readFile(fixture("particle_dot.png")));
    EXPECT_EQ(logLinesTagged("particles"), 0);

    ParticleSystem bad(fixture("particle_bad_embedded.plist"));
    EXPECT_TRUE(bad.isValid()); // falls back to the soft dot
    EXPECT_TRUE(bad.config().textureData.empty());
    // The good file logged nothing, so this one line comes from the bad one.
    EXPECT_EQ(logLinesTagged("particles"), 1);
}

TEST_F(ParticleSystemTest, EmbeddedPicturesInflateOnlyAsFarAsTheirSizeNeeds) {
    using hostile::deflatedZeros;
    using hostile::Wrapper;
    // `decodes` tells whether the picture is kept. The emitter is valid in either case, since a
    // refused picture costs only the picture.
    struct Case {
        const char* what;
        std::string packed;
        bool decodes;
    };
    const Case cases[] = {
        {"a small picture", deflatedZeros(hostile::transparentPng(16, 16), 0, Wrapper::Gzip), true},
        {"a small picture, zlib", deflatedZeros(hostile::transparentPng(16, 16), 0, Wrapper::Zlib),
         true},
        // Inflated in full, this took more memory than the test may use.
        {"a 16 x 16 picture followed by 300 MB",
         deflatedZeros(hostile::pngHeader(16, 16), 300u << 20, Wrapper::Gzip), false},
        {"300 MB of zeros", deflatedZeros("", 300u << 20, Wrapper::Gzip), false},
        {"a header of 100000 x 100000",
         deflatedZeros(hostile::pngHeader(100000, 100000), 1u << 20, Wrapper::Gzip), false},
        {"a header of 4097 x 1", deflatedZeros(hostile::pngHeader(4097, 1), 0, Wrapper::Gzip),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLogHistory();
        const bounded::Watchdog watchdog;
        // One path serves all cases, each overwriting the last.
        const std::string path = testing::TempDir() + "planecare_particles_embedded.plist";
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the emitter opens it.
        std::ofstream(path) << "<plist><dict><key>textureImageData</key><string>"
                            << hostile::base64(c.packed) << "</string></dict></plist>";
        // The path stays the same from case to case, so without this only the first refused
        // picture would be logged.
        forgetParticleFileReports();
        ParticleSystem ps(path);
        EXPECT_TRUE(ps.isValid());
        EXPECT_EQ(!ps.config().textureData.empty(), c.decodes);
        EXPECT_EQ(logLinesTagged("particles"), c.decodes ? 0 : 1);
    }
    // Inflating the 300 MB inputs in full would show up here even if the memory had been given
    // back since, because this is a peak value. It is read once, after all cases.
    EXPECT_LT(bounded::peakMemoryMb(), bounded::kMemoryMb);
}

TEST_F(ParticleSystemTest, EmitsMaxParticlesOverLifePerSecondAndNeverMore) {
    struct Case {
        int maxParticles;
        float life;
        int frames;
        int alive;
    };
    // Third row: 10 / 0.5 s is 20 births a second, so 20 could be born in 60 frames, but no more
    // than 10 may be alive at a time. The first row gives 100 / 2 s, 50 a second, and nobody
    // reaches the age of 2 s within one second.
    const Case cases[] = {
        {100, 2.0f, 60, 50},  // 50 per second, none dead yet
        {100, 1.0f, 30, 50},  // 100 per second for half a second
        {10, 0.5f, 60, 10},   // steady state at the cap
        {100, 1.0f, 180, 100} // long run: dying and emitting balance at the cap
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.maxParticles << " / " << k.life << " s, " << k.frames << " frames");
        // Rewritten for every case; the emitter takes its values from the file when it is built.
        ParticleSystem ps(writePlist(
            "rate",
            {{"maxParticles", k.maxParticles}, {"particleLifespan", k.life}, {"speed", 50}}));
        EXPECT_FLOAT_EQ(ps.emissionRate(), k.maxParticles / k.life);
        // The greatest count of any frame is kept, because the final count alone would not show a
        // short overshoot.
        std::size_t most = 0;
        for (int i = 0; i < k.frames; ++i) {
            ps.simulate(kStep);
            most = std::max(most, ps.particles().size());
        }
        // One more or less is allowed, since 1/60 has no exact float and a birth or death at the
        // edge may fall into the next frame.
        EXPECT_NEAR(static_cast<int>(ps.particles().size()), k.alive, 1);
        EXPECT_LE(most, static_cast<std::size_t>(k.maxParticles));
    }
}

TEST_F(ParticleSystemTest, SameSeedGivesTheSameParticles) {
    auto snapshot = [](std::uint64_t seed) {
        // Seeded before the emitter exists, so that any number drawn from then on belongs to the
        // repeated run.
        seedRandom(seed);
        ParticleSystem ps(fixture("particle_full.plist"));
        run(ps, 30);
        std::ostringstream out;
        for (const Particle& p : ps.particles()) {
            out << p.pos.x << ',' << p.pos.y << ',' << p.size << ',' << p.color.r << ';';
        }
        return out.str();
    };
    const std::string first = snapshot(7);
    // Two empty snapshots would be equal as well, so the comparison below needs this check to mean
    // something.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(snapshot(7), first);
    EXPECT_NE(snapshot(8), first);
}

TEST_F(ParticleSystemTest, DurationEndsEmissionAndTheEmitterStaysInTheTree) {
    Node parent;
    auto* ps = parent.addChild(ParticleSystem::create(
        writePlist("duration", {{"maxParticles", 100}, {"duration", 0.5}, {"speed", 20}})));
    // 100 births a second for 0.5 s gives 50, and the 30 frames cover exactly that time.
    run(*ps, 30);
    EXPECT_FALSE(ps->isActive());
    EXPECT_EQ(ps->particles().size(), 50u);
    // 100 frames in all are 1.67 s, later than 0.5 s plus the lifespan of 1 s, so nobody is left.
    run(*ps, 70); // the last one, born at 0.5 s, has lived its second
    EXPECT_TRUE(ps->particles().empty());
    // An emitter that has run out does not take itself out of its parent; removing it is left to
    // the owner.
    EXPECT_EQ(ps->parent(), &parent);
    EXPECT_TRUE(ps->isValid());
}

TEST_F(ParticleSystemTest, StopLetsLiveParticlesFinishAndStartEmitsAgain) {
    ParticleSystem ps(writePlist("stop", {{"maxParticles", 100}, {"speed", 20}}));
    // Half a second at 100 a second: 50 particles, the oldest 0.5 s old and the newest just born.
    run(ps, 30);
    ps.stop();
    EXPECT_FALSE(ps.isActive());
    EXPECT_EQ(ps.particles().size(), 50u);
    run(ps, 45); // at 1.25 s those born in the first quarter second have lived theirs
    EXPECT_NEAR(static_cast<int>(ps.particles().size()), 25, 1);
    // The clock now stands at 95 frames or 1.58 s, past the 1.5 s at which the last particle ends.
    run(ps, 20);
    EXPECT_TRUE(ps.particles().empty());

    ps.start();
    EXPECT_TRUE(ps.isActive());
    run(ps, 30);
    // Again exactly 50: the pause must not count as emission time, or births would be made up for
    // at the restart.
    EXPECT_EQ(ps.particles().size(), 50u);
}

TEST_F(ParticleSystemTest, MovingEmitterLeavesATrailInItsParentSpace) {
    // 100 particles over 10 s are 10 births a second, so 60 frames bring 10, and none of them dies
    // during the test.
    ParticleSystem ps(writePlist("trail", {{"maxParticles", 100}, {"particleLifespan", 10}}));
    std::set<float> emitterXs;
    for (int i = 1; i <= 60; ++i) {
        // The emitter is moved before each simulate(), so a particle is born at one of the
        // recorded places. Both use the same float expression, which allows the exact look-up in
        // the set below.
        ps.setPosition(10.0f * static_cast<float>(i), 300);
        emitterXs.insert(10.0f * static_cast<float>(i));
        ps.simulate(kStep);
    }
    ASSERT_EQ(ps.particles().size(), 10u);
    std::set<float> particleXs;
    for (const Particle& p : ps.particles()) {
        EXPECT_EQ(p.pos, p.origin); // no speed: each stays where it was emitted
        EXPECT_FLOAT_EQ(p.pos.y, 300);
        EXPECT_TRUE(emitterXs.count(p.pos.x)) << p.pos.x;
        particleXs.insert(p.pos.x);
    }
    // Births are about six frames apart and the emitter moves 10 units a frame, so no two share an
    // x. Particles that travelled along with the emitter would fail this.
    EXPECT_EQ(particleXs.size(), 10u);
}

TEST_F(ParticleSystemTest, NegativeYScaleMirrorsTheMotion) {
    const std::string file = writePlist("mirror", {{"maxParticles", 30},
                                                   {"speed", 100},
                                                   {"speedVariance", 20},
                                                   {"angleVariance", 30},
                                                   {"gravityy", -50},
                                                   {"gravityx", 10},
                                                   {"sourcePositionVariancex", 5},
                                                   {"sourcePositionVariancey", 5}});
    auto offsets = [&](float scaleY) {
        // The same seed in both runs makes particle i of one the counterpart of particle i of the
        // other; otherwise the variances would hide the mirroring.
        seedRandom(99);
        ParticleSystem ps(file);
        ps.setPosition(200, 400);
        ps.setScale(1, scaleY);
        run(ps, 20);
        std::vector<Vec2> out;
        for (const Particle& p : ps.particles()) {
            // Taken from the place of birth, so only the motion is compared and not where the
            // particle started.
            out.push_back(p.pos - p.origin);
        }
        return out;
    };
    const std::vector<Vec2> upright = offsets(1);
    const std::vector<Vec2> mirrored = offsets(-1);
    ASSERT_FALSE(upright.empty());
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(upright.size(), mirrored.size());
    for (std::size_t i = 0; i < upright.size(); ++i) {
        EXPECT_FLOAT_EQ(mirrored[i].x, upright[i].x);
        EXPECT_FLOAT_EQ(mirrored[i].y, -upright[i].y);
    }
    // Emitted upwards, so the mirrored ones go down.
    EXPECT_GT(upright.front().y, 0);
    EXPECT_LT(mirrored.front().y, 0);
}

TEST_F(ParticleSystemTest, ColourAndSizeChangeLinearlyFromBirthToDeath) {
    struct Case {
        float finishSize;
        float sizeAtQuarter;
    };
    // After a quarter of its life a particle has gone a quarter of the way: 10 to 30 gives 15, 10
    // to 0 gives 7.5. With -1 the size stays at 10 and does not head for -1.
    for (const Case k : {Case{30, 15}, Case{-1, 10}, Case{0, 7.5f}}) {
        SCOPED_TRACE(k.finishSize);
        // One particle a second, living one second: born at exactly t = 1.
        ParticleSystem ps(writePlist("linear", {{"maxParticles", 1},
                                                {"startParticleSize", 10},
                                                {"finishParticleSize", k.finishSize},
                                                {"startColorGreen", 0},
                                                {"startColorBlue", 0},
                                                {"finishColorRed", 0},
                                                {"finishColorGreen", 0}}));
        // One step of a whole second brings the one birth at its very end, so the particle has age
        // 0 and still its start size.
        ps.simulate(1.0f);
        // Stopped so that no second particle is born while the first one ages.
        ps.stop();
        ASSERT_EQ(ps.particles().size(), 1u);
        EXPECT_FLOAT_EQ(ps.particles()[0].size, 10);
        ps.simulate(0.25f);
        const Particle& p = ps.particles()[0];
        EXPECT_NEAR(p.size, k.sizeAtQuarter, 1e-4);
        // The colour goes from red (1, 0, 0, 1) to (0, 0, 1, 0), the parts not written coming from
        // the defaults: a quarter of the way is 0.75 red, 0.25 blue and 0.75 alpha.
        EXPECT_NEAR(p.color.r, 0.75f, 1e-5);
        EXPECT_NEAR(p.color.g, 0.0f, 1e-5);
        EXPECT_NEAR(p.color.b, 0.25f, 1e-5);
        EXPECT_NEAR(p.color.a, 0.75f, 1e-5);
    }
}

TEST_F(ParticleSystemTest, SettableColourVariancesOverrideTheFile) {
    // The file spreads every channel by 0.5; the game wants a pure yellow tail whatever it says.
    const std::string file = writePlist("variance", {{"maxParticles", 25},
                                                     {"startColorBlue", 0},
                                                     {"finishColorBlue", 0},
                                                     {"finishColorAlpha", 1},
                                                     {"startColorVarianceRed", 0.5},
                                                     {"startColorVarianceGreen", 0.5},
                                                     {"startColorVarianceBlue", 0.5},
                                                     {"finishColorVarianceRed", 0.5},
                                                     {"finishColorVarianceGreen", 0.5},
                                                     {"finishColorVarianceBlue", 0.5}});
    // Compares red, green and blue within a small tolerance and leaves alpha out.
    const auto yellow = [](const Particle& p) {
        return std::fabs(p.color.r - 1) < 1e-4f && std::fabs(p.color.g - 1) < 1e-4f &&
               std::fabs(p.color.b) < 1e-4f;
    };
    // With blue 0 and the other channels at their default 1, the file is yellow at both ends apart
    // from its variances. Any other colour in this run therefore comes from them.
    ParticleSystem spread(file);
    run(spread, 60);
    ASSERT_FALSE(spread.particles().empty());
    EXPECT_FALSE(std::all_of(spread.particles().begin(), spread.particles().end(), yellow))
        << "the file's variance shows";

    ParticleSystem pure(file);
    // Set before the first simulate(), so no particle is born with the values of the file. Both
    // ends need it, since the colour moves from one to the other.
    pure.setStartColor({1, 1, 0, 1});
    pure.setStartColorVar({0, 0, 0, 0});
    pure.setEndColor({1, 1, 0, 1});
    pure.setEndColorVar({0, 0, 0, 0});
    run(pure, 60);
    // The loop below would pass without checking anything if there were no particles.
    ASSERT_FALSE(pure.particles().empty());
    for (const Particle& p : pure.particles()) {
        EXPECT_TRUE(yellow(p)) << p.color.r << " " << p.color.g << " " << p.color.b;
    }
}

TEST_F(ParticleSystemTest, RadiusModeCirclesFromMaxToMinRadius) {
    // Emitter type 1 places particles by radius and angle around the emitter instead of by speed
    // and gravity.
    ParticleSystem ps(writePlist("radius", {{"maxParticles", 1},
                                            {"emitterType", 1},
                                            {"angle", 0},
                                            {"maxRadius", 100},
                                            {"minRadius", 0},
                                            {"rotatePerSecond", 90}}));
    ps.setPosition(50, 60);
    ps.simulate(1.0f);
    ps.stop();
    ASSERT_EQ(ps.particles().size(), 1u);
    // At birth the radius is 100 and the angle 0, so the particle sits 100 to the right of (50,
    // 60).
    EXPECT_NEAR(ps.particles()[0].pos.x, 150, 1e-3);
    EXPECT_NEAR(ps.particles()[0].pos.y, 60, 1e-3);
    // After half of its one second the radius has shrunk from 100 to 50 and the angle has grown by
    // 90 x 0.5 = 45 degrees, which gives about (85.4, 95.4).
    ps.simulate(0.5f);
    const float leg = 50.0f * std::sqrt(0.5f); // radius 50 at 45 degrees
    EXPECT_NEAR(ps.particles()[0].pos.x, 50 + leg, 1e-3);
    EXPECT_NEAR(ps.particles()[0].pos.y, 60 + leg, 1e-3);
}

TEST_F(ParticleSystemTest, RunsThroughTheDirectorWhileInTheRunningScene) {
    // The director is one object for the whole process, so anything left by an earlier test is
    // dropped first.
    Director::instance().reset();
    HeadlessPlatform platform;
    ASSERT_TRUE(platform.init({1024, 768}));
    auto scene = Scene::create();
    auto* ps = scene->addChild(
        ParticleSystem::create(writePlist("director", {{"maxParticles", 100}, {"speed", 20}})));
    Director::instance().runWithScene(std::move(scene));
    // Nothing here calls simulate(); the particles can only come from the update the director
    // gives to running nodes. The tolerance is 2 because the frames are made by the platform and
    // not by the test.
    platform.advance(0.5f);
    EXPECT_NEAR(static_cast<int>(ps->particles().size()), 50, 2);

    // `ps` must not be used after the next advance(), as a removed node is freed at the end of the
    // frame.
    ps->removeFromParent(); // its update is dropped with it
    platform.advance(0.5f);
    // Lets go of the scene while `platform` still exists, and leaves nothing behind for the next
    // test.
    Director::instance().reset();
}

} // namespace
} // namespace engine
