// Two hands on the glass, on every screen: finger A is busy with something while finger B comes
// down, moves and lifts somewhere else, through the real dispatcher with two touch ids. A screen
// follows one finger at a time, so B changes nothing: what A carries stays under A and arrives
// where A takes it, and nothing B does is served. Each row is one screen.
#include "GameFixture.h"

#include "app/ScreenSupport.h"
#include "levels/LevelTable.h"
#include "menus/LevelScreen.h"

namespace gametest {
namespace {

using engine::TouchPhase;
using engine::Vec2;

constexpr int kA = 1; // fingers as a touch screen numbers them
constexpr int kB = 2;

class TwoFingers : public GameFixture {
public:
    // The running screen's layer point of a node's position, wherever its parent is.
    Vec2 at(const std::string& name) {
        engine::Node* n = node(name);
        EXPECT_NE(n, nullptr) << name;
        if (n == nullptr) {
            return {};
        }
        const engine::Node* parent = n->parent();
        return parent == screen()
                   ? n->position()
                   : screen()->convertToNodeSpace(parent->convertToWorldSpace(n->position()));
    }
    void down(Vec2 p, int finger) { touch(TouchPhase::Began, p, finger); }
    void move(Vec2 p, int finger) { touch(TouchPhase::Moved, p, finger); }
    void up(Vec2 p, int finger) { touch(TouchPhase::Ended, p, finger); }
    // Finger B comes down at `p`, moves about and lifts, all while A stays down.
    void fingerBPlays(Vec2 p) {
        down(p, kB);
        move(p + Vec2(40, 30), kB);
        move(p + Vec2(-40, 60), kB);
        up(p + Vec2(-40, 60), kB);
    }
    void openLevel(int number) {
        const LevelRow* row = levelRow(number);
        ASSERT_NE(row, nullptr);
        director().replaceScene(row->scene());
    }
    using GameFixture::node;
    using GameFixture::playUntil;
    using GameFixture::screenName;
    using GameFixture::sprite;
    using GameFixture::tap;
    using GameFixture::touchesOn;
    using GameFixture::wait;
};

struct Case {
    const char* name;
    int level; // 0: the main menu, -1: level select
    std::function<void(TwoFingers&)> play;
};

void mainMenu(TwoFingers& t) {
    const Vec2 sound = t.at("soundButton");
    t.down({300, 150}, kA); // a hand resting on the picture, on no button
    t.tap(sound, kB);
    EXPECT_EQ(Music, 1) << "the sound button is not served while A rests";
    t.up({300, 150}, kA);
    t.tap(sound, kB);
    EXPECT_EQ(Music, 0) << "once A is gone, B's new touch is";
}

void levelSelect(TwoFingers& t) {
    const Vec2 home = t.at("homeButton");
    t.down({512, 60}, kA);
    t.tap(home, kB);
    t.wait(2.0f);
    EXPECT_EQ(t.screenName(), "LevelScreen");
    t.up({512, 60}, kA);
    t.tap(home, kB);
    t.wait(2.0f);
    EXPECT_EQ(t.screenName(), "MainScreen");
}

void cabinItem(TwoFingers& t) {
    const Vec2 item = t.at("dustbinItems[0]");
    t.down(item, kA);
    t.move(item + Vec2(20, 0), kA);
    t.fingerBPlays({700, 300});
    engine::Sprite* carried = t.sprite("dustbinItems[0]");
    EXPECT_EQ(carried->position(), item + Vec2(20, 100)) << "B neither drags it nor sends it home";
    EXPECT_EQ(carried->numberOfRunningActions(), 0u);
    // A carries it on into the bin: its mouth is 50 wide from x = 183 (less the inset), at
    // y = 219 in the cabin.
    const float inset = isIphone5 ? 130.0f : 0.0f;
    t.move({208 - inset, 219 + 25 - 100}, kA);
    t.wait(0.6f);
    EXPECT_EQ(carried->scaleX(), 0.0f) << "binned";
}

void galleyRub(TwoFingers& t) {
    ASSERT_TRUE(t.playUntil([&t] {
        engine::Sprite* tool = t.sprite("panelItems[1]");
        return tool->scaleX() == 1.0f && tool->numberOfRunningActions() == 0 && t.touchesOn();
    }));
    const Vec2 tool = t.at("panelItems[1]");
    const Vec2 dust = t.at("wallDusts[0]");
    engine::Sprite* dirt = t.sprite("wallDusts[0]");
    const int before = dirt->opacity();
    t.down(tool, kA);
    t.move({dust.x, dust.y - 100}, kA); // the tool rides 100 above the finger, onto the dust
    t.down({dust.x, dust.y - 100}, kB);
    t.move({dust.x + 5, dust.y - 100}, kB);
    EXPECT_EQ(before - dirt->opacity(), 5) << "one move of A rubs, B's moves do not";
    EXPECT_EQ(t.sprite("panelItems[1]")->position(), dust);
    t.up({dust.x, dust.y - 100}, kB);
    EXPECT_EQ(t.sprite("panelItems[1]")->numberOfRunningActions(), 0u) << "B's lift sends it not";
    t.up({dust.x, dust.y - 100}, kA);
}

void hiddenMagnifier(TwoFingers& t) {
    const Vec2 magnifier = t.at("magnifier");
    const Vec2 hidden = t.at("hiddenItems[1]");
    t.down(magnifier, kA);
    t.move({400, 50}, kA); // over no hiding place
    t.down({hidden.x, hidden.y - 100}, kB);
    t.move({hidden.x, hidden.y - 100}, kB);
    EXPECT_EQ(t.sprite("magnifier")->position(), Vec2(400, 150)) << "B moves it not";
    EXPECT_EQ(t.sprite("hiddenItems[1]")->opacity(), 100) << "and finds nothing with it";
    t.up({hidden.x, hidden.y - 100}, kB);
    t.move({hidden.x, hidden.y - 100}, kA);
    EXPECT_EQ(t.sprite("hiddenItems[1]")->opacity(), 255) << "A finds with it";
}

void mealDrink(TwoFingers& t) {
    const Vec2 drink = t.at("mealItems[1]");
    const Vec2 banana = t.at("mealItems[5]");
    t.down(drink, kA);
    t.move({300, 300}, kA);
    t.down(banana, kB);
    t.up(banana, kB);
    EXPECT_EQ(t.at("mealItems[5]"), banana) << "B took nothing";
    // A lets go mid-way: the drink flies home instead of staying where it was dropped.
    t.up({300, 300}, kA);
    t.wait(0.3f);
    EXPECT_EQ(t.at("mealItems[1]"), drink);
    // And a second carry serves it.
    t.down(drink, kA);
    t.down(banana, kB);
    const float inset = isIphone5 ? 130.0f : 0.0f;
    t.move({63 - inset, 479 - 100}, kA);
    t.up(banana, kB);
    EXPECT_EQ(t.sprite("mealItems[1]")->tag(), 2) << "served at place 1";
    t.wait(1.0f);
    EXPECT_EQ(t.sprite("mealItems[1]")->texture(), "E_UseTool1_1.png");
}

// A carries `held` to `to` (it rides `above` over the finger) while B takes `other` and drags it
// off; `other` stays home, and `held` goes home when A lets go instead of staying mid-screen.
void carryWhileBTakesAnother(TwoFingers& t, const std::string& held, const std::string& other,
                             Vec2 to, Vec2 above) {
    const Vec2 home = t.at(held);
    const Vec2 otherHome = t.at(other);
    t.down(home, kA);
    t.move(to, kA);
    t.down(otherHome, kB);
    t.move(to + Vec2(-100, 50), kB);
    t.up(to + Vec2(-100, 50), kB);
    EXPECT_EQ(t.at(other), otherHome) << "B took nothing";
    EXPECT_EQ(t.at(held), to + above);
    t.up(to, kA);
    t.wait(0.3f);
    EXPECT_EQ(t.at(held), home) << held << " went home";
}

void cockpitTool(TwoFingers& t) {
    carryWhileBTakesAnother(t, "toolIcons[0]", "toolIcons[1]", {600, 250}, {0, 100});
}

void cockpitPlateScrew(TwoFingers& t) {
    ASSERT_TRUE(t.playUntil([&t] {
        engine::Node* screw = t.node("plateScrews[0]");
        return screw->position().x < 2000 && screw->numberOfRunningActions() == 0 && t.touchesOn();
    }));
    carryWhileBTakesAnother(t, "plateScrews[0]", "plateScrews[1]", {700, 500}, {0, 80});
}

void exteriorFoam(TwoFingers& t) {
    const Vec2 foam = t.at("panelTools[0]");
    t.down(foam, kA);
    t.move({400, 300}, kA);
    t.fingerBPlays({700, 600});
    engine::Sprite* sponge = t.sprite("useTools[0]");
    EXPECT_EQ(sponge->numberOfRunningActions(), 0u) << "B's lift sends it not home";
    t.move({420, 300}, kA);
    EXPECT_EQ(sponge->position(), Vec2(420, 400)) << "still in A's hand";
    EXPECT_TRUE(t.touchesOn());
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"main menu", 0, mainMenu},
    {"level select", -1, levelSelect},
    {"cabin: a carried item", 1, cabinItem},
    {"galley: a rubbing tool", 2, galleyRub},
    {"hidden objects: the magnifier", 3, hiddenMagnifier},
    {"meal: the drink", 4, mealDrink},
    {"cockpit: a tool", 5, cockpitTool},
    {"cockpit: a plate screw", 5, cockpitPlateScrew},
    {"outside wash: the foam", 6, exteriorFoam},
};

class TwoFingerTest : public TwoFingers, public ::testing::WithParamInterface<Case> {};

TEST_P(TwoFingerTest, ASecondFingerChangesNothingWhileTheFirstIsDown) {
    const Case& c = GetParam();
    if (c.level > 0) {
        openLevel(c.level);
    } else if (c.level < 0) {
        director().replaceScene(LevelScreen::createScene());
    }
    wait(2.1f);
    c.play(*this);
}

INSTANTIATE_TEST_SUITE_P(Screens, TwoFingerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace gametest
