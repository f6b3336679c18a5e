// Log and random source: the line format, the history (its last lines kept, the rest counted),
// thread safety of logging and of reading the history, and a seeded generator that repeats with
// randomRange drawn from one 32-bit value.
#include "engine/base/Log.h"
#include "engine/base/Random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace engine;

// Checks the two global services of the engine's base, the log and the random source. Both keep
// their state outside any object, so a test must first bring it to a known point: the log tests
// start from an empty history and give the sink back afterwards, the random tests seed before they
// draw. Most log tests put in a sink that throws lines away and then read the history, which is
// filled whatever the sink does.
class LogLines : public ::testing::Test {
protected:
    void SetUp() override { clearLogHistory(); }
    // Sinks may refer to locals of a test body, so none may stay behind for the next test.
    // DefaultSinkIsStandardError sets no sink and relies on this reset.
    void TearDown() override { setLogSink(nullptr); }
};

TEST_F(LogLines, LinesArePriorityLetterTagAndText) {
    struct Case {
        LogPriority p;
        const char* line;
    };
    const Case cases[] = {{LogPriority::Verbose, "V/planecare: pos[3]=Vec2(12.50,7.00);"},
                          {LogPriority::Debug, "D/planecare: pos[3]=Vec2(12.50,7.00);"},
                          {LogPriority::Info, "I/planecare: pos[3]=Vec2(12.50,7.00);"},
                          {LogPriority::Warn, "W/planecare: pos[3]=Vec2(12.50,7.00);"},
                          {LogPriority::Error, "E/planecare: pos[3]=Vec2(12.50,7.00);"}};
    // The sink and the history must get the same finished line, so each row is compared with both.
    std::vector<std::string> sunk;
    setLogSink([&](const std::string& l) { sunk.push_back(l); });
    for (const Case& c : cases) {
        log(c.p, "planecare", "pos[%d]=Vec2(%0.2f,%0.2f);", 3, 12.5, 7.0);
        EXPECT_EQ(sunk.back(), c.line);
        EXPECT_EQ(logHistory().back(), c.line);
    }
    EXPECT_EQ(logHistory().size(), 5u);
    EXPECT_EQ(logLetter(LogPriority::Warn), 'W');
}

TEST_F(LogLines, DefaultSinkIsStandardError) {
    testing::internal::CaptureStderr();
    log(LogPriority::Info, "tag", "hello %s", "world");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "I/tag: hello world\n");
}

TEST_F(LogLines, LongLinesAreKeptWhole) {
    setLogSink([](const std::string&) {});
    // The text is far longer than a usual line buffer, so formatting into a fixed one would lose
    // its end, the "!".
    const std::string big(3000, 'x');
    log(LogPriority::Debug, "t", "%s!", big.c_str());
    EXPECT_EQ(logHistory().back(), "D/t: " + big + "!");
}

TEST_F(LogLines, ManyThreadsMayLogAtOnce) {
    setLogSink([](const std::string&) {});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) {
                log(LogPriority::Debug, "thread", "%d %d", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // 4 threads times 250 lines is 1000, well below the limit of the history, so a smaller number
    // means that a line was lost.
    EXPECT_EQ(logHistory().size(), 1000u);
    for (const std::string& l : logHistory()) {
        // rfind() from position 0 tests for the start of the line; two lines mixed into each other
        // would fail it.
        EXPECT_EQ(l.rfind("D/thread: ", 0), 0u) << l;
    }
}

TEST_F(LogLines, TheHistoryKeepsTheLastLinesAndCountsTheOnesDropped) {
    setLogSink([](const std::string&) {});
    const std::size_t extra = 50;
    for (std::size_t i = 0; i < kLogHistoryLines + extra; ++i) {
        log(LogPriority::Debug, "t", "%zu", i);
    }
    const std::vector<std::string> lines = logHistory();
    ASSERT_EQ(lines.size(), kLogHistoryLines);
    EXPECT_EQ(kLogHistoryLines, 10000u);
    EXPECT_EQ(lines.front(), "D/t: " + std::to_string(extra));
    EXPECT_EQ(lines.back(), "D/t: " + std::to_string(kLogHistoryLines + extra - 1));
    EXPECT_EQ(logDropped(), extra);
    clearLogHistory();
    EXPECT_TRUE(logHistory().empty());
    EXPECT_EQ(logDropped(), 0u);
}

TEST_F(LogLines, TheHistoryMayBeReadWhileAnotherThreadLogs) {
    setLogSink([](const std::string&) {});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            log(LogPriority::Debug, "writer", "line %d of a thread that keeps logging", i);
        }
        done = true;
    });
    std::size_t reads = 0;
    std::size_t bad = 0;
    // The writer may finish before the first pass, so the second condition forces at least one
    // read.
    while (!done || reads == 0) {
        for (const std::string& line : logHistory()) {
            // Broken lines are counted and checked once at the end, which spares a check for each
            // of up to 10000 lines a pass.
            bad += line.rfind("D/writer: line ", 0) == 0 ? 0 : 1;
        }
        ++reads;
    }
    writer.join();
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(logHistory().size(), kLogHistoryLines);
    EXPECT_EQ(logDropped(), 20000u - kLogHistoryLines);
}

TEST(RandomSource, ASeededRunRepeatsExactly) {
    seedRandom(1234);
    std::vector<std::uint32_t> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(random32());
    }
    seedRandom(1234);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(random32(), first[static_cast<std::size_t>(i)]);
    }
    // A neighbouring seed must give another start; a generator that ignored its seed would pass
    // the loop above.
    seedRandom(1235);
    EXPECT_NE(random32(), first[0]);
}

TEST(RandomSource, RangeIsDrawnFromOneValue) {
    struct Case {
        float lo, hi;
    };
    for (const Case c : {Case{0, 1}, Case{-45, 45}, Case{0.5f, 2.5f}, Case{10, 10}}) {
        // Seeding twice with 99 lets the test see the raw value that randomRange() is about to
        // use. Should it draw more than one value, or another one, the formula below would not
        // match.
        seedRandom(99);
        const std::uint32_t r = random32();
        seedRandom(99);
        const float v = randomRange(c.lo, c.hi);
        // r is divided by 2 to the 32nd, so the fraction stays below 1 and `hi` is not reached:
        // for -45 to 45, r = 2147483648 gives 0.
        EXPECT_FLOAT_EQ(v, static_cast<float>(c.lo + (double(c.hi) - c.lo) * (r / 4294967296.0)));
        for (int i = 0; i < 1000; ++i) {
            const float x = randomRange(c.lo, c.hi);
            EXPECT_GE(x, c.lo);
            // For 10 to 10 the only possible result is 10, which is not below `hi`.
            if (c.hi > c.lo) {
                EXPECT_LT(x, c.hi);
            }
        }
    }
}

TEST(RandomSource, LowBitsCoverEveryChoice) {
    seedRandom(7);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        // The mask keeps three bits, so there are eight possible values, 0 to 7; a generator with
        // weak low bits would miss some.
        seen.insert(random32() & 7);
    }
    EXPECT_EQ(seen.size(), 8u);
}
