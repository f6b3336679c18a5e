// The cockpit (level 5) as the player meets it: the three tools with their tips, holds and
// homes, the dust, the device popup, the wire popup with its joins and tails, the plate screws,
// and the end of the level in any order of the first three steps.
#include "GameFixture.h"

#include "app/SpriteRow.h"
#include "engine/nodes/LayerColor.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/cockpit/Driver.h"
#include "levels/common/Park.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::TouchPhase;
using engine::Vec2;

constexpr float kInset = 130;
constexpr std::array<Vec2, 3> kHome{{{81 - kInset, 485}, {81 - kInset, 305}, {81 - kInset, 125}}};
constexpr std::array<Vec2, 6> kDash{
    {{257, 671}, {185, 380}, {495, 562}, {494, 486}, {806, 679}, {826, 378}}};
constexpr std::array<Vec2, 6> kSlot{
    {{561, 107}, {479, 211}, {470, 160}, {459, 107}, {535, 212}, {547, 160}}};
// Where each tool's tip works from the finger, and where the cloth and a plate screw stand.
constexpr Vec2 kDashTip{-50, 140};
constexpr Vec2 kSlotTip{0, -170};
constexpr Vec2 kPlateScrewAbove{0, 80};
// A point on each plate screw at its rest that no screw drawn after it covers.
constexpr std::array<Vec2, 6> kPlateGrip{
    {{980, 112}, {866, 127}, {903, 140}, {950, 135}, {894, 100}, {931, 106}}};

enum Step { kDashStep, kDustStep, kSlotStep };

// Slot screws drop and rise again by relative moves, which may leave a trace of rounding.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
}

class DriverTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        startLevel();
    }
    void startLevel() {
        director().replaceScene(Driver::createScene());
        wait(2.1f); // the tools have slid in and the listeners are on
    }

    engine::Sprite* at(const char* member, int i) { return sprite(indexedName(member, i)); }
    engine::Sprite* tool(int i) { return at("toolIcons", i); }
    engine::Node* itemPopup() { return node("itemPopup"); }
    engine::Node* wirePopup() { return node("wirePopup"); }
    int picks() { return logCount("WhichToolTouch"); }
    int count(const char* member, int n, std::uint8_t opacity, int first = 0) {
        int c = 0;
        for (int i = first; i < first + n; ++i) {
            c += at(member, i)->opacity() == opacity ? 1 : 0;
        }
        return c;
    }

    void down(Vec2 p) { touch(TouchPhase::Began, p); }
    void move(Vec2 p) { touch(TouchPhase::Moved, p); }
    void up(Vec2 p) { touch(TouchPhase::Ended, p); }

    // Picks a screwdriver, brings its tip onto the screw in one move, and lifts the finger once
    // the hold is over and the tool is home again.
    void unscrew(int which, Vec2 screw) {
        const Vec2 finger = screw - (which == 0 ? kDashTip : kSlotTip);
        down(kHome[which]);
        move(finger);
        wait(0.6f);
        up(finger);
        wait(0.5f);
    }
    void unscrewAll(int which) {
        for (Vec2 s : which == 0 ? kDash : kSlot) {
            unscrew(which, s);
        }
    }
    // Rubs the cloth over the dust `rubs` times; the cloth stands 100 above the finger.
    void rub(int rubs, bool lift = true) {
        down(kHome[1]);
        for (int i = 0; i < rubs; ++i) {
            move({i % 2 ? 480.0f : 530.0f, 354});
        }
        if (lift) {
            up({500, 354});
            wait(0.3f);
        }
    }
    void openDevicePopup() {
        unscrewAll(2);
        wait(2.1f); // 1.0 s, then 1.0 s of growing
    }
    void chooseDevice(int n) {
        tap(at("useItems", n)->position());
        wait(1.3f); // the wire popup opens 1.0 s later, over 0.2 s
    }
    // Drags an end of wire `wire` from its half to the rest of the end `to` names.
    void joinWire(int wire, bool fromLeft, int toWire = 0) {
        toWire = toWire ? toWire : wire;
        const char* half = fromLeft ? "leftWires" : "rightWires";
        const char* other = fromLeft ? "rightEnds" : "leftEnds";
        const Vec2 from = at(half, wire)->position();
        const Vec2 to = at(other, toWire)->position();
        down(from);
        move((from + to) * 0.5f);
        move(to);
        up(to);
    }
    void joinAll() {
        for (int n = 1; n <= 3; ++n) {
            joinWire(n, true);
        }
        wait(0.3f);
    }
    void fillHole(int plateScrew, Vec2 hole) {
        down(kPlateGrip[plateScrew]);
        move(hole - kPlateScrewAbove);
        wait(0.6f);
        up(hole - kPlateScrewAbove);
    }
    void doStep(Step s) {
        if (s == kDashStep) {
            unscrewAll(0);
        } else if (s == kDustStep) {
            rub(225);
        } else {
            openDevicePopup();
            chooseDevice(3);
            joinAll();
            for (int j = 0; j < 6; ++j) {
                fillHole(j, kSlot[j]);
            }
        }
    }
    bool celebrated() { return sprite("nextButton")->numberOfRunningActions() > 0; }
    // Picks of tool i, read from the log line each pick writes.
    int picksOf(int i) {
        const std::string line = "WhichToolTouch " + std::to_string(i);
        int n = 0;
        for (const std::string& l : engine::logHistory()) {
            n += l.size() >= line.size() &&
                 l.compare(l.size() - line.size(), line.size(), line) == 0;
        }
        return n;
    }
    std::vector<Vec2> sparkles() {
        std::vector<Vec2> at;
        for (engine::ParticleSystem* p : emitters("ToolCompleteParticle.plist")) {
            at.push_back(p->position());
        }
        return at;
    }
};

constexpr Vec2 kNowhere{650, 300}; // a tap here does nothing but log its end
constexpr Vec2 kCentre{512, 384};
constexpr Vec2 kSlotItem{507, 141};
constexpr Vec2 kDustSparkle{493, 519};

TEST_F(DriverTest, SceneLayoutNamesEveryMember) {
    EXPECT_EQ(screenName(), "Driver");
    EXPECT_EQ(whichLevel, 0) << "the cockpit leaves the level number alone";
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(at("dashScrews", i)->position(), kDash[i]);
        EXPECT_EQ(at("slotScrews", i)->position(), kSlot[i]);
        EXPECT_EQ(at("dashScrews", i)->texture(), "Driver_InScrew1.png");
        EXPECT_TRUE(isParked(at("hints", i)));
        EXPECT_GT(at("hints", i)->numberOfRunningActions(), 0) << "hints turn endlessly";
        EXPECT_TRUE(isParked(at("plateScrews", i)));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tool(i)->position(), kHome[i]);
        EXPECT_EQ(tool(i)->texture(), "Driver_PanelThumb" + std::to_string(i + 1) + ".png");
        EXPECT_EQ(at("toolBacks", i)->position(), kHome[i]);
    }
    EXPECT_EQ(sprite("dust")->position(), Vec2(506, 454));
    EXPECT_EQ(sprite("toolTip")->localZOrder(), -3);
    EXPECT_FALSE(sprite("slotItem")->isVisible());
    EXPECT_EQ(sprite("slotItem")->position(), Vec2(507, 141));
    EXPECT_EQ(itemPopup()->scaleX(), 0.0f);
    EXPECT_EQ(wirePopup()->scaleX(), 0.0f);
    // Each popup's shade dims the whole squeezed screen: black at 150, from the left edge.
    for (const char* name : {"itemPopupShade", "wirePopupShade"}) {
        auto* shade = dynamic_cast<engine::LayerColor*>(node(name));
        ASSERT_NE(shade, nullptr) << name;
        EXPECT_EQ(shade->opacity(), 150) << name;
        EXPECT_EQ(shade->color(), (engine::Color4B{0, 0, 0, 255})) << name;
        EXPECT_EQ(shade->position(), Vec2(-kInset, 0)) << name;
        EXPECT_EQ(shade->contentSize().width, 1024 + 2 * kInset) << name;
    }
    EXPECT_TRUE(isParked(sprite("plate")));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(at("fullWires", n)->opacity(), 0);
        auto* tail = dynamic_cast<engine::ParticleSystem*>(node(indexedName("wireTails", n)));
        ASSERT_NE(tail, nullptr);
        EXPECT_FALSE(tail->isActive());
    }
}

TEST_F(DriverTest, YellowTailIsPureYellowWhateverItsFileSays) {
    auto* tail = dynamic_cast<engine::ParticleSystem*>(node("wireTails[2]"));
    ASSERT_NE(tail, nullptr);
    const engine::Color4F yellow{1, 1, 0, 1}, none{0, 0, 0, 0};
    EXPECT_EQ(tail->config().startColor, yellow);
    EXPECT_EQ(tail->config().endColor, yellow);
    EXPECT_EQ(tail->config().startColorVar, none);
    EXPECT_EQ(tail->config().endColorVar, none);
    EXPECT_EQ(tail->config().duration, -1);
}

TEST_F(DriverTest, AToolStillMovingCannotBePickedAndAUsedToolNever) {
    // Let go away from everything, tool 0 flies home over 0.2 s and cannot be picked meanwhile.
    down(kHome[0]);
    move({300, 300});
    up({300, 300});
    EXPECT_EQ(picks(), 1);
    wait(0.1f);
    tap(tool(0)->position());
    EXPECT_EQ(picks(), 1) << "flying home";
    wait(0.25f);
    tap(kHome[0]);
    EXPECT_EQ(picks(), 2) << "home again";

    wait(0.25f);
    rub(225);
    ASSERT_EQ(tool(1)->opacity(), 150);
    wait(0.3f);
    tap(kHome[1]);
    EXPECT_EQ(picks(), 3) << "the used cloth is never picked again";
}

TEST_F(DriverTest, PickingMarksOnlyTheScrewsStillInPlace) {
    unscrew(0, kDash[1]);
    down(kHome[0]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(at("hints", i)->position(), i == 1 ? kParked : kDash[i]) << i;
    }
    up(kHome[0]);
    wait(0.3f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(isParked(at("hints", i))) << "letting go hides every hint";
    }
    down(kHome[1]);
    EXPECT_EQ(at("hints", 0)->position(), Vec2(350, 500)) << "beside the dust";
    up(kHome[1]);
    wait(0.3f);

    unscrew(2, kSlot[4]);
    const int taps = effectCount("TapButton63.mp3");
    down(kHome[2]);
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1) << "the pick taps";
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(at("hints", i)->position(), i == 4 ? kParked : kSlot[i]) << i;
    }
    move({700, 400});
    EXPECT_EQ(tool(2)->position(), Vec2(700, 300)) << "held 100 below the finger";
    EXPECT_EQ(sprite("toolTip")->position(), Vec2(700, 230));
    up(kHome[2]);
    EXPECT_FLOAT_EQ(tool(2)->rotation(), 0.0f) << "upright again when let go";
    wait(0.3f);
    // Out of hand: a drag beside the panel moves nothing.
    down({700, 400});
    move({720, 400});
    EXPECT_EQ(tool(2)->position(), kHome[2]);
    up({720, 400});
    EXPECT_EQ(picksOf(0), 2);
    EXPECT_EQ(picksOf(1), 1);
    EXPECT_EQ(picksOf(2), 2);
}

TEST_F(DriverTest, OneScrewPerMoveByTheTipBoxContainingItsCentre) {
    // The tip's box is "brush.png" centred on the tip; half its size is the tolerance.
    const engine::Size tip = sprite("toolTip")->contentSize();
    down(kHome[0]);
    move(kDash[1] - kDashTip + Vec2(tip.width / 2 + 1, 0));
    EXPECT_EQ(at("dashScrews", 1)->opacity(), 255) << "just outside";
    move(kDash[1] - kDashTip + Vec2(tip.width / 2 - 1, tip.height / 2 - 1));
    EXPECT_EQ(at("dashScrews", 1)->opacity(), 254) << "just inside";
    EXPECT_EQ(at("dashScrews", 1)->texture(), "Driver_OutScrew1.png");
    EXPECT_EQ(effectCount("color_lump_disappear.mp3"), 1);
    wait(1.1f);
    EXPECT_EQ(at("dashScrews", 1)->opacity(), 0);
    expectNear(at("dashScrews", 1)->position(), kDash[1] + Vec2(0, -150)); // dropped and faded
    // A screw that is out is not taken again, where it fell or where it was.
    down(kHome[0]);
    move(kDash[1] + Vec2(0, -150) - kDashTip);
    move(kDash[1] - kDashTip);
    EXPECT_EQ(effectCount("color_lump_disappear.mp3"), 1);
    EXPECT_TRUE(touchesOn());
    up(kDash[1] - kDashTip);
    wait(0.3f);

    // Slot screws 2 (470, 160) and 3 (459, 107): a tip between them contains both centres.
    down(kHome[2]);
    EXPECT_FLOAT_EQ(tool(2)->rotation(), -45);
    const Vec2 between{465, 133};
    ASSERT_TRUE(sprite("toolTip")->boundingBox().size.height >= 54);
    move(between - kSlotTip);
    EXPECT_EQ(at("slotScrews", 2)->opacity(), 254) << "the first in list order";
    EXPECT_EQ(at("slotScrews", 3)->opacity(), 255) << "and no other in the same move";
    wait(2.1f);
    EXPECT_EQ(at("slotScrews", 2)->opacity(), 0);
    expectNear(at("slotScrews", 2)->position(), kSlot[2]); // waits, invisible, in its hole
    EXPECT_FLOAT_EQ(tool(2)->rotation(), 0);
    EXPECT_EQ(tool(2)->position(), kHome[2]);
}

// A screw ends the drag: the screwdriver is put beside the screw and goes home by itself, and
// after the hold the same finger carries nothing.
TEST_F(DriverTest, AScrewEndsTheDrag) {
    struct Screwdriver {
        int tool;
        const char* screws;
        const std::array<Vec2, 6>& at;
        Vec2 tip, beside;
    };
    for (const Screwdriver& d : {Screwdriver{0, "dashScrews", kDash, kDashTip, {80, -50}},
                                 Screwdriver{2, "slotScrews", kSlot, kSlotTip, {0, 90}}}) {
        SCOPED_TRACE(d.screws);
        down(kHome[d.tool]);
        move(d.at[1] - d.tip);
        EXPECT_EQ(tool(d.tool)->position(), d.at[1] + d.beside) << "put beside the screw";
        move(d.at[4] - d.tip);
        wait(0.5f);
        move(d.at[4] - d.tip);
        EXPECT_EQ(at(d.screws, 4)->opacity(), 255);
        wait(0.5f);
        EXPECT_EQ(tool(d.tool)->position(), kHome[d.tool]) << "went home by itself";
        up(d.at[4] - d.tip);
        EXPECT_EQ(tool(d.tool)->numberOfRunningActions(), 0);
        // The next pick works as the first.
        unscrew(d.tool, d.at[4]);
        EXPECT_EQ(count(d.screws, 6, 255), 4);
    }
}

TEST_F(DriverTest, TheDustTakes225WipesWithTheBrushSoundGated) {
    // Away from the dust the cloth wipes nothing.
    down(kHome[1]);
    move({800, 200});
    move({810, 200});
    EXPECT_EQ(sprite("dust")->opacity(), 255);
    EXPECT_EQ(effectCount("cleaning brush.mp3"), 0);
    up({810, 200});
    wait(0.3f);
    rub(224, false);
    EXPECT_EQ(sprite("dust")->opacity(), 31);
    EXPECT_EQ(tool(1)->opacity(), 255);
    // 224 moves in 224 frames of 1/60 s: the 0.42 s gate lets the sound start every 26 frames.
    EXPECT_EQ(effectCount("cleaning brush.mp3"), 9);
    EXPECT_GT(sprite("background")->numberOfRunningActions(), 0);
    move({480, 354});
    EXPECT_EQ(sprite("dust")->opacity(), 0);
    EXPECT_EQ(tool(1)->opacity(), 150);
    EXPECT_EQ(sprite("background")->numberOfRunningActions(), 0);
    EXPECT_TRUE(stopped("cleaning brush.mp3")) << "the clean dust stops the brush";
    EXPECT_TRUE(isParked(at("hints", 0)));
    wait(0.3f);
    EXPECT_EQ(tool(1)->position(), kHome[1]) << "home by itself";
    move({300, 300}); // the finger still down
    EXPECT_EQ(tool(1)->position(), kHome[1]) << "out of hand";
    up({300, 300});

    // Letting the cloth go stops the sound at once (a fresh level).
    startLevel();
    rub(10, false);
    ASSERT_FALSE(audio().effects().back().stopped);
    up({480, 354});
    EXPECT_TRUE(audio().effects().back().stopped);
    EXPECT_EQ(sprite("background")->numberOfRunningActions(), 0);
}

TEST_F(DriverTest, EachScrewdriverFinishesOnlyItsOwnSixScrews) {
    unscrew(0, kDash[0]);
    unscrew(0, kDash[1]);
    for (int i = 0; i < 4; ++i) {
        unscrew(2, kSlot[i]);
    }
    EXPECT_EQ(tool(2)->opacity(), 255) << "six screws out, but only four of the slot";
    EXPECT_EQ(tool(0)->opacity(), 255);
    unscrew(2, kSlot[4]);
    unscrew(2, kSlot[5]);
    EXPECT_EQ(tool(2)->opacity(), 150);
    wait(2.1f);
    chooseDevice(2);
    joinAll();
    for (int i = 2; i < 6; ++i) {
        unscrew(0, kDash[i]);
    }
    EXPECT_EQ(tool(0)->opacity(), 150);
}

TEST_F(DriverTest, OpenPopupsKeepTheToolsAndPlateScrewsAway) {
    openDevicePopup();
    const int before = picks();
    // Growing: the popup waits 1.0 s, then grows over 1.0 s (a fresh level, to catch it midway).
    startLevel();
    for (int i = 0; i < 6; ++i) {
        unscrew(2, kSlot[i]);
    }
    wait(0.6f); // 1.5 s after the last screw: growing
    ASSERT_GT(itemPopup()->scaleX(), 0.0f);
    ASSERT_GT(itemPopup()->numberOfRunningActions(), 0);
    tap(kHome[0]);
    EXPECT_EQ(picks(), before + 6) << "only the six slot-screw picks";
    wait(1.0f);
    tap(kHome[0]);
    EXPECT_EQ(picks(), before + 6) << "open";
    // Shrinking after the choice, then the wire popup.
    tap(at("useItems", 2)->position());
    tap(kHome[0]);
    ASSERT_GT(itemPopup()->scaleX(), 0.0f);
    EXPECT_EQ(picks(), before + 6) << "shrinking";
    wait(1.3f);
    ASSERT_FLOAT_EQ(wirePopup()->scaleX(), 1.0f);
    tap(kHome[0]);
    EXPECT_EQ(picks(), before + 6) << "wire popup open";
    joinAll();
    // The popup has shrunk away and the plate rests: now the plate screws and tools answer.
    ASSERT_EQ(wirePopup()->scaleX(), 0.0f);
    tap(kHome[0]);
    EXPECT_EQ(picks(), before + 7);
}

TEST_F(DriverTest, ADeviceIsChosenOnceAndShownInTheSlot) {
    openDevicePopup();
    const int taps = effectCount("TapButton63.mp3");
    const std::size_t sparkled = sparkles().size();
    tap(at("useItems", 4)->position());
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1);
    ASSERT_EQ(sparkles().size(), sparkled + 1);
    EXPECT_EQ(sparkles().back(), kSlotItem);
    wait(0.18f);
    EXPECT_NEAR(at("useItems", 4)->scale(), 1.1f, 0.02f) << "the chosen device pulses";
    tap(at("useItems", 1)->position()); // while the popup shrinks away
    wait(0.3f);
    EXPECT_FLOAT_EQ(wirePopup()->scaleX(), 0.0f);
    wait(0.4f);
    EXPECT_FLOAT_EQ(wirePopup()->scaleX(), 0.0f) << "the wire popup waits 1.0 s";
    EXPECT_TRUE(sprite("slotItem")->isVisible());
    EXPECT_EQ(sprite("slotItem")->texture(), "Driver_UseItem4.png");
    EXPECT_EQ(sprite("slotItem")->position(), Vec2(507, 141));
    EXPECT_EQ(itemPopup()->scaleX(), 0.0f);
    wait(0.35f);
    EXPECT_FLOAT_EQ(wirePopup()->scaleX(), 1.0f) << "then grows over 0.2 s";
}

TEST_F(DriverTest, WiresJoinFromEitherSideAndAWrongPairJoinsNothing) {
    openDevicePopup();
    chooseDevice(1);
    auto* tail1 = dynamic_cast<engine::ParticleSystem*>(node("wireTails[1]"));
    // Wire 1's left end onto wire 2's right end: nothing; on release the end and tail go back.
    const Vec2 from = at("leftWires", 1)->position();
    const int taps = effectCount("TapButton63.mp3");
    down(from);
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1) << "the pick taps";
    EXPECT_TRUE(tail1->isActive());
    EXPECT_TRUE(isParked(tail1)) << "out of sight until the first move, not at the corner";
    move(at("rightEnds", 2)->position());
    EXPECT_EQ(tail1->position(), at("rightEnds", 2)->position()) << "the tail follows the finger";
    EXPECT_EQ(at("fullWires", 1)->opacity(), 0);
    EXPECT_EQ(at("fullWires", 2)->opacity(), 0);
    up(at("rightEnds", 2)->position());
    EXPECT_EQ(at("leftEnds", 1)->position(), Vec2(345, 512));
    EXPECT_TRUE(isParked(tail1));
    EXPECT_FALSE(tail1->isActive());

    // Wire 2 from the right: the dragged end stays where it was dropped, the tail stops there.
    auto* tail2 = dynamic_cast<engine::ParticleSystem*>(node("wireTails[2]"));
    const Vec2 left2 = at("leftEnds", 2)->position();
    joinWire(2, false);
    EXPECT_EQ(at("fullWires", 2)->opacity(), 255);
    EXPECT_EQ(at("leftWires", 2)->opacity(), 0);
    EXPECT_EQ(at("rightWires", 2)->opacity(), 0);
    EXPECT_EQ(at("rightEnds", 2)->position(), left2);
    EXPECT_EQ(tail2->position(), left2);
    EXPECT_FALSE(tail2->isActive());
    // A joined wire's halves no longer pick.
    down(at("rightWires", 2)->position());
    EXPECT_FALSE(tail2->isActive());
    up(at("rightWires", 2)->position());

    joinWire(1, true);
    EXPECT_FLOAT_EQ(wirePopup()->scaleX(), 1.0f) << "open until the third join";
    EXPECT_TRUE(isParked(sprite("plate")));
    joinWire(3, false);
    wait(0.25f);
    EXPECT_EQ(wirePopup()->scaleX(), 0.0f);
    EXPECT_EQ(sprite("plate")->position(), Vec2(913, 115));
    EXPECT_EQ(at("plateScrews", 4)->position(), Vec2(894, 104));
}

TEST_F(DriverTest, PlateScrewsGoOnlyIntoEmptyHolesAndAUsedOneCanBeTakenAgain) {
    openDevicePopup();
    chooseDevice(5);
    joinAll();
    // Picking one marks every empty hole; letting it go away from a hole sends it back.
    const int taps = effectCount("TapButton63.mp3");
    down(kPlateGrip[0]);
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1) << "the pick taps";
    for (int i = 0; i < 6; ++i) {
        expectNear(at("hints", i)->position(), kSlot[i]);
    }
    move({700, 400});
    EXPECT_EQ(at("plateScrews", 0)->position(), Vec2(700, 480)) << "80 above the finger";
    up({700, 400});
    wait(0.25f);
    EXPECT_EQ(at("plateScrews", 0)->position(), Vec2(972, 112));
    expectNear(at("hints", 0)->position(), kSlot[0]); // the hints stay
    down({700, 400}); // out of hand: a drag beside the plate moves nothing
    move({720, 400});
    EXPECT_EQ(at("plateScrews", 0)->position(), Vec2(972, 112));
    up({720, 400});

    fillHole(0, kSlot[1]);
    EXPECT_EQ(at("slotScrews", 1)->opacity(), 253);
    EXPECT_EQ(at("slotScrews", 1)->texture(), "Driver_InScrew1.png");
    EXPECT_EQ(at("slotScrews", 1)->localZOrder(), 5);
    EXPECT_EQ(at("plateScrews", 0)->opacity(), 0);
    // A filled hole (253) takes no second screw: screw 1 lets go over it and goes home.
    down(kPlateGrip[1]);
    move(kSlot[1] - kPlateScrewAbove);
    up(kSlot[1] - kPlateScrewAbove);
    wait(0.25f);
    EXPECT_EQ(at("plateScrews", 1)->opacity(), 255);
    EXPECT_EQ(at("plateScrews", 1)->position(), Vec2(866, 127));

    // The used screw, invisible over its hole, is picked up again and fills another hole.
    down(kSlot[1]);
    EXPECT_TRUE(isParked(at("hints", 1))) << "its hole is filled";
    expectNear(at("hints", 2)->position(), kSlot[2]);
    move(kSlot[2] - kPlateScrewAbove);
    EXPECT_EQ(at("slotScrews", 2)->opacity(), 253);
    EXPECT_EQ(count("plateScrews", 6, 255), 5);
    wait(0.6f);
    up(kSlot[2] - kPlateScrewAbove);
}

TEST_F(DriverTest, TheToolsSlideInOneAfterTheOther) {
    director().replaceScene(Driver::createScene());
    wait(1.05f);
    EXPECT_EQ(tool(0)->position(), kHome[0]);
    EXPECT_LT(tool(1)->position().x, kHome[1].x);
    EXPECT_LT(tool(2)->position().x, tool(1)->position().x) << "0.1 s behind the one before";
    EXPECT_EQ(at("toolBacks", 2)->position(), tool(2)->position());
    wait(0.2f);
    EXPECT_EQ(tool(2)->position(), kHome[2]);
}

// Each screw, out of the dashboard or the slot or into an empty hole, holds touches for 0.5 s
// and plays the screw sound as the remembered effect.
TEST_F(DriverTest, EachScrewHoldsTouchesAndSounds) {
    struct Screw {
        const char* what;
        std::function<void()> before;
        int tool; // -1: a plate screw
        Vec2 onto;
    };
    const Screw screws[] = {
        {"a dashboard screw", [] {}, 0, kDash[1]},
        {"a slot screw", [] {}, 2, kSlot[1]},
        {"a plate screw into a hole",
         [&] {
             for (int i : {0, 2, 3, 4, 5}) {
                 unscrew(2, kSlot[i]);
             }
             wait(2.1f);
             chooseDevice(3);
             joinAll();
         },
         -1, kSlot[1]},
    };
    for (const Screw& sc : screws) {
        SCOPED_TRACE(sc.what);
        sc.before();
        const int sounds = effectCount("color_lump_disappear.mp3");
        if (sc.tool == 0) {
            down(kHome[0]);
            move(sc.onto - kDashTip);
        } else if (sc.tool == 2) {
            down(kHome[2]);
            move(sc.onto - kSlotTip);
        } else {
            down(kPlateGrip[0]);
            move(sc.onto - kPlateScrewAbove);
        }
        const double done = director().time();
        EXPECT_EQ(effectCount("color_lump_disappear.mp3"), sounds + 1);
        EXPECT_TRUE(rememberedAndPlaying("color_lump_disappear.mp3"));
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(isParked(at("hints", i))) << "the hints go with the screw " << i;
        }
        up(sc.onto); // lost in the hold
        expectHold(0.5f, kNowhere, done);
        wait(0.5f); // the screwdriver is home and upright again
    }
    EXPECT_EQ(at("slotScrews", 1)->opacity(), 253);
}

// A child may switch between the tools half way through their steps; each keeps its own count,
// the cloth goes on from where it was left, and the level plays to its end.
TEST_F(DriverTest, SwitchingToolsHalfWayPlaysToTheEnd) {
    unscrew(0, kDash[0]);
    unscrew(0, kDash[1]);
    for (int i = 0; i < 3; ++i) {
        unscrew(2, kSlot[i]);
    }
    rub(100);
    EXPECT_EQ(sprite("dust")->opacity(), 155);
    for (int i = 2; i < 6; ++i) {
        unscrew(0, kDash[i]);
    }
    EXPECT_EQ(tool(0)->opacity(), 150);
    unscrew(2, kSlot[3]);
    unscrew(2, kSlot[4]);
    rub(125);
    EXPECT_EQ(tool(1)->opacity(), 150);
    EXPECT_FALSE(celebrated());
    unscrew(2, kSlot[5]);
    EXPECT_EQ(tool(2)->opacity(), 150);
    wait(2.1f);
    chooseDevice(5);
    joinWire(3, false);
    joinWire(1, true);
    joinWire(2, false);
    wait(0.3f);
    for (int j : {5, 3, 1, 0, 2, 4}) {
        EXPECT_FALSE(celebrated());
        fillHole(j, kSlot[j]);
    }
    EXPECT_TRUE(celebrated());
    tapNode("nextButton");
    wait(1.5f);
    EXPECT_EQ(screenName(), "Exterior");
}

struct Order {
    Step first, second, third;
};

class DriverOrderTest : public DriverTest, public ::testing::WithParamInterface<Order> {};

TEST_P(DriverOrderTest, TheLevelEndsWithTheSixthStepInAnyOrderOfTheFirstThree) {
    const Order o = GetParam();
    // Where each piece of work sparkles: the screwdriver's home after its sixth screw, above the
    // dust, the slot after its sixth screw and again for the device, the middle for each join
    // and once more with the third, the second screwdriver's home after the sixth hole.
    std::vector<Vec2> sparkled;
    for (Step s : {o.first, o.second, o.third}) {
        EXPECT_FALSE(celebrated());
        doStep(s);
        if (s == kDashStep) {
            sparkled.push_back(kHome[0]);
        } else if (s == kDustStep) {
            sparkled.push_back(kDustSparkle);
        } else {
            sparkled.insert(sparkled.end(),
                            {kSlotItem, kSlotItem, kCentre, kCentre, kCentre, kCentre, kHome[2]});
        }
        EXPECT_EQ(sparkles(), sparkled);
    }
    EXPECT_TRUE(celebrated());
    EXPECT_GT(sprite("nextButton")->scale(), 0.0f);
    EXPECT_EQ(count("slotScrews", 6, 253), 6) << "the slot is screwed shut";
    EXPECT_EQ(effectCount("Sparkle93.mp3") + effectCount("Sparkle73.mp3") +
                  effectCount("Sparkle95.mp3"),
              1)
        << "one phase celebration";
    tapNode("nextButton");
    wait(1.5f);
    EXPECT_EQ(screenName(), "Exterior");
}

INSTANTIATE_TEST_SUITE_P(Orders, DriverOrderTest,
                         ::testing::Values(Order{kDashStep, kDustStep, kSlotStep},
                                           Order{kDashStep, kSlotStep, kDustStep},
                                           Order{kDustStep, kDashStep, kSlotStep},
                                           Order{kDustStep, kSlotStep, kDashStep},
                                           Order{kSlotStep, kDashStep, kDustStep},
                                           Order{kSlotStep, kDustStep, kDashStep}));

} // namespace
} // namespace gametest
