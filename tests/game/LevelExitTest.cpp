// Leaving a level silences it: on each of the three ways out (the menu button, the back key, the
// next button) every sound effect the level started stops when the way out starts, and the
// button's own sound plays. The autoplay plays each level until one of its effects plays (or, for
// the next button, until the level is complete); then the row's way out is taken.
#include "GameFixture.h"

#include "levels/LevelTable.h"

namespace gametest {
namespace {

enum class Exit { MenuButton, BackKey, NextButton };

struct ExitCase {
    const char* name;
    int level;
    Exit exit;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

const ExitCase kCases[] = {
    {"cabin menu", 1, Exit::MenuButton},   {"cabin back", 1, Exit::BackKey},
    {"cabin next", 1, Exit::NextButton},   {"galley menu", 2, Exit::MenuButton},
    {"galley back", 2, Exit::BackKey},     {"galley next", 2, Exit::NextButton},
    {"hidden menu", 3, Exit::MenuButton},  {"hidden back", 3, Exit::BackKey},
    {"hidden next", 3, Exit::NextButton},  {"meal menu", 4, Exit::MenuButton},
    {"meal back", 4, Exit::BackKey},       {"meal next", 4, Exit::NextButton},
    {"cockpit menu", 5, Exit::MenuButton}, {"cockpit back", 5, Exit::BackKey},
    {"cockpit next", 5, Exit::NextButton}, {"wash menu", 6, Exit::MenuButton},
    {"wash back", 6, Exit::BackKey},
};

class LevelExitTest : public GameFixture, public ::testing::WithParamInterface<ExitCase> {
protected:
    bool anEffectPlays() { return !audio().playingFiles().empty(); }
};

TEST_P(LevelExitTest, EveryEffectOfTheLevelStopsAndTheButtonSoundPlays) {
    const ExitCase& c = GetParam();
    const LevelRow* row = levelRow(c.level);
    ASSERT_NE(row, nullptr);
    director().replaceScene(row->scene());
    wait(2.1f);
    audio().stopAllEffects(); // what came before the level
    ASSERT_TRUE(playUntil([&] {
        if (!touchesOn()) {
            return false;
        }
        return c.exit == Exit::NextButton ? node("nextButton")->scaleX() >= 1.0f : anEffectPlays();
    }));
    ASSERT_TRUE(anEffectPlays());
    const int lastBefore = audio().effects().back().id;

    switch (c.exit) {
    case Exit::MenuButton:
        tapNode("menuButton");
        break;
    case Exit::BackKey:
        key();
        break;
    case Exit::NextButton:
        tapNode("nextButton");
        break;
    }
    std::vector<std::string> after;
    for (const engine::RecordingAudio::Effect& e : audio().effects()) {
        if (e.id <= lastBefore) {
            EXPECT_TRUE(e.stopped) << e.file << " plays on after the way out";
        } else if (!e.stopped) {
            after.push_back(e.file);
        }
    }
    if (c.exit == Exit::BackKey) {
        EXPECT_TRUE(after.empty());
    } else {
        EXPECT_EQ(after, std::vector<std::string>{"buttonup.mp3"}) << "the button's own sound";
    }
    wait(2.0f);
    EXPECT_NE(screenName(), row->screen) << "the level was left";
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LevelExitTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace gametest
