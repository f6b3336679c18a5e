// A node that still runs an action cannot be picked up, on every screen and for every pick: each
// row names a pickable thing and what moves with the finger once it is taken (or what shows, for
// a choice). The autoplay plays the level until the thing can be picked; then the thing is made
// to run an action, touched where it is and the finger moved, and it must not be taken; once the
// action is over the same touch takes it, so a row proves its own pick. Rows with their own
// `busy` step give the thing the action the level itself gives it (a flight home), in place of a
// wait started by the test.
#include "GameFixture.h"

#include "engine/actions/Actions.h"
#include "levels/LevelTable.h"
#include "levels/common/Park.h"

#include <optional>

namespace gametest {
namespace {

using engine::TouchPhase;
using engine::Vec2;

constexpr float kBusySeconds = 5.0f;
constexpr Vec2 kNudge{37, -23}; // the move after the touch

class PickRules : public GameFixture {
public:
    // A node's position in the running screen's layer, wherever its parent is.
    Vec2 at(const engine::Node* n) {
        const engine::Node* parent = n->parent();
        return parent == screen()
                   ? n->position()
                   : screen()->convertToNodeSpace(parent->convertToWorldSpace(n->position()));
    }
    Vec2 at(const std::string& name) { return at(node(name)); }
    // The thing can be picked as a player sees it: in place, shown in full, at rest, inside a
    // popup (or panel) that is open and at rest, and the screen listens.
    bool pickable(const std::string& name) {
        engine::Node* n = node(name);
        if (n == nullptr || !touchesOn() || n->opacity() != 255 || !(n->scaleX() > 0.0f) ||
            n->numberOfRunningActions() != 0 || isParked(n)) {
            return false;
        }
        for (const engine::Node* p = n->parent(); p != nullptr && p != screen(); p = p->parent()) {
            if (p->scaleX() != 1.0f || p->numberOfRunningActions() != 0) {
                return false;
            }
        }
        return true;
    }
    void down(Vec2 p) { touch(TouchPhase::Began, p); }
    void move(Vec2 p) { touch(TouchPhase::Moved, p); }
    void up(Vec2 p) { touch(TouchPhase::Ended, p); }
    using GameFixture::frame;
    using GameFixture::node;
    using GameFixture::wait;
};

struct PickCase {
    const char* name;
    int level;
    const char* thing;
    // What moves with the finger once the thing is taken; nullptr: the thing itself. For a choice
    // (a tap that is served at once), the node that shows when it is chosen.
    const char* follower = nullptr;
    bool choice = false;
    // Makes the thing run the level's own action on it, starting from `pickable`; nullptr: a wait
    // the test runs on it.
    std::function<void(PickRules&)> busy = nullptr;
};

void PrintTo(const PickCase& c, std::ostream* os) {
    *os << c.name;
}

// Carried to `to` (the finger's point) and let go: it flies home, and the next frame finds it on
// its way.
void letGoOf(PickRules& t, const std::string& thing, std::optional<Vec2> to = std::nullopt) {
    const Vec2 p = t.at(thing);
    const Vec2 finger = to.value_or(p + Vec2(0, 60));
    t.down(p);
    t.move(finger);
    t.up(finger);
    ASSERT_GT(t.node(thing)->numberOfRunningActions(), 0u) << thing << " flies home";
}

const PickCase kCases[] = {
    {.name = "cabin item", .level = 1, .thing = "dustbinItems[0]"},
    {.name = "cabin wall tool", .level = 1, .thing = "panelItems[1]"},
    {.name = "cabin sponge", .level = 1, .thing = "panelItems[2]"},
    {.name = "cabin white dust tool", .level = 1, .thing = "panelItems[3]"},
    {.name = "cabin floor tool", .level = 1, .thing = "panelItems[4]"},
    {.name = "cabin item gliding home",
     .level = 1,
     .thing = "dustbinItems[0]",
     .busy = [](PickRules& t) { letGoOf(t, "dustbinItems[0]"); }},
    {.name = "cabin wall tool gliding home",
     .level = 1,
     .thing = "panelItems[1]",
     .busy = [](PickRules& t) { letGoOf(t, "panelItems[1]"); }},
    {.name = "cabin floor tool gliding home",
     .level = 1,
     .thing = "panelItems[4]",
     .busy = [](PickRules& t) { letGoOf(t, "panelItems[4]"); }},
    {.name = "galley item", .level = 2, .thing = "dustbinItems[9]"},
    {.name = "galley item gliding home",
     .level = 2,
     .thing = "dustbinItems[9]",
     .busy = [](PickRules& t) { letGoOf(t, "dustbinItems[9]"); }},
    {.name = "galley sponge gliding home",
     .level = 2,
     .thing = "panelItems[2]",
     .busy = [](PickRules& t) { letGoOf(t, "panelItems[2]"); }},
    {.name = "galley wall tool", .level = 2, .thing = "panelItems[1]"},
    {.name = "galley sponge", .level = 2, .thing = "panelItems[2]"},
    {.name = "galley white dust tool", .level = 2, .thing = "panelItems[3]"},
    {.name = "galley floor tool", .level = 2, .thing = "panelItems[4]"},
    {.name = "magnifier", .level = 3, .thing = "magnifier"},
    {.name = "magnifier flying home",
     .level = 3,
     .thing = "magnifier",
     .busy = [](PickRules& t) { letGoOf(t, "magnifier", Vec2(400, 50)); }},
    {.name = "drink", .level = 4, .thing = "mealItems[1]"},
    {.name = "sweet", .level = 4, .thing = "mealItems[2]"},
    {.name = "first cookie", .level = 4, .thing = "mealItems[3]"},
    {.name = "second cookie", .level = 4, .thing = "mealItems[4]"},
    {.name = "banana", .level = 4, .thing = "mealItems[5]"},
    {.name = "drink flying home",
     .level = 4,
     .thing = "mealItems[1]",
     .busy = [](PickRules& t) { letGoOf(t, "mealItems[1]"); }},
    {.name = "cockpit screwdriver", .level = 5, .thing = "toolIcons[0]"},
    {.name = "cockpit cloth", .level = 5, .thing = "toolIcons[1]"},
    {.name = "cockpit slot screwdriver", .level = 5, .thing = "toolIcons[2]"},
    {.name = "cockpit screwdriver flying home",
     .level = 5,
     .thing = "toolIcons[0]",
     .busy = [](PickRules& t) { letGoOf(t, "toolIcons[0]"); }},
    {.name = "cockpit cloth flying home",
     .level = 5,
     .thing = "toolIcons[1]",
     .busy = [](PickRules& t) { letGoOf(t, "toolIcons[1]"); }},
    {.name = "cockpit slot screwdriver flying home",
     .level = 5,
     .thing = "toolIcons[2]",
     .busy = [](PickRules& t) { letGoOf(t, "toolIcons[2]"); }},
    {.name = "cockpit device 1",
     .level = 5,
     .thing = "useItems[1]",
     .follower = "slotItem",
     .choice = true},
    {.name = "cockpit device 5",
     .level = 5,
     .thing = "useItems[5]",
     .follower = "slotItem",
     .choice = true},
    {.name = "left wire 1", .level = 5, .thing = "leftWires[1]", .follower = "leftEnds[1]"},
    {.name = "left wire 2", .level = 5, .thing = "leftWires[2]", .follower = "leftEnds[2]"},
    {.name = "left wire 3", .level = 5, .thing = "leftWires[3]", .follower = "leftEnds[3]"},
    {.name = "right wire 1", .level = 5, .thing = "rightWires[1]", .follower = "rightEnds[1]"},
    {.name = "right wire 2", .level = 5, .thing = "rightWires[2]", .follower = "rightEnds[2]"},
    {.name = "right wire 3", .level = 5, .thing = "rightWires[3]", .follower = "rightEnds[3]"},
    {.name = "plate screw 0", .level = 5, .thing = "plateScrews[0]"},
    {.name = "plate screw 5", .level = 5, .thing = "plateScrews[5]"},
    {.name = "plate screw flying home",
     .level = 5,
     .thing = "plateScrews[2]",
     .busy = [](PickRules& t) { letGoOf(t, "plateScrews[2]"); }},
    {.name = "foam", .level = 6, .thing = "panelTools[0]", .follower = "useTools[0]"},
    {.name = "shower", .level = 6, .thing = "panelTools[1]", .follower = "useTools[1]"},
    {.name = "blower", .level = 6, .thing = "panelTools[2]", .follower = "useTools[2]"},
    {.name = "spray", .level = 6, .thing = "panelTools[3]", .follower = "useTools[3]"},
    {.name = "fan spray", .level = 6, .thing = "panelTools[4]", .follower = "useTools[4]"},
    {.name = "towel", .level = 6, .thing = "panelTools[5]", .follower = "useTools[5]"},
    {.name = "popup spray", .level = 6, .thing = "popupItems[1]"},
    {.name = "popup spray flying back",
     .level = 6,
     .thing = "popupItems[1]",
     .busy = [](PickRules& t) { letGoOf(t, "popupItems[1]"); }},
    {.name = "spare wing", .level = 6, .thing = "popupItems[2]"},
    {.name = "spare wing flying back",
     .level = 6,
     .thing = "popupItems[2]",
     .busy = [](PickRules& t) { letGoOf(t, "popupItems[2]"); }},
};

class PickRuleTest : public PickRules, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickRuleTest, AThingThatRunsAnActionIsNotTaken) {
    const PickCase& c = GetParam();
    const LevelRow* row = levelRow(c.level);
    ASSERT_NE(row, nullptr);
    director().replaceScene(row->scene());
    wait(2.1f);
    ASSERT_TRUE(playUntil([&] { return pickable(c.thing); })) << c.thing << " never pickable";
    engine::Node* thing = node(c.thing);
    engine::Node* follower = node(c.follower ? c.follower : c.thing);
    ASSERT_NE(follower, nullptr);

    if (c.busy) {
        c.busy(*this);
    } else {
        thing->runAction(engine::DelayTime::create(kBusySeconds));
    }
    const Vec2 where = at(thing);
    Vec2 followerWas = at(follower);
    down(where);
    move(where + kNudge);
    if (c.busy) {
        // The level's own action moves it: once that is over, a thing in hand would follow the
        // next move.
        for (int i = 0; i < 120 && thing->numberOfRunningActions() > 0; ++i) {
            frame();
        }
        followerWas = at(follower);
        move(where + kNudge + kNudge);
    }
    if (c.choice) {
        EXPECT_FALSE(follower->isVisible()) << "chosen while it ran an action";
    } else {
        EXPECT_EQ(at(follower), followerWas) << "taken while it ran an action";
    }
    up(where + kNudge);

    // At rest again (its flight over, or the test's wait stopped), the same touch takes it.
    if (c.busy) {
        wait(1.0f);
    } else {
        thing->stopAllActions();
    }
    ASSERT_TRUE(playUntil([&] { return pickable(c.thing); })) << c.thing;
    const Vec2 restAt = at(thing);
    const Vec2 followerRests = at(follower);
    down(restAt);
    move(restAt + kNudge);
    if (c.choice) {
        EXPECT_TRUE(follower->isVisible()) << "the row's pick";
    } else {
        EXPECT_NE(at(follower), followerRests) << "the row's pick";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPick, PickRuleTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace gametest
