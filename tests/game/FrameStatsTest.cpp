// Frame statistics as a tester meets them: with the statistics on (--stats), every dump says what
// the last frame cost (time, draw calls, quads, textures and their bytes); with them off the dump
// has no such member, so seeded runs still compare byte for byte.
#include "GameFixture.h"

#include "harness/Dump.h"
#include "platform/desktop/OffscreenPlatform.h"

#include <regex>

namespace {

class FrameStatsTest : public gametest::GameFixture {};

TEST_F(FrameStatsTest, TheDumpSaysWhatTheLastFrameCostOnlyWithTheStatisticsOn) {
    wait(3);
    EXPECT_EQ(harness::dumpState().find("\"stats\""), std::string::npos);

    // The main menu drawn offscreen at 1280 x 720.
    engine::OffscreenPlatform offscreen;
    ASSERT_TRUE(offscreen.init({1280, 720}));
    director().setDisplayStats(true);
    for (int i = 0; i < 3; ++i) {
        offscreen.frame(1.0f / 60.0f);
    }
    const std::string dump = harness::dumpState();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        dump, m,
        std::regex(
            R"re("stats": \{"frameMs": ([0-9.]+), "drawCalls": ([0-9]+), "quads": ([0-9]+), "textures": ([0-9]+), "textureBytes": ([0-9]+)\})re")))
        << dump.substr(0, 2000);
    EXPECT_GT(std::stod(m[1]), 0.0);
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_GT(std::stoi(m[3]), 3);
    EXPECT_GT(std::stoi(m[4]), 0);
    EXPECT_GE(std::stod(m[5]), 1024.0 * 1024.0);
    const engine::FrameStats& s = director().frameStats();
    EXPECT_EQ(std::stoi(m[3]), s.render.quads);
    director().setDisplayStats(false);
    offscreen.shutdown();
}

} // namespace
