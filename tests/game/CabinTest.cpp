// The cabin and the galley as a child plays them: loose items carried into the dustbin, then the
// wall, yellow, white and floor dirt with the four tools from the side panel, and the next button.
// Every case runs in both levels; the table gives what the galley does differently.
#include "GameFixture.h"

#include "app/SpriteRow.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/cabin/CabinCleaning.h"
#include "levels/cabin/InteriorCleaning.h"
#include "levels/cabin/Kitchen.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::TouchPhase;
using engine::Vec2;

struct CabinCase {
    const char* name;
    SceneFactory scene;
    float binMouthY;        // lower edge of the bin's mouth
    float dropFromY;        // a dropped item is put here ...
    float dropToY;          // ... and sinks to here
    float tool4Scale;       // the floor tool on the panel
    Vec2 floorBoxOffset;    // the floor tool's working area from the finger
    float floorBoxHalfWide; // half the width of that area
    bool bodyShown;         // useItem5_1 shows while the floor tool is dragged
    Vec2 useItem5Offset;
    const char* next;
};

const CabinCase kCases[] = {
    {"InteriorCleaning",
     InteriorCleaning::createScene,
     219,
     250,
     200,
     1.0f,
     {-160, -260},
     55,
     true,
     {400, -100},
     "Kitchen"},
    {"Kitchen",
     Kitchen::createScene,
     169,
     200,
     150,
     0.5f,
     {-30, -100},
     71.5f,
     false,
     {0, 0},
     "HiddenEx"},
};

class CabinTest : public GameFixture, public ::testing::WithParamInterface<CabinCase> {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        director().replaceScene(GetParam().scene());
        wait(2.1f);
        ASSERT_EQ(screenName(), GetParam().name);
    }

    float inset() { return 60.0f - sprite("menuButton")->position().x; }
    Vec2 at(const std::string& name) { return sprite(name)->position(); }
    Vec2 boxCentre(const std::string& name) {
        const engine::Rect b = sprite(name)->boundingBox();
        return {b.midX(), b.midY()};
    }
    std::string item(int i) { return indexedName("dustbinItems", i); }
    std::string tool(int k) { return indexedName("panelItems", k); }
    void down(Vec2 p) { touch(TouchPhase::Began, p); }
    void move(Vec2 p) { touch(TouchPhase::Moved, p); }
    void up(Vec2 p) { touch(TouchPhase::Ended, p); }

    // Where the finger holds a carried item over the middle of the bin's mouth.
    Vec2 overTheBin() { return {208 - inset(), GetParam().binMouthY + 25 - 100}; }

    void putAllItemsInTheBin() {
        for (int i = 0; i < 10; ++i) {
            down(at(item(i)));
            move(overTheBin());
            up(overTheBin());
        }
        wait(0.7f);
    }
    // Picks tool k from the panel and makes `rubs` moves with the finger at `finger` (every
    // other one a unit aside, so each is a real move), the finger still down at the end.
    void rub(int k, Vec2 finger, int rubs) {
        down(boxCentre(tool(k)));
        rubOn(finger, rubs);
    }
    // More moves of the finger already down.
    void rubOn(Vec2 finger, int rubs) {
        for (int r = 0; r < rubs; ++r) {
            move({finger.x + static_cast<float>(r % 2), finger.y});
        }
    }
    // The finger that puts tool 1, 2 or 3 over a piece of dirt (they ride 100 above it).
    Vec2 fingerFor(const std::string& dirt) { return at(dirt) - Vec2{0, 100}; }
    Vec2 floorFingerFor(const std::string& dirt) { return at(dirt) - GetParam().floorBoxOffset; }

    // Rubs member[first] .. member[last] clean with tool k, lifting the finger after each.
    void rubClean(int k, const char* member, int first, int last) {
        for (int i = first; i <= last; ++i) {
            const std::string dust = indexedName(member, i);
            rub(k, fingerFor(dust), 46);
            up(fingerFor(dust));
            wait(0.3f);
        }
    }
    void cleanWall() { rubClean(1, "wallDusts", 0, 2); }
    void cleanYellow() { rubClean(2, "yellowDusts", 1, 2); }
    void cleanWhite() {
        for (int n = 1; n <= 2; ++n) {
            const std::string dust = indexedName("whiteDusts", n);
            rub(3, fingerFor(dust), 1);
            wait(2.1f);
            up(fingerFor(dust));
            wait(0.3f);
        }
    }
    // Log lines that end with `text` ("ItemCount 1" is not "ItemCount 10").
    int linesEnding(const std::string& text) {
        int n = 0;
        for (const std::string& line : engine::logHistory()) {
            n += line.size() >= text.size() &&
                 line.compare(line.size() - text.size(), text.size(), text) == 0;
        }
        return n;
    }
    void expectNear(Vec2 got, Vec2 want) {
        EXPECT_NEAR(got.x, want.x, 0.01f);
        EXPECT_NEAR(got.y, want.y, 0.01f);
    }
    int particles(const std::string& file) { return static_cast<int>(emitters(file).size()); }
    // Where the small celebrations went off, in order.
    std::vector<Vec2> sparkles() {
        std::vector<Vec2> at;
        for (engine::ParticleSystem* p : emitters("ToolCompleteParticle.plist")) {
            at.push_back(p->position());
        }
        return at;
    }
    // The dirt hint arrows that are lit.
    std::set<std::string> lit() {
        std::set<std::string> on;
        const auto look = [&](const char* member, int i) {
            const std::string name = indexedName(member, i);
            if (sprite(name)->opacity() == 255) {
                on.insert(name);
            }
        };
        for (int j = 0; j < 3; ++j) {
            look("wallDustHints", j);
        }
        for (const char* member : {"yellowDustHints", "whiteDustHints", "floorDustHints"}) {
            look(member, 1);
            look(member, 2);
        }
        return on;
    }
    using Names = std::set<std::string>;
    engine::ParticleSystem* bubbles() {
        return dynamic_cast<engine::ParticleSystem*>(screen()->childByName("soapBubbles"));
    }
};

// Where a child finds each thing when the level opens: the tables of the two levels.
TEST_P(CabinTest, TheSceneAsItOpens) {
    struct Layout {
        Vec2 items[10], wall[3], yellow[2], white[2], floor[2];
        const char* floorPictures[2];
        float panelY;
        int whichLevel;
        const char* floorTool;
    };
    const Layout cabin{{{566, 242},
                        {597, 369},
                        {421, 229},
                        {637, 310},
                        {489, 216},
                        {426, 359},
                        {375, 295},
                        {255, 285},
                        {797, 271},
                        {45, 287}},
                       {{1000, 606}, {127, 591}, {219, 264}},
                       {{393, 511}, {627, 517}},
                       {{771, 619}, {391, 619}},
                       {{512, 376}, {494, 299}},
                       {"I_FloorDust1.png", "I_FloorDust2.png"},
                       150,
                       1,
                       "I_PanelItem5.png"};
    const Layout galley{{{566, 242},
                         {321, 127},
                         {430, 159},
                         {403, 88},
                         {518, 47},
                         {653, 51},
                         {774, 50},
                         {766, 138},
                         {934, 62},
                         {717, 194}},
                        {{978, 184}, {323, 265}, {715, 253}},
                        {{363, 370}, {711, 375}},
                        {{329, 581}, {656, 576}},
                        {{484, 111}, {653, 165}},
                        {"K_FloorDust1.png", "I_FloorDust2.png"},
                        100,
                        2,
                        "K_UseTool3.png"};
    const Layout& l = std::string(GetParam().name) == "Kitchen" ? galley : cabin;
    const float in = inset();
    EXPECT_EQ(whichLevel, l.whichLevel);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(at(item(i)), l.items[i]) << i;
        EXPECT_EQ(sprite(item(i))->texture(), "I_DustbinDust" + std::to_string(i + 1) + ".png");
        EXPECT_GE(sprite(item(i))->rotation(), 60.0f);
        EXPECT_LT(sprite(item(i))->rotation(), 360.0f);
    }
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(at(indexedName("wallDusts", j)), l.wall[j]) << j;
    }
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(at(indexedName("yellowDusts", n)), l.yellow[n - 1]) << n;
        EXPECT_EQ(at(indexedName("whiteDusts", n)), l.white[n - 1]) << n;
        EXPECT_EQ(at(indexedName("floorDusts", n)), l.floor[n - 1]) << n;
        EXPECT_EQ(sprite(indexedName("floorDusts", n))->texture(), l.floorPictures[n - 1]);
    }
    expectNear(at(tool(0)), {200 - in, l.panelY}); // the dustbin has slid in
    EXPECT_EQ(at("sidePanel"), (Vec2{933 + in, 413}));
    EXPECT_FLOAT_EQ(sprite("sidePanel")->scale(), 0.0f);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(at(tool(k)), (Vec2{947 + in, k == 4 ? 500.0f : 400.0f})) << k;
        EXPECT_FLOAT_EQ(sprite(tool(k))->scale(), 0.0f) << k;
    }
    EXPECT_EQ(sprite(tool(4))->texture(), l.floorTool);
    EXPECT_EQ(lit(), Names{});
    EXPECT_FALSE(bubbles()->isActive());
    // Every hint arrow stands at the middle of what it points at; the dirt's turn all the time,
    // a turn in 6 s, the items' only once their flashing starts.
    std::vector<std::string> dirtHints;
    for (int j = 0; j < 3; ++j) {
        dirtHints.push_back(indexedName("wallDustHints", j));
    }
    for (const char* member : {"yellowDustHints", "whiteDustHints", "floorDustHints"}) {
        dirtHints.push_back(indexedName(member, 1));
        dirtHints.push_back(indexedName(member, 2));
    }
    std::vector<std::string> hints = dirtHints;
    for (int i = 0; i < 10; ++i) {
        hints.push_back(indexedName("dustbinItemHints", i));
    }
    for (const std::string& name : hints) {
        const engine::Size parent = sprite(name)->parent()->contentSize();
        EXPECT_EQ(at(name), (Vec2{parent.width / 2, parent.height / 2})) << name;
    }
    std::vector<float> turned;
    for (const std::string& name : dirtHints) {
        turned.push_back(sprite(name)->rotation());
    }
    wait(0.5f);
    for (std::size_t h = 0; h < dirtHints.size(); ++h) {
        EXPECT_NEAR(sprite(dirtHints[h])->rotation() - turned[h], 30.0f, 0.5f) << dirtHints[h];
    }
}

TEST_P(CabinTest, TheTasksFollowOneAnotherToTheNextLevel) {
    const CabinCase& c = GetParam();
    const float in = inset();
    expectNear(at(tool(0)), {200 - in, c.dropToY - 50}); // the dustbin slid in

    // Each piece of work sparkles where it was done: every drop at the dustbin, each dirt where
    // it lay; the floor's end is the level's own celebration.
    std::vector<Vec2> sparkled(10, at(tool(0)));
    for (const char* dirt : {"wallDusts[0]", "wallDusts[1]", "wallDusts[2]", "yellowDusts[1]",
                             "yellowDusts[2]", "whiteDusts[1]", "whiteDusts[2]"}) {
        sparkled.push_back(at(dirt));
    }

    putAllItemsInTheBin();
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(linesEnding("ItemCount " + std::to_string(n)), 1) << n;
    }
    EXPECT_EQ(sparkles(), std::vector<Vec2>(sparkled.begin(), sparkled.begin() + 10));
    EXPECT_EQ(effectCount("put in dust bin.mp3"), 10);
    EXPECT_FLOAT_EQ(sprite("sidePanel")->scale(), 1.0f);
    EXPECT_FLOAT_EQ(sprite(tool(0))->scale(), 0.0f) << "the dustbin shrank away";
    EXPECT_FLOAT_EQ(sprite(tool(1))->scale(), 1.0f);
    EXPECT_EQ(at(tool(1)), (Vec2{947 + in, 400}));

    cleanWall();
    EXPECT_EQ(logCount("walldust 3"), 1);
    EXPECT_FLOAT_EQ(sprite(tool(1))->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite(tool(2))->scale(), 1.0f);

    cleanYellow();
    EXPECT_EQ(logCount("walldust "), 5) << "the yellow dust is logged as wall dust, 1 and 2";
    EXPECT_FLOAT_EQ(sprite(tool(2))->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite(tool(3))->scale(), 1.0f);

    cleanWhite();
    EXPECT_EQ(effectCount("tree tap.mp3"), 2);
    EXPECT_FLOAT_EQ(sprite(tool(3))->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite(tool(4))->scale(), c.tool4Scale);
    EXPECT_EQ(at(tool(4)), (Vec2{947 + in, 500}));

    EXPECT_EQ(particles("PhaseCompleteParticle.plist"), 0);
    for (int n = 1; n <= 2; ++n) {
        const std::string dust = indexedName("floorDusts", n);
        rub(4, floorFingerFor(dust), 45);
        EXPECT_FLOAT_EQ(sprite("useItem5")->scale(), n == 1 ? 1.0f : 0.0f);
        up(floorFingerFor(dust));
        wait(0.3f);
    }
    EXPECT_EQ(particles("PhaseCompleteParticle.plist"), 1);
    EXPECT_EQ(sparkles(), sparkled);
    EXPECT_FLOAT_EQ(sprite("sidePanel")->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite(tool(4))->scale(), 0.0f);
    EXPECT_GT(sprite("nextButton")->scale(), 0.0f) << "the next button grows in";

    tapNode("nextButton");
    wait(1.5f);
    EXPECT_EQ(screenName(), c.next);
}

TEST_P(CabinTest, DirtIsCleanAtThe46thRubAndFloorDustAtThe45th) {
    putAllItemsInTheBin();
    rub(1, fingerFor("wallDusts[1]"), 45);
    EXPECT_EQ(sprite("wallDusts[1]")->opacity(), 30);
    EXPECT_EQ(logCount("walldust 1"), 0);
    move(fingerFor("wallDusts[1]"));
    EXPECT_EQ(sprite("wallDusts[1]")->opacity(), 0);
    EXPECT_EQ(logCount("walldust 1"), 1);
    move(fingerFor("wallDusts[1]"));
    EXPECT_EQ(logCount("walldust 2"), 0) << "a clean piece counts once";

    // Lifting the finger keeps what was rubbed; the next rub goes on from there.
    rub(1, fingerFor("wallDusts[0]"), 20);
    up(fingerFor("wallDusts[0]"));
    EXPECT_EQ(sprite("wallDusts[0]")->opacity(), 155);
    EXPECT_TRUE(sprite("sidePanel")->isVisible()) << "the panel is back";
    wait(0.3f);
    EXPECT_EQ(at(tool(1)), (Vec2{947 + inset(), 400})) << "the tool went home";
    down({500, 300});
    move({520, 300});
    up({520, 300});
    EXPECT_EQ(at(tool(1)), (Vec2{947 + inset(), 400})) << "and is out of hand";
    rub(1, fingerFor("wallDusts[0]"), 26);
    EXPECT_EQ(sprite("wallDusts[0]")->opacity(), 0);
    up(fingerFor("wallDusts[0]"));
    wait(0.3f);
    rub(1, fingerFor("wallDusts[2]"), 46);
    up(fingerFor("wallDusts[2]"));
    wait(0.3f);

    rub(2, fingerFor("yellowDusts[1]"), 45);
    EXPECT_EQ(sprite("yellowDusts[1]")->opacity(), 30);
    EXPECT_EQ(sprite("yellowDustHints[1]")->opacity(), 255) << "lit until the piece is clean";
    move(fingerFor("yellowDusts[1]"));
    EXPECT_EQ(sprite("yellowDusts[1]")->opacity(), 0);
    EXPECT_EQ(sprite("yellowDustHints[1]")->opacity(), 0);
    up(fingerFor("yellowDusts[1]"));
    wait(0.3f);
    rub(2, fingerFor("yellowDusts[2]"), 46);
    up(fingerFor("yellowDusts[2]"));
    wait(0.3f);
    cleanWhite();

    rub(4, floorFingerFor("floorDusts[1]"), 44);
    EXPECT_EQ(sprite("floorDusts[1]")->opacity(), 35);
    move(floorFingerFor("floorDusts[1]"));
    EXPECT_EQ(sprite("floorDusts[1]")->opacity(), 0);
}

TEST_P(CabinTest, AnItemDropsInWhenItsBoxMeetsTheBinsMouth) {
    const CabinCase& c = GetParam();
    const float in = inset();
    down(at(item(0)));
    move({600, 600});
    const engine::Rect box = sprite(item(0))->boundingBox();
    const float below = at(item(0)).y - box.minY(); // from the item's centre to its box's foot
    const float mouthTop = c.binMouthY + 50;
    move({208 - in, mouthTop + below - 100 + 0.5f});
    EXPECT_EQ(logCount("ItemCount"), 0) << "half a unit above the mouth";
    EXPECT_FLOAT_EQ(at(item(0)).y, mouthTop + below + 0.5f) << "carried 100 above the finger";
    move({208 - in, mouthTop + below - 100});
    EXPECT_EQ(logCount("ItemCount 1"), 1)
        << "touching the mouth's edge drops it, finger still down";
    EXPECT_EQ(effectCount("put in dust bin.mp3"), 1);
    EXPECT_EQ(at(item(0)), (Vec2{183 - in, c.dropFromY}));
    wait(0.6f);
    EXPECT_FLOAT_EQ(sprite(item(0))->scale(), 0.0f);
    EXPECT_EQ(at(item(0)), (Vec2{183 - in, c.dropToY}));
    up({0, 0});
    EXPECT_EQ(logCount("ItemCount"), 1);
    // Beside the mouth (its right edge is at 233 - inset) nothing drops.
    down(at(item(1)));
    move({600, 600});
    const float left = at(item(1)).x - sprite(item(1))->boundingBox().minX();
    move({233 - in + left + 1, c.binMouthY + 25 - 100});
    EXPECT_EQ(logCount("ItemCount"), 1);
}

TEST_P(CabinTest, AnItemLetGoElsewhereGlidesHomeUnderTheOthers) {
    const Vec2 home = at(item(3));
    down(home);
    move({600, 650});
    EXPECT_EQ(sprite(item(3))->localZOrder(), 10);
    EXPECT_GT(sprite(tool(0))->numberOfRunningActions(), 0) << "the dustbin pulses";
    up({600, 650});
    EXPECT_FLOAT_EQ(sprite(tool(0))->scale(), 1.0f);
    wait(0.25f);
    EXPECT_EQ(at(item(3)), home);
    EXPECT_EQ(sprite(item(3))->localZOrder(), 2);
    EXPECT_EQ(sprite(item(4))->localZOrder(), 8);
    EXPECT_EQ(logCount("ItemCount"), 0);
    // The hints are flashed again, 3 s after the release and on.
    wait(3.1f);
    EXPECT_GT(sprite("dustbinItemHints[3]")->numberOfRunningActions(), 0);
    // The hand is free: the same item, and then another, go into the bin.
    for (int i : {3, 4}) {
        down(at(item(i)));
        move(overTheBin());
        up(overTheBin());
    }
    EXPECT_EQ(logCount("ItemCount 2"), 1);
}

// Taking an item puts out the flashing hints, which stay out while it is carried; the drop
// stops the bin's pulse, sparkles at the bin, spins the item down, and the hints flash again.
TEST_P(CabinTest, TakingAndDroppingAnItem) {
    wait(3.5f);
    ASSERT_GT(sprite("dustbinItemHints[0]")->numberOfRunningActions(), 0);
    const int taps = effectCount("TapButton63.mp3");
    down(at(item(6)));
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1);
    for (int i = 0; i < 10; ++i) {
        engine::Sprite* hint = sprite(indexedName("dustbinItemHints", i));
        EXPECT_EQ(hint->opacity(), 0) << i;
        EXPECT_EQ(hint->numberOfRunningActions(), 0) << i;
    }
    for (int s = 0; s < 8; ++s) {
        move({600.0f + static_cast<float>(s % 2), 600});
        wait(0.5f);
    }
    EXPECT_EQ(sprite("dustbinItemHints[0]")->numberOfRunningActions(), 0) << "none while carried";
    engine::Sprite* dustbin = sprite(tool(0));
    ASSERT_GT(dustbin->numberOfRunningActions(), 0);

    move(overTheBin());
    ASSERT_EQ(logCount("ItemCount 1"), 1);
    EXPECT_EQ(dustbin->numberOfRunningActions(), 0) << "the pulse stops with the drop";
    EXPECT_FLOAT_EQ(dustbin->scale(), 1.0f);
    ASSERT_EQ(sparkles().size(), 1u);
    EXPECT_EQ(sparkles().back(), dustbin->position());
    const float turned = sprite(item(6))->rotation();
    wait(0.3f);
    EXPECT_NEAR(std::fmod(sprite(item(6))->rotation() - turned + 720.0f, 360.0f), 180.0f, 7.0f)
        << "it spins as it sinks, a turn in 0.6 s";
    wait(2.9f);
    EXPECT_GT(sprite("dustbinItemHints[0]")->numberOfRunningActions(), 0)
        << "flashing again 3 s after the drop, the finger still down";
    up(overTheBin());
}

TEST_P(CabinTest, OfTwoItemsUnderTheFingerTheFirstInTheListIsTaken) {
    sprite(item(7))->setPosition(at(item(2)) + Vec2{10, 0});
    const Vec2 both = at(item(2)) + Vec2{5, 0};
    down(both);
    move({600, 650});
    EXPECT_EQ(at(item(2)), (Vec2{600, 750}));
    EXPECT_NE(at(item(7)), (Vec2{600, 750}));
}

TEST_P(CabinTest, AnItemStillMovingCannotBeTaken) {
    const Vec2 home = at(item(5));
    down(home);
    move({600, 650});
    up({600, 650});
    down(home + Vec2{0.0f, 0.0f}); // the item is on its way home
    move({600, 650});
    EXPECT_NE(at(item(5)), (Vec2{600, 750}));
}

TEST_P(CabinTest, AWhiteDustHitHoldsTouchesForTwoSeconds) {
    putAllItemsInTheBin();
    cleanWall();
    cleanYellow();
    rub(3, fingerFor("whiteDusts[1]"), 1);
    const double hit = director().time();
    EXPECT_EQ(effectCount("tree tap.mp3"), 1);
    up(fingerFor("whiteDusts[1]")); // lost in the hold
    expectHold(2.0f, {512, 700}, hit);
    EXPECT_FLOAT_EQ(sprite("whiteDusts[1]")->scale(), 0.0f);
    EXPECT_TRUE(sprite("sidePanel")->isVisible());
    EXPECT_EQ(at(tool(3)), (Vec2{947 + inset(), 400})) << "the duster went home";
    // The end of the touch was lost, so the tool stayed in hand: the next touch, wherever it
    // begins, drags it.
    down({500, 100});
    move({500, 120});
    EXPECT_EQ(at(tool(3)), (Vec2{500, 220}));
}

TEST_P(CabinTest, AWhiteDustHitWobblesTheDusterAndShrinksTheDust) {
    putAllItemsInTheBin();
    cleanWall();
    cleanYellow();
    const Vec2 dust = at("whiteDusts[1]");
    rub(3, fingerFor("whiteDusts[1]"), 1);
    const double hit = director().time();
    EXPECT_EQ(at(tool(3)), (dust - Vec2{0, 50})) << "the duster taps from just below";
    EXPECT_EQ(sprite("whiteDustHints[2]")->opacity(), 0);
    const std::size_t sparkled = sparkles().size();
    waitUntil(hit + 0.5);
    EXPECT_NEAR(sprite("whiteDusts[1]")->scale(), 0.5f, 0.02f) << "shrinking over 1.0 s";
    // Three wobbles of 0.3 s: to -10, +10 and back to 0 degrees.
    float third = 0;
    while (director().time() < hit + 0.9 - 1e-6) {
        frame();
        if (director().time() > hit + 0.6 + 1e-6) {
            third = std::max(third, std::abs(sprite(tool(3))->rotation()));
        }
    }
    EXPECT_NEAR(third, 10.0f, 0.5f) << "a third wobble";
    waitUntil(hit + 0.95);
    EXPECT_EQ(sparkles().size(), sparkled);
    waitUntil(hit + 1.05);
    EXPECT_FLOAT_EQ(sprite("whiteDusts[1]")->scale(), 0.0f);
    ASSERT_EQ(sparkles().size(), sparkled + 1);
    EXPECT_EQ(sparkles().back(), dust) << "sparkles where the dust was";
}

TEST_P(CabinTest, BothWhiteDustsHitInOneMoveFinishTheTask) {
    putAllItemsInTheBin();
    cleanWall();
    cleanYellow();
    sprite("whiteDusts[2]")->setPosition(at("whiteDusts[1]") + Vec2{30, 0});
    rub(3, fingerFor("whiteDusts[1]"), 1);
    EXPECT_EQ(effectCount("tree tap.mp3"), 2);
    wait(1.1f);
    EXPECT_FLOAT_EQ(sprite("whiteDusts[1]")->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite("whiteDusts[2]")->scale(), 0.0f);
    wait(0.3f);
    EXPECT_FLOAT_EQ(sprite(tool(3))->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite(tool(4))->scale(), GetParam().tool4Scale);
}

TEST_P(CabinTest, TheSoapBubblesComeOutAtTheSpongesFootFromItsPickOn) {
    putAllItemsInTheBin();
    cleanWall();
    auto* bubbles = dynamic_cast<engine::ParticleSystem*>(screen()->childByName("soapBubbles"));
    ASSERT_NE(bubbles, nullptr);
    EXPECT_FALSE(bubbles->isActive());
    down(boxCentre(tool(2)));
    EXPECT_TRUE(bubbles->isActive());
    EXPECT_EQ(bubbles->position(), at(tool(2))) << "not at the layer's origin before a move";
    wait(0.2f);
    move({500, 300});
    EXPECT_EQ(bubbles->position(), (Vec2{500, 400})) << "under the finger with the sponge";
    up({500, 300});
    EXPECT_FALSE(bubbles->isActive());
    wait(0.3f);
    down(boxCentre(tool(2)));
    EXPECT_EQ(bubbles->position(), at(tool(2))) << "not where the last rub ended";
}

TEST_P(CabinTest, TheFloorToolCleansWhereItsWorkingAreaHoldsTheDustsCentre) {
    const CabinCase& c = GetParam();
    putAllItemsInTheBin();
    cleanWall();
    cleanYellow();
    cleanWhite();
    const Vec2 finger = floorFingerFor("floorDusts[2]");
    rub(4, finger - Vec2{0, 80}, 1); // the area's upper edge 5 below the centre
    EXPECT_FALSE(sprite(tool(4))->isVisible());
    EXPECT_EQ(sprite("useItem5_1")->scale(), c.bodyShown ? 1.0f : 0.0f);
    expectNear(at("useItem5"), finger - Vec2{0, 80} + c.useItem5Offset);
    const int rubSounds = effectCount("soap rub.mp3");
    EXPECT_EQ(sprite("floorDusts[2]")->opacity(), 255) << "the pictures overlap, the centre is out";
    move(finger + Vec2{c.floorBoxHalfWide + 1, 0});
    EXPECT_EQ(sprite("floorDusts[2]")->opacity(), 255);
    move(finger + Vec2{c.floorBoxHalfWide - 1, -70});
    EXPECT_EQ(sprite("floorDusts[2]")->opacity(), 250);
    EXPECT_EQ(effectCount("soap rub.mp3"), rubSounds + 1);
    up(finger);
    EXPECT_TRUE(sprite(tool(4))->isVisible());
    EXPECT_FLOAT_EQ(sprite("useItem5")->scale(), 0.0f);
    wait(0.3f);
    EXPECT_EQ(at(tool(4)), (Vec2{947 + inset(), 500}));
    EXPECT_FLOAT_EQ(sprite(tool(4))->scale(), c.tool4Scale);
}

TEST_P(CabinTest, TheLevelCompletesOnce) {
    putAllItemsInTheBin();
    cleanWall();
    cleanYellow();
    cleanWhite();
    for (int n = 1; n <= 2; ++n) {
        const std::string dust = indexedName("floorDusts", n);
        rub(4, floorFingerFor(dust), 45);
        up(floorFingerFor(dust));
        wait(0.3f);
    }
    ASSERT_EQ(particles("PhaseCompleteParticle.plist"), 1);
    auto* level = screenAs<CabinCleaning>();
    ASSERT_NE(level, nullptr);
    const int pulses = sprite("nextButton")->numberOfRunningActions();
    level->LevelComplete();
    EXPECT_EQ(particles("PhaseCompleteParticle.plist"), 1);
    EXPECT_EQ(sprite("nextButton")->numberOfRunningActions(), pulses);
    EXPECT_EQ(screen()->tag(), 1);
}

TEST_P(CabinTest, TheBackKeyWaitsForTheRubSound) {
    putAllItemsInTheBin();
    rub(1, fingerFor("wallDusts[0]"), 1);
    EXPECT_EQ(effectCount("soap rub.mp3"), 1);
    up(fingerFor("wallDusts[0]"));
    wait(1.0f);
    key();
    wait(0.1f);
    EXPECT_FALSE(director().isInTransition()) << "the rub sound's 1.28 s gate holds the back key";
    EXPECT_EQ(host->count("ShowFullScreenAd"), 0);
    wait(0.3f);
    key();
    EXPECT_EQ(host->count("ShowFullScreenAd"), 1);
    wait(0.6f);
    EXPECT_EQ(screenName(), "LevelScreen");
}

TEST_P(CabinTest, HintArrowsLeftAloneKeepFlashingWithoutPilingUp) {
    // An hour alone would be 1200 runs; a few minutes show the arrows at their steady load.
    int most = 0;
    bool flashedLate = false;
    for (int s = 0; s < 240 * 10; ++s) {
        wait(0.1f);
        for (int i = 0; i < 10; ++i) {
            engine::Sprite* hint = sprite(indexedName("dustbinItemHints", i));
            most = std::max(most, hint->numberOfRunningActions());
            flashedLate = flashedLate || (s > 230 * 10 && hint->opacity() == 255);
        }
    }
    EXPECT_LE(most, 7) << "four endless turns and at most three flashes";
    EXPECT_TRUE(flashedLate) << "still flashing after four minutes";
    const float before = sprite("dustbinItemHints[0]")->rotation();
    wait(1.5f);
    EXPECT_NEAR(sprite("dustbinItemHints[0]")->rotation() - before, 360.0f, 1.0f)
        << "four turns at 60 degrees a second";
}

// Which dirt hints a tool lights when it is picked (only those of its own dirt still there), and
// which a rub, a tap or a lift puts out: a wall rub only that piece's, a yellow rub a piece's
// once it is clean, a floor rub or a white tap both of its kind, a lift all of them.
TEST_P(CabinTest, HintsByToolAndEvent) {
    putAllItemsInTheBin();
    EXPECT_EQ(lit(), Names{});

    down(boxCentre(tool(1)));
    EXPECT_EQ(lit(), (Names{"wallDustHints[0]", "wallDustHints[1]", "wallDustHints[2]"}));
    rubOn(fingerFor("wallDusts[1]"), 1);
    EXPECT_EQ(lit(), (Names{"wallDustHints[0]", "wallDustHints[2]"}));
    up(fingerFor("wallDusts[1]"));
    EXPECT_EQ(lit(), Names{});
    wait(0.3f);
    rub(1, fingerFor("wallDusts[1]"), 45);
    ASSERT_EQ(sprite("wallDusts[1]")->opacity(), 0);
    up(fingerFor("wallDusts[1]"));
    wait(0.3f);
    down(boxCentre(tool(1)));
    EXPECT_EQ(lit(), (Names{"wallDustHints[0]", "wallDustHints[2]"})) << "none on clean dust";
    up(boxCentre(tool(1)));
    wait(0.3f);
    rubClean(1, "wallDusts", 0, 0);
    rubClean(1, "wallDusts", 2, 2);

    down(boxCentre(tool(2)));
    EXPECT_EQ(lit(), (Names{"yellowDustHints[1]", "yellowDustHints[2]"}));
    rubOn(fingerFor("yellowDusts[1]"), 45);
    EXPECT_EQ(lit(), (Names{"yellowDustHints[1]", "yellowDustHints[2]"})) << "lit until clean";
    rubOn(fingerFor("yellowDusts[1]"), 1);
    EXPECT_EQ(lit(), (Names{"yellowDustHints[2]"}));
    up(fingerFor("yellowDusts[1]"));
    EXPECT_EQ(lit(), Names{});
    wait(0.3f);
    down(boxCentre(tool(2)));
    EXPECT_EQ(lit(), (Names{"yellowDustHints[2]"}));
    up(boxCentre(tool(2)));
    wait(0.3f);
    rubClean(2, "yellowDusts", 2, 2);

    down(boxCentre(tool(3)));
    EXPECT_EQ(lit(), (Names{"whiteDustHints[1]", "whiteDustHints[2]"}));
    rubOn(fingerFor("whiteDusts[2]"), 1);
    EXPECT_EQ(lit(), Names{});
    wait(2.1f);
    up(fingerFor("whiteDusts[2]"));
    wait(0.3f);
    rub(3, fingerFor("whiteDusts[1]"), 1);
    wait(2.1f);
    up(fingerFor("whiteDusts[1]"));
    wait(0.3f);

    down(boxCentre(tool(4)));
    EXPECT_EQ(lit(), (Names{"floorDustHints[1]", "floorDustHints[2]"}));
    rubOn(floorFingerFor("floorDusts[2]"), 1);
    EXPECT_EQ(lit(), Names{}) << "a floor rub puts out both";
    up(floorFingerFor("floorDusts[2]"));
    wait(0.3f);
    rub(4, floorFingerFor("floorDusts[2]"), 44);
    ASSERT_EQ(sprite("floorDusts[2]")->opacity(), 0);
    up(floorFingerFor("floorDusts[2]"));
    wait(0.3f);
    down(boxCentre(tool(4)));
    EXPECT_EQ(lit(), (Names{"floorDustHints[1]"})) << "none on clean floor dust";
    up(boxCentre(tool(4)));
}

// What plays on which event, and what stops it: the drop, the rubs and the tap are the
// remembered effect (playSFX) and stop when the finger lifts; the tap cuts off the rub sound it
// came with. Nothing goes to the music.
TEST_P(CabinTest, SoundsByEvent) {
    const std::string music = audio().musicFile();
    ASSERT_FALSE(music.empty());
    down(at(item(0)));
    move(overTheBin());
    EXPECT_TRUE(rememberedAndPlaying("put in dust bin.mp3"));
    up(overTheBin());
    EXPECT_TRUE(stopped("put in dust bin.mp3")) << "stopped on lift";
    putAllItemsInTheBin();

    struct Rub {
        int tool;
        std::string finger; // the dirt the finger works on
        bool floor;
    };
    for (const Rub& r : {Rub{1, "wallDusts[0]", false}, Rub{2, "yellowDusts[1]", false}}) {
        SCOPED_TRACE(r.finger);
        wait(1.3f); // the rub sound's gate
        const int before = effectCount("soap rub.mp3");
        const int taps = effectCount("TapButton63.mp3");
        rub(r.tool, fingerFor(r.finger), 1);
        EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1) << "the pick taps";
        EXPECT_EQ(effectCount("soap rub.mp3"), before + 1);
        EXPECT_TRUE(rememberedAndPlaying("soap rub.mp3"));
        up(fingerFor(r.finger));
        EXPECT_TRUE(stopped("soap rub.mp3")) << "stopped on lift";
        wait(0.3f);
        if (r.tool == 1) {
            cleanWall();
        } else {
            cleanYellow();
        }
    }
    wait(1.3f);
    const int rubs = effectCount("soap rub.mp3");
    rub(3, fingerFor("whiteDusts[1]"), 1);
    EXPECT_EQ(effectCount("soap rub.mp3"), rubs + 1);
    EXPECT_TRUE(stopped("soap rub.mp3")) << "cut off by the tap";
    EXPECT_TRUE(rememberedAndPlaying("tree tap.mp3"));
    wait(2.1f);
    up(fingerFor("whiteDusts[1]"));
    EXPECT_TRUE(stopped("tree tap.mp3"));
    wait(0.3f);
    rub(3, fingerFor("whiteDusts[2]"), 1);
    wait(2.1f);
    up(fingerFor("whiteDusts[2]"));
    wait(1.3f);
    rub(4, floorFingerFor("floorDusts[1]"), 1);
    EXPECT_TRUE(rememberedAndPlaying("soap rub.mp3"));
    up(floorFingerFor("floorDusts[1]"));
    EXPECT_TRUE(stopped("soap rub.mp3"));
    EXPECT_EQ(audio().musicFile(), music);
}

// A child may clean a whole task in one drag, moving on from one piece to the next without
// lifting: the last piece sends the tool away where the finger left it (later moves leave it
// there), brings the panel back, stops the bubbles and offers the next tool.
TEST_P(CabinTest, EachTaskInOneDrag) {
    putAllItemsInTheBin();
    down(boxCentre(tool(1)));
    rubOn(fingerFor("wallDusts[2]"), 20);
    EXPECT_FALSE(sprite("sidePanel")->isVisible()) << "hidden while a tool is used";
    for (const char* dust : {"wallDusts[0]", "wallDusts[2]", "wallDusts[1]"}) {
        rubOn(fingerFor(dust), 46);
    }
    EXPECT_EQ(logCount("walldust 3"), 1);
    EXPECT_TRUE(sprite("sidePanel")->isVisible());
    const Vec2 left = at(tool(1));
    rubOn({400, 300}, 2);
    EXPECT_EQ(at(tool(1)), left) << "out of hand";
    up({400, 300});
    wait(0.3f);

    down(boxCentre(tool(2)));
    rubOn(fingerFor("yellowDusts[2]"), 46);
    EXPECT_TRUE(bubbles()->isActive());
    rubOn(fingerFor("yellowDusts[1]"), 46);
    EXPECT_FALSE(bubbles()->isActive()) << "the bubbles stop with the yellow dust";
    EXPECT_TRUE(sprite("sidePanel")->isVisible());
    const Vec2 sponge = at(tool(2));
    rubOn({400, 300}, 2);
    EXPECT_EQ(at(tool(2)), sponge);
    up({400, 300});
    wait(0.3f);
    EXPECT_FLOAT_EQ(sprite(tool(3))->scale(), 1.0f);

    cleanWhite();
    down(boxCentre(tool(4)));
    rubOn(floorFingerFor("floorDusts[2]"), 45);
    rubOn(floorFingerFor("floorDusts[1]"), 45);
    EXPECT_EQ(particles("PhaseCompleteParticle.plist"), 1) << "the level is done";
    up(floorFingerFor("floorDusts[1]"));
}

// A floor dust rubbed clean takes no more rubs: rubbing on over it does not clean the other one.
TEST_P(CabinTest, ACleanFloorDustCountsOnce) {
    putAllItemsInTheBin();
    cleanWall();
    cleanYellow();
    cleanWhite();
    rub(4, floorFingerFor("floorDusts[1]"), 45);
    ASSERT_EQ(sprite("floorDusts[1]")->opacity(), 0);
    rubOn(floorFingerFor("floorDusts[1]"), 50);
    EXPECT_EQ(particles("PhaseCompleteParticle.plist"), 0);
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
    EXPECT_EQ(sprite("floorDusts[2]")->opacity(), 255);
    EXPECT_FALSE(sprite(tool(4))->isVisible()) << "still in hand";
    up(floorFingerFor("floorDusts[1]"));
}

INSTANTIATE_TEST_SUITE_P(Levels, CabinTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace gametest
