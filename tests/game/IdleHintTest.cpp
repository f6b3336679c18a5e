// The idle hint as a child who waits meets it: the hand comes after 5 s without a touch and again
// every 8 s, never while a finger is down, and goes at a touch; on every level the move it shows
// does the level's next piece of work when a finger follows it; the hand's shadow answers a
// touch hold longer than a second. And the small answers to touches: a thing let go that goes home
// undone sounds a soft miss, the menu's plane and sun wiggle and sound, a served passenger hops.
#include "GameFixture.h"

#include "app/IdleHint.h"
#include "app/SpriteRow.h"
#include "levels/cabin/InteriorCleaning.h"
#include "levels/cabin/Kitchen.h"
#include "levels/cockpit/Driver.h"
#include "levels/common/LevelFrame.h"
#include "levels/exterior/Exterior.h"
#include "levels/hidden/HiddenEx.h"
#include "levels/meal/Eating.h"

#include <cmath>

namespace gametest {
namespace {

using engine::TouchPhase;
using engine::Vec2;

constexpr float kListens = 2.0f; // every screen takes touches 2.0 s after it is made

class IdleHintTest : public GameFixture {
protected:
    IdleHint* hint() { return dynamic_cast<IdleHint*>(node("idleHint")); }
    void start(SceneFactory scene) {
        director().replaceScene(scene());
        wait(kListens);
    }
    // A finger that follows `to` from where it is, a steady hand's step a frame.
    void moveTo(Vec2& at, Vec2 to) {
        const Vec2 d = to - at;
        const int steps = std::max(1, static_cast<int>(std::hypot(d.x, d.y) / 8.0f));
        for (int i = 1; i <= steps; ++i) {
            touch(TouchPhase::Moved, at + d * (static_cast<float>(i) / static_cast<float>(steps)));
        }
        at = to;
    }
    // Does with a finger what the hand showed.
    void follow(const HintMove& move) {
        Vec2 at = move.press;
        touch(TouchPhase::Began, at);
        moveTo(at, move.release);
        for (int i = 0; move.rub && i < 2; ++i) {
            moveTo(at, move.release + Vec2(36, 0));
            moveTo(at, move.release - Vec2(36, 0));
            moveTo(at, move.release);
        }
        touch(TouchPhase::Ended, at);
    }
};

TEST_F(IdleHintTest, TheHandComesAfterFiveSecondsUntouchedAndAgainEveryEight) {
    wait(kListens);
    ASSERT_NE(hint(), nullptr);
    wait(4.9f);
    EXPECT_FALSE(hint()->showing());
    wait(0.2f);
    ASSERT_TRUE(hint()->showing());
    ASSERT_TRUE(hint()->shownMove());
    EXPECT_EQ(hint()->shownMove()->press, sprite("playButton")->position()) << "press play";
    EXPECT_EQ(hint()->shownMove()->release, hint()->shownMove()->press) << "a tap";
    wait(3.0f);
    EXPECT_FALSE(hint()->showing()) << "faded";
    wait(4.8f);
    EXPECT_FALSE(hint()->showing());
    wait(0.2f);
    EXPECT_TRUE(hint()->showing()) << "8 s after it came first";
    EXPECT_EQ(effectCount("sparkle.mp3"), 0) << "it takes no touch";
    EXPECT_EQ(screenName(), "MainScreen");
}

TEST_F(IdleHintTest, NotWhileAFingerIsDownAndEveryTouchStartsTheWaitAfresh) {
    wait(kListens);
    const Vec2 nothing{172, 40}; // the runway, at the bottom left
    touch(TouchPhase::Began, nothing);
    wait(12.0f);
    EXPECT_FALSE(hint()->showing()) << "a finger held down";
    touch(TouchPhase::Ended, nothing);
    wait(4.9f);
    EXPECT_FALSE(hint()->showing());
    wait(0.2f);
    ASSERT_TRUE(hint()->showing());
    tap(nothing);
    wait(0.2f);
    EXPECT_FALSE(hint()->showing()) << "put away at a touch";
    wait(4.7f);
    EXPECT_FALSE(hint()->showing());
    wait(0.2f);
    EXPECT_TRUE(hint()->showing()) << "5 s after that touch";
    EXPECT_TRUE(audio().effects().empty()) << "the spot touched holds nothing";
}

TEST_F(IdleHintTest, AFingerPutDownWhileTheLevelHoldsTouchesOffStillKeepsTheHandAway) {
    start(HiddenEx::createScene);
    screenAs<LevelFrame>()->HoldTouchOFF(0.5f);
    touch(TouchPhase::Began, {600, 400});
    wait(8.0f);
    EXPECT_FALSE(hint()->showing()) << "the level never heard that finger";
    touch(TouchPhase::Ended, {600, 400});
    wait(5.1f);
    EXPECT_TRUE(hint()->showing());
}

TEST_F(IdleHintTest, TheHandsShadowAnswersAHoldOfMoreThanASecondWhileItLasts) {
    start(HiddenEx::createScene);
    LevelFrame* level = screenAs<LevelFrame>();
    level->HoldTouchOFF(1.0f);
    wait(0.5f);
    EXPECT_FALSE(hint()->cueShowing()) << "a second is not more than a second";
    wait(0.6f);
    level->HoldTouchOFF(3.0f);
    wait(0.5f);
    EXPECT_TRUE(hint()->cueShowing());
    wait(2.6f);
    EXPECT_FALSE(hint()->cueShowing()) << "gone with the hold";
}

TEST_F(IdleHintTest, TheMenusPlaneAndSunWiggleAndSoundWhenTapped) {
    wait(kListens + 4.0f); // the plane has flown in
    for (const auto& [name, sound] :
         {std::pair{"plane", "plane toot.mp3"}, std::pair{"sun", "sun twinkle.mp3"}}) {
        SCOPED_TRACE(name);
        tapNode(name);
        EXPECT_EQ(effectCount(sound), 1);
        wait(0.1f);
        EXPECT_NE(sprite(name)->rotation(), 0.0f);
        tapNode(name);
        EXPECT_EQ(effectCount(sound), 1) << "not again while it wiggles";
        wait(0.7f);
        EXPECT_EQ(sprite(name)->rotation(), 0.0f);
        tapNode(name);
        EXPECT_EQ(effectCount(sound), 2);
        wait(0.8f);
    }
    EXPECT_EQ(screenName(), "MainScreen");
}

// A level, and what its first piece of work leaves behind: one of `count` nodes "member[first]"
// on has `value` for its scale, opacity or tag (or, `differs`, anything else).
struct LevelMove {
    const char* name;
    SceneFactory scene;
    const char* member;
    int first, count;
    enum class Of { Scale, Opacity, Tag } of;
    int value;
    bool differs = false;
};

const LevelMove kLevelMoves[] = {
    // A loose item in the bin (it shrinks away there).
    {"InteriorCleaning", InteriorCleaning::createScene, "dustbinItems", 0, 10, LevelMove::Of::Scale,
     0},
    {"Kitchen", Kitchen::createScene, "dustbinItems", 0, 10, LevelMove::Of::Scale, 0},
    // An object found, a meal item served, a dashboard screw taken out, foam on the plane.
    {"HiddenEx", HiddenEx::createScene, "hiddenItems", 1, 5, LevelMove::Of::Opacity, 255},
    {"Eating", Eating::createScene, "mealItems", 1, 5, LevelMove::Of::Tag, 2},
    {"Driver", Driver::createScene, "dashScrews", 0, 6, LevelMove::Of::Opacity, 255, true},
    {"Exterior", Exterior::createScene, "spots", 0, 134, LevelMove::Of::Opacity, 200},
};

class EachLevelsMove : public IdleHintTest, public ::testing::WithParamInterface<LevelMove> {
protected:
    bool worked() {
        const LevelMove& c = GetParam();
        for (int i = c.first; i < c.first + c.count; ++i) {
            const engine::Node* n = node(indexedName(c.member, i));
            const int got = c.of == LevelMove::Of::Scale     ? static_cast<int>(n->scaleX())
                            : c.of == LevelMove::Of::Opacity ? n->opacity()
                                                             : n->tag();
            if ((got == c.value) != c.differs) {
                return true;
            }
        }
        return false;
    }
};

TEST_P(EachLevelsMove, AFingerThatFollowsTheHandDoesTheNextPieceOfWork) {
    start(GetParam().scene);
    wait(IdleHint::kIdleSeconds + 0.1f);
    ASSERT_NE(hint(), nullptr);
    ASSERT_TRUE(hint()->showing());
    ASSERT_TRUE(hint()->shownMove());
    const HintMove move = *hint()->shownMove();
    EXPECT_NE(move.press, move.release) << "a drag";
    EXPECT_FALSE(move.picture.empty()) << "of the thing taken";
    EXPECT_FALSE(worked());
    follow(move);
    wait(1.0f);
    EXPECT_TRUE(worked());
}

TEST_P(EachLevelsMove, AThingLetGoThatGoesHomeUndoneSoundsAMissAndOneThatWorkedDoesNot) {
    start(GetParam().scene);
    wait(IdleHint::kIdleSeconds + 0.1f);
    ASSERT_TRUE(hint()->shownMove());
    const HintMove move = *hint()->shownMove();
    // Straight down in one move: nothing there to work on (a magnifier dragged from its rest at
    // a steady hand's pace finds the ball hidden right above it at once).
    const Vec2 away = move.press - Vec2(0, 150);
    touch(TouchPhase::Began, move.press);
    touch(TouchPhase::Moved, away);
    touch(TouchPhase::Ended, away);
    EXPECT_EQ(effectCount("miss.mp3"), 1);
    EXPECT_FALSE(worked());
    wait(1.0f);
    follow(move);
    wait(1.0f);
    EXPECT_TRUE(worked());
    EXPECT_EQ(effectCount("miss.mp3"), 1);
}

TEST_P(EachLevelsMove, FollowingTheHandAgainAndAgainPlaysTheLevelToItsEnd) {
    start(GetParam().scene);
    const auto over = [this] {
        return sprite("nextButton")->scale() > 0.0f ||
               sprite("menuButton")->numberOfRunningActions() > 0;
    };
    int follows = 0;
    for (; follows < 150 && !over(); ++follows) {
        for (int frames = 0; frames < 20 * 60 && !hint()->showing() && !over(); ++frames) {
            frame();
        }
        if (over()) {
            break;
        }
        ASSERT_TRUE(hint()->showing()) << "after " << follows << " moves, no move shown";
        follow(*hint()->shownMove());
        wait(0.2f);
    }
    wait(1.0f);
    EXPECT_TRUE(over()) << follows << " moves";
}

INSTANTIATE_TEST_SUITE_P(Levels, EachLevelsMove, ::testing::ValuesIn(kLevelMoves),
                         [](const ::testing::TestParamInfo<LevelMove>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(IdleHintTest, AServedPassengerSmilesAndHopsInTheirSeat) {
    start(Eating::createScene);
    wait(IdleHint::kIdleSeconds + 0.1f);
    ASSERT_TRUE(hint()->shownMove());
    engine::Sprite* passenger = sprite("leftCharacters[3]"); // holding the plate of place 1
    const Vec2 seat = passenger->position();
    const HintMove move = *hint()->shownMove();
    touch(TouchPhase::Began, move.press);
    touch(TouchPhase::Moved, move.release); // served at once
    touch(TouchPhase::Ended, move.release);
    float highest = seat.y;
    bool smiled = false;
    for (int i = 0; i < 60; ++i) {
        frame();
        highest = std::max(highest, passenger->position().y);
        smiled = smiled || passenger->texture() == "E_LeftCharacter3_1.png";
    }
    EXPECT_GT(highest, seat.y + 10) << "a hop";
    EXPECT_TRUE(smiled);
    EXPECT_EQ(passenger->position(), seat);
    EXPECT_EQ(effectCount("passenger happy.mp3"), 1);
}

} // namespace
} // namespace gametest
