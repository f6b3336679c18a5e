// The grown-ups' gate before rate and more games, as a player meets it on the desktop: a tap on
// the main menu's button makes the game's host call at once, in its place among the game's calls;
// the desktop host then asks the gate (a stand-in for the window's dialog that answers as told)
// with the game paused and silent; passed, it opens the address set for that button once;
// failed, dismissed or without an address, it opens nothing (one log line); then the game goes on.
#include "GameFixture.h"

#include "engine/platform/OutsideLinks.h"
#include "platform/desktop/DesktopHost.h"

namespace gametest {
namespace {

constexpr const char* kRateAddress = "https://example.org/rate?game=planecare";

struct GateCase {
    const char* name;
    const char* button;
    const char* method;
    enum { Right, Wrong, Dismissed } answer;
    std::vector<std::string> opened;
    const char* logLine;
};

class GrownUpGateTest : public GameFixture, public ::testing::WithParamInterface<GateCase> {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        desktop = std::make_unique<engine::DesktopHost>(nullptr, nullptr, false);
        engine::OutsideLinks links;
        links.setAddress("openRateUs", kRateAddress); // more games has none
        desktop->setOutsideLinks(
            links,
            [this](const engine::GateQuestion& q) {
                asked.push_back({director().isPaused(), audio().backgroundMusicVolume(),
                                 audio().effectsVolume()});
                switch (GetParam().answer) {
                case GateCase::Right:
                    return q.right;
                case GateCase::Wrong:
                    return (q.right + 1) % 3;
                default:
                    return -1;
                }
            },
            [this](const std::string& address) { opened.push_back(address); });
        engine::setHostCalls(desktop.get());
    }
    void TearDown() override {
        GameFixture::TearDown();
        desktop.reset();
    }

    struct Asked {
        bool paused;
        float music, effects;
    };
    std::unique_ptr<engine::DesktopHost> desktop;
    std::vector<Asked> asked;
    std::vector<std::string> opened;
};

TEST_P(GrownUpGateTest, TheHostCallComesFirstThenTheGateWithTheGamePausedThenItsOutcome) {
    const GateCase& c = GetParam();
    wait(2.5f); // the menu listens from 2 s
    const int before = logCount(std::string("D/host: ") + c.method);
    touch(engine::TouchPhase::Began,
          {node(c.button)->boundingBox().midX(), node(c.button)->boundingBox().midY()});
    EXPECT_EQ(logCount(std::string("D/host: ") + c.method), before + 1) << "called at the tap";
    EXPECT_TRUE(asked.empty()) << "the gate waits for the frame's work to end";
    touch(engine::TouchPhase::Ended, {0, 0});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].paused) << "the game is paused under the gate";
    EXPECT_EQ(asked[0].music, 0.0f);
    EXPECT_EQ(asked[0].effects, 0.0f);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(logCount(c.logLine), 1);
    EXPECT_FALSE(director().isPaused()) << "the game goes on";
    EXPECT_EQ(audio().backgroundMusicVolume(), 1.0f) << "with its sound, as from the background";
    const double time = director().time();
    wait(1.0f);
    EXPECT_GT(director().time(), time);
    EXPECT_EQ(screenName(), "MainScreen");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GrownUpGateTest,
    ::testing::Values(
        GateCase{"RateRight",
                 "rateButton",
                 "openRateUs",
                 GateCase::Right,
                 {kRateAddress},
                 "I/host: openRateUs: opening https://example.org/rate?game=planecare"},
        GateCase{"RateWrong",
                 "rateButton",
                 "openRateUs",
                 GateCase::Wrong,
                 {},
                 "I/host: openRateUs: the grown-ups' gate was not passed; nothing opened"},
        GateCase{"RateDismissed",
                 "rateButton",
                 "openRateUs",
                 GateCase::Dismissed,
                 {},
                 "I/host: openRateUs: the grown-ups' gate was not passed; nothing opened"},
        GateCase{"MoreGamesWithoutAnAddress",
                 "moreGamesButton",
                 "openURL",
                 GateCase::Right,
                 {},
                 "I/host: openURL: no address is set; nothing opened"}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

} // namespace
} // namespace gametest
