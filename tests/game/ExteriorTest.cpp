// The outside wash as a child plays it: tools picked from the panel and dragged with the finger,
// each job's counting rule, the injuries and their holds, the fan repair popup, the towel and the
// end of the game's last level. Touches go through the real dispatcher, time through the director;
// results are read from the scene, the audio and the log.
#include "GameFixture.h"

#include "app/SpriteRow.h"
#include "engine/nodes/LayerColor.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/common/Park.h"
#include "levels/exterior/Exterior.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace gametest {
namespace {

using engine::TouchPhase;
using engine::Vec2;

constexpr int kSpots = 134;
constexpr Vec2 kItemBox{901, 397};
constexpr Vec2 kCrack{590, 430};
constexpr Vec2 kWingInPlace{604, 424};
constexpr Vec2 kFanOnPlane{472, 207};

// Points that went through the window's coordinates and back.
::testing::AssertionResult near(Vec2 actual, Vec2 expected) {
    if (std::abs(actual.x - expected.x) < 0.01f && std::abs(actual.y - expected.y) < 0.01f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not ("
                                         << expected.x << ", " << expected.y << ")";
}

class ExteriorTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        director().replaceScene(Exterior::createScene());
        wait(2.1f);
    }

    engine::Sprite* at(const char* member, int i) { return sprite(indexedName(member, i)); }
    engine::Sprite* spot(int i) { return at("spots", i); }
    engine::ParticleSystem* emitter(const std::string& name) {
        return dynamic_cast<engine::ParticleSystem*>(node(name));
    }
    // The tool the panel offers (the one panel picture with a scale), -1 for none.
    int offered() {
        for (int i = 0; i < 6; ++i) {
            if (at("panelTools", i)->scale() > 0) {
                return i;
            }
        }
        return -1;
    }
    // Where the offered tool sits, in the layer's space.
    Vec2 panelPoint() {
        engine::Sprite* tool = at("panelTools", 0);
        return screen()->convertToNodeSpace(tool->parent()->convertToWorldSpace(tool->position()));
    }
    void pick() { touch(TouchPhase::Began, panelPoint()); }
    void moveTo(Vec2 p) { touch(TouchPhase::Moved, p); }
    void release(Vec2 p = {300, 650}) { touch(TouchPhase::Ended, p); }

    // Finger points that put a tool's working area (or the dragged picture) on a target.
    static Vec2 foamOver(Vec2 s) { return s + Vec2(100, -75); }
    static Vec2 showerOver(Vec2 s) { return s + Vec2(100, 25); }
    static Vec2 blowerOver(Vec2 s) { return s + Vec2(0, -5); }
    static Vec2 carryOver(Vec2 target) { return target + Vec2(0, -100); }

    // Plays the offered job over every spot, in list order, until the panel offers the next tool;
    // then the finger is lifted and the job's hold waited out.
    void overEverySpot(Vec2 (*finger)(Vec2)) {
        const int job = offered();
        pick();
        for (int round = 0; round < 3 && offered() == job; ++round) {
            for (int i = 0; i < kSpots && offered() == job; ++i) {
                moveTo(finger(spot(i)->position()));
            }
        }
        ASSERT_EQ(offered(), job + 1) << "job " << job << " did not end";
        release();
        wait(1.1f);
    }
    void foamAll() { overEverySpot(foamOver); }
    void rinseAll() { overEverySpot(showerOver); }
    void dryAll() { overEverySpot(blowerOver); }
    void sprayInjury(int j) {
        pick();
        moveTo(carryOver(at("injuries", j)->position()));
        wait(1.6f);
        release();
    }
    void toTheFanSpray() {
        foamAll();
        rinseAll();
        dryAll();
        sprayInjury(1);
        sprayInjury(2);
        wait(0.5f);
        ASSERT_EQ(offered(), 4);
    }
    void openThePopup() {
        toTheFanSpray();
        pick();
        moveTo(carryOver(kFanOnPlane));
        release();
        wait(0.6f);
        ASSERT_FLOAT_EQ(node("fanPopup")->scale(), 1.0f);
    }
    // The popup open and its crack healed: the spare wing is offered.
    void healTheCrack() {
        openThePopup();
        touch(TouchPhase::Began, kItemBox);
        moveTo(kCrack);
        wait(2.1f);
        release();
    }
    void repairTheFan() {
        healTheCrack();
        touch(TouchPhase::Began, kItemBox);
        moveTo(kWingInPlace);
        wait(2.1f);
        release();
        ASSERT_EQ(offered(), 5);
    }
    int foamed() {
        int n = 0;
        for (int i = 0; i < kSpots; ++i) {
            n += spot(i)->opacity() == 200 ? 1 : 0;
        }
        return n;
    }
    // Picks the offered tool and works it over the spots, in list order, until the panel offers
    // the next tool; the finger stays down. Returns the game time of the move that ended the job.
    double finishJob(Vec2 (*finger)(Vec2)) {
        const int job = offered();
        pick();
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < kSpots; ++i) {
                moveTo(finger(spot(i)->position()));
                if (offered() != job) {
                    return director().time();
                }
            }
        }
        ADD_FAILURE() << "job " << job << " did not end";
        return director().time();
    }
    // Praise jingles started since effect number `from`.
    int praisesSince(std::size_t from) {
        int n = 0;
        for (std::size_t k = from; k < audio().effects().size(); ++k) {
            n += audio().effects()[k].file.rfind("Appreciation", 0) == 0 ? 1 : 0;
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
    // With the tool in hand, moves the finger every frame about `finger` and returns the time
    // from the first start of `sound` to the next: the length of the tool's sound gate.
    double gateOf(const std::string& sound, Vec2 finger) {
        const int before = effectCount(sound);
        double first = -1;
        for (int f = 0; f < 9 * 60; ++f) {
            moveTo(finger + Vec2(static_cast<float>(f % 2), 0));
            const int started = effectCount(sound) - before;
            if (started == 1 && first < 0) {
                first = director().time();
            } else if (started == 2) {
                return director().time() - first;
            }
        }
        ADD_FAILURE() << sound << " did not come round again";
        return 0;
    }
};

constexpr Vec2 kNowhere{300, 650}; // a tap here does nothing but log its end

TEST_F(ExteriorTest, TheSceneAsItOpens) {
    EXPECT_EQ(screenName(), "Exterior");
    EXPECT_EQ(sprite("plane")->position(), Vec2(452, 353));
    EXPECT_EQ(sprite("dust1")->position(), Vec2(509, 365));
    EXPECT_EQ(sprite("dust2")->opacity(), 255);
    EXPECT_EQ(sprite("sidePanel")->position(), Vec2(939 + 130, 384));
    EXPECT_EQ(offered(), 0);
    EXPECT_EQ(panelPoint(), Vec2(1069, 384)) << "the tool in the middle of the panel";
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(isParked(at("useTools", i)));
        EXPECT_EQ(at("useTools", i)->localZOrder(), 10);
    }
    const struct {
        int i;
        Vec2 at;
    } samples[] = {{0, {53, 415}},    {1, {88, 409}},    {10, {190, 267}},
                   {24, {330, 502}},  {36, {795, 418}},  {67, {516, 396}},
                   {100, {296, 242}}, {107, {552, 154}}, {133, {711, 436}}};
    for (const auto& s : samples) {
        EXPECT_EQ(spot(s.i)->position(), s.at) << s.i;
    }
    for (int i = 0; i < kSpots; ++i) {
        const Vec2 p = spot(i)->position();
        EXPECT_TRUE(p.x >= 53 && p.x <= 824 && p.y >= 154 && p.y <= 539) << i;
        EXPECT_EQ(spot(i)->opacity(), 0) << i;
        EXPECT_EQ(spot(i)->texture(), "Bubble.png");
    }
    EXPECT_EQ(spot(kSpots), nullptr);
    EXPECT_EQ(at("injuries", 1)->position(), Vec2(496, 272));
    EXPECT_EQ(at("injuries", 2)->position(), Vec2(408, 481));
    for (int j = 1; j <= 2; ++j) {
        EXPECT_GE(at("injuries", j)->rotation(), 60.0f);
        EXPECT_LT(at("injuries", j)->rotation(), 360.0f);
        EXPECT_TRUE(isParked(at("hints", j)));
        EXPECT_EQ(at("hints", j)->numberOfRunningActions(), 1) << "turning";
    }
    EXPECT_FALSE(emitter("waterEmitter")->isActive());
    EXPECT_FALSE(emitter("iceSprayEmitter")->isActive());
    EXPECT_EQ(emitter("iceSprayEmitter")->config().duration, -1);
    EXPECT_FLOAT_EQ(node("fanPopup")->scale(), 0.0f);
    // The popup's shade dims the whole squeezed screen behind it: black at 150, from the left
    // edge, twice the design width wide.
    auto* shade = dynamic_cast<engine::LayerColor*>(node("fanPopupShade"));
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->opacity(), 150);
    EXPECT_EQ(shade->color(), (engine::Color4B{0, 0, 0, 255}));
    EXPECT_EQ(shade->position(), Vec2(-130, 0));
    EXPECT_EQ(shade->contentSize().width, 2 * 1024.0f);
    EXPECT_EQ(shade->contentSize().height, 768.0f);
    EXPECT_TRUE(isParked(sprite("soundTimer")));
    EXPECT_EQ(whichLevel, 0) << "the last two levels leave it as it was";
}

TEST_F(ExteriorTest, APickedToolFollowsTheFingerAndFliesHomeOnRelease) {
    touch(TouchPhase::Began, {300, 400});
    EXPECT_EQ(effectCount("TapButton63.mp3"), 0) << "only the offered tool is picked";
    release();

    pick();
    EXPECT_EQ(effectCount("TapButton63.mp3"), 1);
    engine::Sprite* sponge = at("useTools", 0);
    EXPECT_EQ(at("panelTools", 0)->opacity(), 0);
    EXPECT_TRUE(near(sponge->position(), panelPoint() + Vec2(0, 100)))
        << "where the first move will put it, 100 above the finger";
    moveTo({400, 300});
    EXPECT_TRUE(near(sponge->position(), {400, 400})) << "100 above the finger";
    EXPECT_EQ(effectCount("Rub Sound2.mp3"), 1) << "the first move plays the sound at once";

    release({400, 300});
    EXPECT_FALSE(touchesOn());
    wait(0.25f);
    EXPECT_GT(sponge->position().x, 400.0f);
    EXPECT_LT(sponge->position().x, 1069.0f);
    wait(0.18f);
    EXPECT_EQ(at("panelTools", 0)->opacity(), 0);
    wait(0.1f);
    EXPECT_EQ(at("panelTools", 0)->opacity(), 255) << "back on the panel after 0.49 s";
    EXPECT_TRUE(isParked(sponge));
    EXPECT_EQ(logCount("pos[1]=Vec2(400.00,300.00);"), 1) << "the end is logged";
    // Out of hand: a touch beside the panel drags nothing.
    const int rubs = effectCount("Rub Sound2.mp3");
    touch(TouchPhase::Began, {400, 300});
    moveTo({420, 300});
    EXPECT_TRUE(isParked(sponge));
    EXPECT_EQ(effectCount("Rub Sound2.mp3"), rubs);
    release({420, 300});
}

TEST_F(ExteriorTest, FoamCountsEachSpotOnceAndTheLastOneOffersTheShower) {
    // Foam every spot but those next to the last one, then rub the foam many times over.
    const int last = 67;
    const engine::Rect lastBox = spot(last)->boundingBox();
    pick();
    for (int i = 0; i < kSpots; ++i) {
        const Vec2 f = foamOver(spot(i)->position());
        const engine::Rect area{f.x - 125, f.y + 50, 50, 50};
        if (!area.intersectsRect(lastBox)) {
            moveTo(f);
        }
    }
    const int before = foamed();
    EXPECT_GT(before, 120);
    engine::Sprite* first = spot(0);
    EXPECT_EQ(first->opacity(), 200);
    for (int n = 0; n < 2 * kSpots; ++n) {
        moveTo(foamOver(spot(n % 3)->position()));
    }
    EXPECT_EQ(foamed(), before);
    EXPECT_EQ(offered(), 0) << "rubbing foam again counts nothing";
    EXPECT_NEAR(first->scale(), 1.0f, 0.12f) << "the foam pulses between 1.0 and 1.1";
    EXPECT_EQ(first->numberOfRunningActions(), 1);

    const std::size_t effects = audio().effects().size();
    moveTo(foamOver(spot(last)->position()));
    EXPECT_EQ(foamed(), kSpots);
    EXPECT_EQ(offered(), 1);
    EXPECT_EQ(at("useTools", 0)->numberOfRunningActions(), 1) << "flying home";
    EXPECT_FALSE(touchesOn());
    bool praised = false;
    for (std::size_t k = effects; k < audio().effects().size(); ++k) {
        praised = praised || audio().effects()[k].file.rfind("Appreciation", 0) == 0;
    }
    EXPECT_TRUE(praised);
}

TEST_F(ExteriorTest, TheShowerRinsesOnlyFoamAndWashesTheMudAway) {
    foamAll();
    engine::Sprite* mud = sprite("dust1");
    engine::ParticleSystem* water = emitter("waterEmitter");
    pick();
    EXPECT_TRUE(water->isActive()) << "water runs from the pick";
    // The long hose hangs 500 to the right of the finger from the pick, its water 90 to the left,
    // as every move puts them: nothing jumps on the first move.
    EXPECT_TRUE(near(at("useTools", 1)->position(), panelPoint() + Vec2(500, 0)));
    EXPECT_TRUE(near(water->position(), panelPoint() + Vec2(-90, 35)));
    const Vec2 finger = showerOver(spot(67)->position());
    moveTo(finger);
    EXPECT_TRUE(near(at("useTools", 1)->position(), finger + Vec2(500, 0)));
    EXPECT_TRUE(near(water->position(), finger + Vec2(-90, 35)));
    int drops = 0;
    for (int i = 0; i < kSpots; ++i) {
        if (spot(i)->opacity() == 255) {
            ++drops;
            EXPECT_EQ(spot(i)->texture(), "Drop.png");
            EXPECT_FLOAT_EQ(spot(i)->scale(), 0.2f);
        }
    }
    ASSERT_GT(drops, 0);
    EXPECT_EQ(mud->opacity(), 255 - 2 * drops);
    moveTo(finger);
    EXPECT_EQ(mud->opacity(), 255 - 2 * drops) << "drops are not rinsed again";

    // A drop drips: down 5 while it stays small, down 5 more while it vanishes, then back.
    engine::Sprite* drop = spot(67);
    wait(1.0f);
    EXPECT_NEAR(drop->position().y, 396 - 5, 0.2f);
    wait(1.0f);
    EXPECT_NEAR(drop->scale(), 0.0f, 0.02f);
    wait(0.05f);
    EXPECT_NEAR(drop->position().y, 396, 0.5f);

    int rinsed = drops;
    for (int i = 0; i < kSpots && offered() == 1; ++i) {
        moveTo(showerOver(spot(i)->position()));
        int now = 0;
        for (int k = 0; k < kSpots; ++k) {
            now += spot(k)->texture() == "Drop.png" ? 1 : 0;
        }
        if (now > rinsed) {
            rinsed = now;
            EXPECT_EQ(mud->opacity(), std::max(0, 255 - 2 * rinsed));
        }
    }
    EXPECT_EQ(offered(), 2);
    EXPECT_EQ(mud->opacity(), 0);
    EXPECT_FALSE(water->isActive());
}

TEST_F(ExteriorTest, TheBlowerDriesOnlyDropsAndRestartsItsSoundOncePerSevenSeconds) {
    foamAll();
    rinseAll();
    pick();
    EXPECT_TRUE(near(at("useTools", 2)->position(), panelPoint() + Vec2(500, 0)))
        << "where the first move will put it";
    const Vec2 finger = blowerOver(spot(67)->position());
    moveTo(finger);
    EXPECT_TRUE(near(at("useTools", 2)->position(), finger + Vec2(500, 0)));
    EXPECT_EQ(spot(67)->opacity(), 0);
    // It dries the drops whose boxes meet its nozzle's area, 60 wide and 70 high, and no others.
    const engine::Rect nozzle{finger.x - 30, finger.y - 30, 60, 70};
    for (int i = 0; i < kSpots; ++i) {
        EXPECT_EQ(spot(i)->opacity(), spot(i)->boundingBox().intersectsRect(nozzle) ? 0 : 255) << i;
    }
    EXPECT_EQ(effectCount("blower.mp3"), 1);
    // Blowing on for 7.5 s: the sound comes round once more, not before 7.01 s.
    for (int n = 0; n < 450; ++n) {
        moveTo(finger + Vec2(static_cast<float>(n % 5), 0));
    }
    EXPECT_EQ(effectCount("blower.mp3"), 2);
    EXPECT_EQ(offered(), 2);
    release();
    wait(0.6f);
    dryAll();
    EXPECT_EQ(offered(), 3);
    for (int i = 0; i < kSpots; ++i) {
        EXPECT_EQ(spot(i)->opacity(), 0) << i;
        EXPECT_EQ(spot(i)->numberOfRunningActions(), 1) << "the drip keeps running unseen";
    }
}

TEST_F(ExteriorTest, EachInjuryNeedsItsOwnSprayAndTheLastOneOffersTheFanSpray) {
    foamAll();
    rinseAll();
    dryAll();
    engine::Sprite* can = at("useTools", 3);
    engine::ParticleSystem* spray = emitter("iceSprayEmitter");
    pick();
    EXPECT_TRUE(spray->isActive());
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(at("hints", j)->position(), at("injuries", j)->position());
    }
    release();
    for (int j = 1; j <= 2; ++j) {
        EXPECT_TRUE(isParked(at("hints", j))) << "letting go takes the markers away";
    }
    wait(0.6f);
    pick();
    const Vec2 injury = at("injuries", 1)->position();
    moveTo(carryOver(injury) + Vec2(0, -120)); // the can below the injury: nothing
    EXPECT_EQ(effectCount("spray.mp3"), 0);
    EXPECT_TRUE(near(spray->position(), can->position() + Vec2(-10, 60)));
    moveTo(carryOver(injury));
    EXPECT_EQ(effectCount("spray.mp3"), 1);
    EXPECT_FALSE(touchesOn());
    EXPECT_EQ(can->position(), injury + Vec2(50, 0));
    EXPECT_EQ(spray->position(), injury + Vec2(60, 60));
    EXPECT_TRUE(isParked(at("hints", 1)));
    wait(0.5f);
    EXPECT_NEAR(at("injuries", 1)->scale(), 0.5f, 0.02f);
    wait(0.52f);
    EXPECT_FLOAT_EQ(at("injuries", 1)->scale(), 0.0f);
    EXPECT_FALSE(spray->isActive()) << "1.0 s after the hit the can flies home";
    EXPECT_EQ(offered(), 3);
    wait(0.45f);
    EXPECT_FALSE(touchesOn());
    wait(0.05f);
    EXPECT_TRUE(touchesOn()) << "back with the can, 1.5 s after the hit";

    moveTo(carryOver(at("injuries", 2)->position()));
    EXPECT_EQ(effectCount("spray.mp3"), 1) << "the second injury needs a new pick";
    release();
    wait(0.6f);
    pick();
    EXPECT_TRUE(isParked(at("hints", 1))) << "no marker on a healed injury";
    EXPECT_EQ(at("hints", 2)->position(), at("injuries", 2)->position());
    moveTo(carryOver(at("injuries", 2)->position()));
    EXPECT_EQ(effectCount("spray.mp3"), 2);
    // The wait and the shrink end in the same frame; the shrink, started first, is done when the
    // wait's callback asks whether both injuries are healed.
    wait(1.0f);
    EXPECT_EQ(offered(), 4);
}

TEST_F(ExteriorTest, TheFanSprayOpensThePopupOnceAndNoToolCanBePickedWhileItIsOpen) {
    toTheFanSpray();
    pick();
    EXPECT_EQ(at("hints", 1)->position(), kFanOnPlane);
    EXPECT_TRUE(emitter("iceSprayEmitter")->isActive());
    moveTo(carryOver(kFanOnPlane) + Vec2(0, 200));
    EXPECT_FLOAT_EQ(node("fanPopup")->scale(), 0.0f);
    EXPECT_TRUE(
        near(emitter("iceSprayEmitter")->position(), at("useTools", 4)->position() + Vec2(-10, 60)))
        << "the spray comes out of the can's nozzle";
    moveTo(carryOver(kFanOnPlane));
    EXPECT_EQ(node("fanPopup")->numberOfRunningActions(), 1);
    EXPECT_FALSE(emitter("iceSprayEmitter")->isActive());
    wait(0.2f);
    EXPECT_FLOAT_EQ(node("fanPopup")->scale(), 1.0f);
    wait(0.4f);
    for (int n = 0; n < 30; ++n) {
        moveTo(carryOver(kFanOnPlane) + Vec2(static_cast<float>(n), 0));
    }
    EXPECT_EQ(node("fanPopup")->numberOfRunningActions(), 0) << "it opens once";
    release();
    wait(0.6f);
    EXPECT_EQ(at("panelTools", 4)->opacity(), 255);
    pick();
    EXPECT_TRUE(isParked(at("useTools", 4))) << "no tool while the popup is open";
    EXPECT_EQ(effectCount("TapButton63.mp3"), 6) << "only the taps of the six earlier picks";
}

TEST_F(ExteriorTest, ThePopupHealsTheCrackThenTakesTheSpareWingAndCloses) {
    openThePopup();
    engine::Sprite* spray = at("popupItems", 1);
    engine::Sprite* spare = at("popupItems", 2);
    const int taps = effectCount("TapButton63.mp3");
    touch(TouchPhase::Began, kItemBox + Vec2(0, -40));
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps + 1) << "the pick taps";
    EXPECT_FLOAT_EQ(spare->scale(), 0.0f);
    moveTo({300, 300});
    EXPECT_TRUE(near(spray->position(), {300, 300})) << "the spray is in hand, under the finger";
    EXPECT_TRUE(emitter("iceSprayEmitter")->isActive());
    release({300, 300});
    wait(0.2f);
    EXPECT_TRUE(near(spray->position(), kItemBox)) << "back in its box";
    EXPECT_FALSE(emitter("iceSprayEmitter")->isActive());
    touch(TouchPhase::Began, {300, 300}); // beside the box: nothing in hand
    moveTo({320, 300});
    EXPECT_TRUE(near(spray->position(), kItemBox)) << "out of hand";
    release({320, 300});

    const int sprays = effectCount("spray.mp3");
    touch(TouchPhase::Began, kItemBox);
    moveTo(kCrack);
    EXPECT_EQ(effectCount("spray.mp3"), sprays + 1);
    EXPECT_EQ(spray->position(), kCrack + Vec2(50, 0));
    EXPECT_EQ(emitter("iceSprayEmitter")->position(), kCrack + Vec2(10, 60));
    EXPECT_FALSE(touchesOn());
    wait(1.02f);
    EXPECT_FLOAT_EQ(sprite("fanCrack")->scale(), 0.0f);
    EXPECT_FLOAT_EQ(sprite("fanWing")->scale(), 0.0f) << "the old wing is gone";
    EXPECT_FLOAT_EQ(spray->scale(), 0.0f);
    wait(0.2f);
    EXPECT_FLOAT_EQ(spare->scale(), 0.7f) << "the spare wing is offered";
    wait(0.7f);
    EXPECT_FALSE(touchesOn());
    wait(0.1f);
    EXPECT_TRUE(touchesOn()) << "2.0 s after the hit";

    touch(TouchPhase::Began, kItemBox);
    moveTo({700, 200});
    release({700, 200});
    wait(0.2f);
    EXPECT_TRUE(near(spare->position(), kItemBox));

    touch(TouchPhase::Began, kItemBox);
    moveTo(kWingInPlace);
    EXPECT_FALSE(spare->isVisible());
    EXPECT_FALSE(sprite("fan")->isVisible());
    engine::Sprite* wind = sprite("fanWind");
    EXPECT_TRUE(wind->isVisible());
    wait(0.05f);
    EXPECT_EQ(wind->texture(), "Ex_FanWind2.png");
    wait(0.1f);
    EXPECT_EQ(wind->texture(), "Ex_FanWind3.png") << "the fan turns";
    wait(0.4f);
    EXPECT_EQ(wind->texture(), "Ex_FanWind3.png") << "round and round";
    wait(0.5f);
    EXPECT_EQ(node("fanPopup")->numberOfRunningActions(), 1) << "closing";
    EXPECT_EQ(offered(), 4);
    wait(0.85f);
    EXPECT_FALSE(touchesOn());
    EXPECT_GT(node("fanPopup")->scale(), 0.0f);
    wait(0.15f);
    EXPECT_FLOAT_EQ(node("fanPopup")->scale(), 0.0f);
    EXPECT_EQ(offered(), 5) << "the towel";
    EXPECT_TRUE(touchesOn());
    // Nothing of the popup is in hand any more: a drag beside the panel over the fan's place
    // does nothing.
    const std::size_t sparkled = sparkles().size();
    const int misses = effectCount("miss.mp3");
    touch(TouchPhase::Began, {300, 300});
    moveTo(kWingInPlace);
    EXPECT_TRUE(touchesOn());
    EXPECT_EQ(sparkles().size(), sparkled);
    release(kWingInPlace);
    EXPECT_EQ(effectCount("miss.mp3"), misses) << "nothing in hand went home undone";
}

TEST_F(ExteriorTest, TheTowelWipesForTwoHundredTwentyFiveMovesAndTheGameEnds) {
    repairTheFan();
    engine::Sprite* grime = sprite("dust2");
    pick();
    moveTo({500, 660}); // the towel above the plane's dirt: nothing
    EXPECT_EQ(grime->opacity(), 255);
    for (int n = 0; n < 224; ++n) {
        moveTo({400.0f + static_cast<float>(n % 20) * 10, 300});
    }
    EXPECT_EQ(grime->opacity(), 31);
    // The gate's wait steps from the frame after the move that starts it: 0.73 s is 44 steps, so
    // the sound comes at every 45th move: moves 1, 46, 91, 136 and 181 of 224.
    EXPECT_EQ(effectCount("towelWipe.mp3"), 5);
    EXPECT_FLOAT_EQ(sprite("menuButton")->scale(), 1.0f);
    moveTo({420, 300});
    EXPECT_EQ(grime->opacity(), 0);
    EXPECT_TRUE(isParked(sprite("sidePanel")));
    EXPECT_TRUE(isParked(at("useTools", 5)));
    moveTo({440, 300});
    EXPECT_TRUE(isParked(at("useTools", 5))) << "out of hand with the end";
    release();
    float low = 1.0f, high = 0.0f;
    for (int n = 0; n < 60; ++n) {
        frame();
        low = std::min(low, sprite("menuButton")->scale());
        high = std::max(high, sprite("menuButton")->scale());
    }
    EXPECT_NEAR(low, 0.9f, 0.01f) << "the menu button pulses";
    EXPECT_NEAR(high, 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f) << "the last level has no next";

    wait(1.0f);
    const int taps = effectCount("TapButton63.mp3");
    for (const Vec2 p : {Vec2(1069, 384), Vec2(901, 397), Vec2(500, 300)}) {
        touch(TouchPhase::Began, p);
        moveTo(p + Vec2(5, 5));
        release(p);
    }
    EXPECT_EQ(effectCount("TapButton63.mp3"), taps) << "nothing can be picked any more";
    EXPECT_EQ(grime->opacity(), 0);
    EXPECT_EQ(screenName(), "Exterior");
}

// Each piece of work, played in order to the end of the level: the hold that follows it (the
// later of two holds decides: a sprayed injury's can flies home after 1.0 s and holds 0.5 s more),
// where it sparkles, and whether it is praised: the foam and the shower are, the blower is not.
TEST_F(ExteriorTest, EachPieceOfWorkHoldsSparklesAndIsPraisedOrNot) {
    const Vec2 centre{512, 384};
    const Vec2 injury1 = at("injuries", 1)->position();
    const Vec2 injury2 = at("injuries", 2)->position();
    const auto now = [&] { return director().time(); };
    struct Work {
        const char* what;
        std::function<double()> work; // does it and returns the game time it was done
        float hold;
        bool sparkles; // a small celebration by the end of the hold ...
        Vec2 at;       // ... here
        int praises;
    };
    const Work works[] = {
        {"a tool let go",
         [&] {
             pick();
             moveTo({400, 650});
             release();
             return now();
         },
         0.5f,
         false,
         {},
         0},
        {"the foam job", [&] { return finishJob(foamOver); }, 1.0f, true, centre, 1},
        {"the shower job", [&] { return finishJob(showerOver); }, 1.0f, true, centre, 1},
        {"the blower job", [&] { return finishJob(blowerOver); }, 1.0f, true, centre, 0},
        {"injury 1 sprayed",
         [&] {
             pick();
             moveTo(carryOver(injury1));
             return now();
         },
         1.5f, true, injury1, 0},
        {"injury 2 sprayed",
         [&] {
             pick();
             moveTo(carryOver(injury2));
             return now();
         },
         1.5f, true, injury2, 0},
        {"the fan reached",
         [&] {
             pick();
             moveTo(carryOver(kFanOnPlane));
             return now();
         },
         0.5f,
         false,
         {},
         0},
        {"the crack sprayed",
         [&] {
             touch(TouchPhase::Began, kItemBox);
             moveTo(kCrack);
             return now();
         },
         2.0f, true, kCrack, 0},
        {"the wing fitted",
         [&] {
             touch(TouchPhase::Began, kItemBox);
             moveTo(kWingInPlace);
             return now();
         },
         2.0f, true, centre, 0},
    };
    for (const Work& w : works) {
        SCOPED_TRACE(w.what);
        const std::size_t effects = audio().effects().size();
        const std::size_t sparkled = sparkles().size();
        const double done = w.work();
        release(); // lost in the hold, or the end of a let-go tool's touch
        expectHold(w.hold, kNowhere, done);
        ASSERT_EQ(sparkles().size(), sparkled + (w.sparkles ? 1 : 0));
        if (w.sparkles) {
            EXPECT_EQ(sparkles().back(), w.at);
        }
        EXPECT_EQ(praisesSince(effects), w.praises);
    }
    EXPECT_EQ(offered(), 5) << "the towel, once the popup has closed";
    const std::size_t effects = audio().effects().size();
    pick();
    for (int n = 0; n < 225; ++n) {
        moveTo({400.0f + static_cast<float>(n % 20) * 10, 300});
    }
    EXPECT_EQ(sprite("dust2")->opacity(), 0);
    EXPECT_EQ(emitters("PhaseCompleteParticle.plist").size(), 1u);
    EXPECT_EQ(praisesSince(effects), 0);
    EXPECT_TRUE(touchesOn()) << "the end holds nothing";
    release();
}

// Each tool's sound comes round at most once per its gate while the finger works on: the gate
// closes for its length from the frame after the sound starts (a picking opens it again).
TEST_F(ExteriorTest, EachToolsSoundRestartsOncePerItsGate) {
    struct Gate {
        const char* sound;
        double seconds;
        Vec2 finger;
        std::function<void()> before; // brings the level to the tool
    };
    const Gate gates[] = {
        {"Rub Sound2.mp3", 0.68, kNowhere, [] {}},
        {"Shower.mp3", 1.1, kNowhere, [&] { foamAll(); }},
        {"blower.mp3", 7.01, kNowhere, [&] { rinseAll(); }},
        {"towelWipe.mp3",
         0.73,
         {400, 300},
         [&] {
             dryAll();
             sprayInjury(1);
             sprayInjury(2);
             wait(0.5f);
             touch(TouchPhase::Began, panelPoint());
             moveTo(carryOver(kFanOnPlane));
             release();
             wait(0.6f);
             touch(TouchPhase::Began, kItemBox);
             moveTo(kCrack);
             wait(2.1f);
             release();
             touch(TouchPhase::Began, kItemBox);
             moveTo(kWingInPlace);
             wait(2.1f);
             release();
         }},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.sound);
        g.before();
        pick();
        const double gate = gateOf(g.sound, g.finger);
        EXPECT_GE(gate, g.seconds - 1e-3);
        EXPECT_LE(gate, g.seconds + 2.5 / 60);
        release();
        wait(0.6f);
    }
}

// What each tool plays, on the effect channel as the remembered effect, and what stops it: the
// lift, and the end of the tool's job. The music plays on untouched.
TEST_F(ExteriorTest, EachToolsSoundStopsOnTheLiftAndAtTheEndOfItsJob) {
    const std::string music = audio().musicFile();
    struct Tool {
        const char* sound;
        Vec2 (*finger)(Vec2);
    };
    for (const Tool t : {Tool{"Rub Sound2.mp3", foamOver}, Tool{"Shower.mp3", showerOver},
                         Tool{"blower.mp3", blowerOver}}) {
        SCOPED_TRACE(t.sound);
        pick();
        moveTo(kNowhere);
        EXPECT_TRUE(rememberedAndPlaying(t.sound));
        release();
        EXPECT_TRUE(stopped(t.sound)) << "on lift";
        wait(0.6f);
        finishJob(t.finger);
        EXPECT_TRUE(stopped(t.sound)) << "at the end of the job";
        release();
        wait(1.1f);
    }
    pick();
    moveTo(carryOver(at("injuries", 1)->position()));
    EXPECT_TRUE(rememberedAndPlaying("spray.mp3"));
    wait(1.6f);
    release();
    sprayInjury(2);
    wait(0.5f);
    pick();
    moveTo(carryOver(kFanOnPlane));
    release();
    wait(0.6f);
    touch(TouchPhase::Began, kItemBox);
    moveTo(kCrack);
    EXPECT_TRUE(rememberedAndPlaying("spray.mp3")) << "the crack";
    wait(2.1f);
    release();
    touch(TouchPhase::Began, kItemBox);
    moveTo(kWingInPlace);
    wait(2.1f);
    release();
    pick();
    moveTo({400, 300});
    EXPECT_TRUE(rememberedAndPlaying("towelWipe.mp3"));
    release();
    EXPECT_TRUE(stopped("towelWipe.mp3")) << "on lift";
    EXPECT_EQ(audio().musicFile(), music);
}

// A child may stop halfway through any job and go on later, take the injuries in either order
// and go back over a healed one: the level still plays to its end.
class ExteriorOrderTest : public ExteriorTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExteriorOrderTest, JobsLeftHalfWayAndEitherInjuryFirstPlayToTheEnd) {
    for (Vec2 (*finger)(Vec2) : {foamOver, showerOver, blowerOver}) {
        const int job = offered();
        pick();
        for (int i = 0; i < kSpots / 2; ++i) {
            moveTo(finger(spot(i)->position()));
        }
        EXPECT_EQ(offered(), job) << "half done";
        release();
        wait(0.6f);
        overEverySpot(finger);
    }
    const int first = GetParam(), second = 3 - first;
    sprayInjury(first);
    wait(0.5f);
    EXPECT_EQ(offered(), 3);
    const int sprays = effectCount("spray.mp3");
    pick();
    moveTo(carryOver(at("injuries", first)->position()));
    EXPECT_EQ(effectCount("spray.mp3"), sprays) << "a healed injury is not sprayed again";
    EXPECT_TRUE(touchesOn());
    moveTo(carryOver(at("injuries", second)->position()));
    EXPECT_EQ(effectCount("spray.mp3"), sprays + 1);
    wait(1.6f);
    release();
    wait(0.5f);
    ASSERT_EQ(offered(), 4);
    pick();
    moveTo(carryOver(kFanOnPlane));
    release();
    wait(0.6f);
    touch(TouchPhase::Began, kItemBox);
    moveTo(kCrack);
    wait(2.1f);
    release();
    touch(TouchPhase::Began, kItemBox);
    moveTo(kWingInPlace);
    wait(2.1f);
    release();
    ASSERT_EQ(offered(), 5);
    for (int go = 0; go < 2; ++go) {
        pick();
        for (int n = 0; n < 120; ++n) {
            moveTo({400.0f + static_cast<float>(n % 20) * 10, 300});
        }
        release();
        wait(0.6f);
    }
    EXPECT_EQ(sprite("dust2")->opacity(), 0);
    EXPECT_EQ(emitters("PhaseCompleteParticle.plist").size(), 1u);
    EXPECT_TRUE(isParked(sprite("sidePanel")));
}

INSTANTIATE_TEST_SUITE_P(InjuryOrders, ExteriorOrderTest, ::testing::Values(1, 2));

// Lifting the finger at any moment stops the sound of the tool in hand and its emitter.
TEST_F(ExteriorTest, ReleasingStopsTheToolsSoundAndEmitter) {
    const auto lastEffect = [&](const std::string& file) {
        const auto& e = audio().effects();
        for (auto it = e.rbegin(); it != e.rend(); ++it) {
            if (it->file == file) {
                return *it;
            }
        }
        return engine::RecordingAudio::Effect{};
    };
    pick();
    moveTo(foamOver(spot(0)->position()));
    EXPECT_FALSE(lastEffect("Rub Sound2.mp3").stopped);
    release();
    EXPECT_TRUE(lastEffect("Rub Sound2.mp3").stopped);
    wait(0.6f);
    foamAll();

    pick();
    moveTo(showerOver(spot(0)->position()));
    EXPECT_TRUE(emitter("waterEmitter")->isActive());
    release();
    EXPECT_TRUE(lastEffect("Shower.mp3").stopped);
    EXPECT_FALSE(emitter("waterEmitter")->isActive());
    wait(0.6f);
    rinseAll();
    dryAll();

    pick();
    moveTo({300, 650});
    EXPECT_TRUE(emitter("iceSprayEmitter")->isActive());
    release();
    EXPECT_FALSE(emitter("iceSprayEmitter")->isActive());
}

TEST_F(ExteriorTest, ThePraiseAfterTheFoamAndTheShowerPlaysToItsEndAndTheBlowerHasNone) {
    const auto praises = [&] {
        std::vector<engine::RecordingAudio::Effect> found;
        for (const auto& e : audio().effects()) {
            if (e.file.rfind("Appreciation", 0) == 0) {
                found.push_back(e);
            }
        }
        return found;
    };
    foamAll(); // the job's last move, the lift and the hold
    ASSERT_EQ(praises().size(), 1u);
    EXPECT_FALSE(praises()[0].stopped) << "not stopped with the tool's sound in the job's frame";
    pick();
    moveTo(showerOver(spot(0)->position()));
    EXPECT_FALSE(praises()[0].stopped) << "nor by the next tool's sound";
    release();
    wait(0.6f);
    rinseAll();
    ASSERT_EQ(praises().size(), 2u);
    EXPECT_FALSE(praises()[1].stopped);
    dryAll();
    EXPECT_EQ(praises().size(), 2u) << "the blower's job ends without one";
}

TEST_F(ExteriorTest, LeavingWithTheBlowerInHandStopsItsSound) {
    foamAll();
    rinseAll();
    pick();
    moveTo(blowerOver(spot(0)->position()));
    ASSERT_EQ(effectCount("blower.mp3"), 1);
    key(); // the back key, the finger still down
    for (const auto& e : audio().effects()) {
        EXPECT_TRUE(e.stopped) << e.file << " plays on into level select";
    }
    wait(1.0f);
    EXPECT_EQ(screenName(), "LevelScreen");
}

TEST_F(ExteriorTest, AFittedSpareWingIsOutOfPlay) {
    healTheCrack();
    touch(TouchPhase::Began, kItemBox);
    moveTo(kWingInPlace);
    engine::Sprite* spare = at("popupItems", 2);
    EXPECT_EQ(spare->boundingBox().size.width, 0.0f) << "it can no longer be touched";
    // The finger stays down until touches come back, then lifts and fits it again at once.
    while (!touchesOn()) {
        frame();
    }
    const std::size_t sparkles = emitters("ToolCompleteParticle.plist").size();
    // Where the fitted wing was left, it is not taken again.
    release(kWingInPlace);
    touch(TouchPhase::Began, kWingInPlace);
    moveTo(kWingInPlace + Vec2(1, 1));
    EXPECT_TRUE(touchesOn()) << "no second hold";
    wait(1.0f);
    EXPECT_EQ(emitters("ToolCompleteParticle.plist").size(), sparkles) << "no second sparkle";
    EXPECT_EQ(offered(), 5);
}

} // namespace
} // namespace gametest
