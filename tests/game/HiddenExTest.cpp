// The hidden objects level as a child plays it: the magnifier is dragged from its rest, an object
// under it is found, framed and flown to its slot on the panel, touches pause after each find,
// a second object under the magnifier's new place is found in the same move, and the fifth find
// ends the level once, with its next button leading on to the meal.
#include "GameFixture.h"

#include "app/SpriteRow.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/hidden/HiddenEx.h"

namespace gametest {
namespace {

using engine::Vec2;

struct Hiding {
    Vec2 slot;
    Vec2 place;
};
// Object i is row i - 1.
constexpr Hiding kObjects[] = {{{198, 96}, {290, 508}},
                               {{348, 96}, {966, 312}},
                               {{498, 96}, {230, 291}},
                               {{648, 96}, {790, 280}},
                               {{798, 96}, {63, 295}}};
constexpr Vec2 kHome{60, 96};

class HiddenExTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        director().replaceScene(HiddenEx::createScene());
        wait(2.1f);
    }
    engine::Sprite* object(int i) { return sprite(indexedName("hiddenItems", i)); }
    engine::Sprite* icon(int i) { return sprite(indexedName("panelIcons", i)); }
    engine::Sprite* magnifier() { return sprite("magnifier"); }
    engine::Sprite* mark(int i) { return sprite(indexedName("foundMarks", i)); }
    // A drag that starts at `from` and moves the finger through `to`, one frame apart.
    void drag(Vec2 from, std::initializer_list<Vec2> to) {
        touch(engine::TouchPhase::Began, from);
        for (Vec2 p : to) {
            touch(engine::TouchPhase::Moved, p);
        }
    }
    // Takes the magnifier from its rest and holds it over object i (it floats 100 above the
    // finger), then lifts the finger and waits out the pause.
    void findObject(int i) {
        const Vec2 place = kObjects[i - 1].place;
        drag(kHome, {{place.x, place.y - 100}});
        touch(engine::TouchPhase::Ended, {place.x, place.y - 100});
        wait(3.1f);
    }
    int phaseEmitters() { return static_cast<int>(emitters("PhaseCompleteParticle.plist").size()); }
    engine::ParticleSystem* toolEmitterAt(Vec2 at) {
        for (engine::ParticleSystem* p : emitters("ToolCompleteParticle.plist")) {
            if (p->position() == at) {
                return p;
            }
        }
        return nullptr;
    }
};

TEST_F(HiddenExTest, FiveFaintObjectsHideInTheCabinAndShowOnThePanel) {
    EXPECT_EQ(whichLevel, 3);
    engine::Sprite* panel = sprite("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->position(), Vec2(492, 0));
    EXPECT_EQ(panel->anchorPoint(), Vec2(0.5f, 0.0f));
    EXPECT_EQ(panel->boundingBox().minY(), 0.0f) << "it stands on the bottom edge";
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        const std::string picture = "Hidden_PanelItem" + std::to_string(i) + ".png";
        EXPECT_EQ(icon(i)->texture(), picture);
        EXPECT_EQ(icon(i)->position(), kObjects[i - 1].slot);
        EXPECT_EQ(icon(i)->opacity(), 255);
        EXPECT_EQ(object(i)->texture(), picture);
        EXPECT_EQ(object(i)->position(), kObjects[i - 1].place);
        EXPECT_EQ(object(i)->opacity(), 100);
    }
    EXPECT_EQ(magnifier()->position(), kHome);
    EXPECT_EQ(magnifier()->localZOrder(), 3);
}

TEST_F(HiddenExTest, OnlyADragThatBeganOnTheMagnifierSearches) {
    // Beside the magnifier, then over object 1 with the finger where the magnifier would be.
    drag({400, 300}, {{290, 408}, {290, 410}});
    touch(engine::TouchPhase::Ended, {290, 410});
    EXPECT_EQ(object(1)->opacity(), 100);
    EXPECT_EQ(magnifier()->position(), kHome);
    EXPECT_TRUE(touchesOn());

    // Taken from its rest, it floats 100 above the finger; let go, it flies home in 0.2 s.
    drag(kHome, {{500, 500}});
    EXPECT_EQ(magnifier()->position(), Vec2(500, 600));
    touch(engine::TouchPhase::Ended, {500, 500});
    wait(0.1f);
    EXPECT_NE(magnifier()->position(), kHome);
    wait(0.12f);
    EXPECT_EQ(magnifier()->position(), kHome);
    EXPECT_EQ(object(1)->opacity(), 100);

    // Let go, it is out of hand: a drag beside it moves nothing.
    drag({400, 300}, {{500, 400}});
    EXPECT_EQ(magnifier()->position(), kHome);
    touch(engine::TouchPhase::Ended, {500, 400});
}

TEST_F(HiddenExTest, AFindFramesTheObjectPausesTouchesAndFliesItToItsSlot) {
    drag(kHome, {{290, 408}});
    const double found = director().time();
    const auto at = [&](double since) { wait(float(found + since - director().time())); };
    EXPECT_EQ(object(1)->opacity(), 255);
    EXPECT_EQ(magnifier()->position(), Vec2(240, 458)) << "its lens frames the object";
    EXPECT_FALSE(touchesOn());
    const std::size_t effects = audio().effects().size();

    touch(engine::TouchPhase::Moved, {600, 300}); // the rest of the drag is ignored
    EXPECT_EQ(magnifier()->position(), Vec2(240, 458));
    at(0.21);
    EXPECT_NEAR(magnifier()->scale(), 1.1f, 0.02f) << "it pulses";
    at(0.75);
    EXPECT_EQ(toolEmitterAt({290, 508}), nullptr);
    EXPECT_EQ(icon(1)->opacity(), 255);
    at(0.85);
    EXPECT_NE(toolEmitterAt({290, 508}), nullptr) << "sparkles at the object";
    EXPECT_EQ(audio().effects().size(), effects + 1);
    EXPECT_EQ(icon(1)->opacity(), 150);
    EXPECT_LT(object(1)->position().x, 290.0f) << "on its way";
    EXPECT_FLOAT_EQ(mark(1)->scale(), 0.0f);
    at(1.05);
    EXPECT_EQ(magnifier()->position(), kHome);
    // One jump of height 100 over 1.0 s: halfway it is 100 above the straight way.
    at(1.3);
    const Vec2 from{290, 508}, to = kObjects[0].slot;
    EXPECT_NEAR(object(1)->position().x, (from.x + to.x) / 2, 2.0f);
    EXPECT_NEAR(object(1)->position().y, (from.y + to.y) / 2 + 100, 2.0f);
    at(1.75);
    EXPECT_FLOAT_EQ(mark(1)->scale(), 0.0f) << "the mark waits for the object to land";
    at(1.85);
    EXPECT_EQ(object(1)->position(), kObjects[0].slot);
    EXPECT_EQ(object(1)->opacity(), 255);
    // The object over its icon looks like the icon alone: the slot's mark shows the find.
    at(2.4);
    EXPECT_FLOAT_EQ(mark(1)->scale(), 1.0f);
    EXPECT_EQ(mark(1)->position(), kObjects[0].slot + Vec2(44, -44));
    for (int i = 2; i <= 5; ++i) {
        EXPECT_FLOAT_EQ(mark(i)->scale(), 0.0f) << i;
    }
    at(2.95);
    EXPECT_FALSE(touchesOn());
    at(3.05);
    EXPECT_TRUE(touchesOn());
    touch(engine::TouchPhase::Ended, {600, 300});

    // Held over again, a found object is not found twice.
    drag(kHome, {{198, 0}});
    EXPECT_TRUE(touchesOn());
    EXPECT_EQ(magnifier()->position(), Vec2(198, 100));
}

TEST_F(HiddenExTest, ASecondObjectUnderTheNewPlaceIsFoundInTheSameMoveAndTheEndComesOnce) {
    for (int i : {1, 2, 4}) {
        findObject(i);
    }
    EXPECT_EQ(phaseEmitters(), 0);
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);

    // Over object 3 alone; framing it puts the magnifier over object 5 as well.
    drag(kHome, {{230, 191}});
    EXPECT_EQ(object(3)->opacity(), 255);
    EXPECT_EQ(object(5)->opacity(), 255);
    EXPECT_EQ(magnifier()->position(), Vec2(13, 245)) << "framing the last object found";
    wait(0.7f);
    EXPECT_EQ(phaseEmitters(), 0);
    wait(0.2f);
    EXPECT_EQ(phaseEmitters(), 1) << "one celebration for the two last finds";
    EXPECT_EQ(effectCount("Sparkle93.mp3") + effectCount("Sparkle73.mp3") +
                  effectCount("Sparkle95.mp3"),
              1);
    wait(1.0f);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(object(i)->position(), kObjects[i - 1].slot) << i;
    }
    EXPECT_GT(sprite("nextButton")->scale(), 0.9f);
    wait(1.3f);
    touch(engine::TouchPhase::Ended, {230, 191});

    tapNode("nextButton");
    wait(1.5f);
    EXPECT_EQ(screenName(), "Eating");
    EXPECT_EQ(host->count("ShowFullScreenAd"), 0);
}

TEST_F(HiddenExTest, TheFifthFindShowsTheNextButton) {
    for (int i : {1, 2, 4, 5}) {
        findObject(i);
    }
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
    drag(kHome, {{230, 191}});
    EXPECT_EQ(object(3)->opacity(), 255);
    wait(0.75f);
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
    wait(0.3f);
    EXPECT_GT(sprite("nextButton")->scale(), 0.0f) << "grows in 0.8 s after the fifth find";
    EXPECT_EQ(phaseEmitters(), 1);
}

} // namespace
} // namespace gametest
