// The meal level as a child plays it: six blinking passengers over their seats, five items on the
// tray carried to the four serving places, each served once in its own way, the sweet by a point
// above the place, served items still carried about, moving items out of reach, and the end with
// the fifth serving's callback.
#include "GameFixture.h"

#include "app/SpriteRow.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/meal/Eating.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace gametest {
namespace {

using engine::Vec2;

constexpr float kInset = 130;
// The serving places with the tall-screen inset.
const Vec2 kPlaces[] = {
    {}, {63 - kInset, 479}, {223 - kInset, 446}, {796 + kInset, 459}, {948 + kInset, 439}};
const Vec2 kHomes[] = {{}, {321, 184}, {434, 150}, {602, 143}, {557, 137}, {717, 157}};

class EatingTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        director().replaceScene(Eating::createScene());
        wait(2.1f);
    }
    engine::Sprite* item(int n) { return sprite(indexedName("mealItems", n)); }
    // Takes item n where it lies and moves the finger so that the item's middle is at `to` (it
    // floats 100 above the finger). The finger stays down.
    void carry(int n, Vec2 to) {
        touch(engine::TouchPhase::Began, item(n)->position());
        touch(engine::TouchPhase::Moved, {to.x, to.y - 100});
    }
    // Carries item n onto place k, lets go and waits for the touch hold to pass.
    void serve(int n, int k) {
        Vec2 at = kPlaces[k];
        if (n == 2) {
            at.y += 35;
        }
        carry(n, at);
        touch(engine::TouchPhase::Ended, {at.x, at.y - 100});
        wait(1.3f);
    }
    int taps() { return effectCount("TapButton63.mp3"); }
};

TEST_F(EatingTest, SixPassengersBlinkOverTheirSeatsAndFiveItemsWaitOnTheTray) {
    EXPECT_EQ(whichLevel, 4);
    struct Placed {
        const char* name;
        const char* image;
        Vec2 pos;
    };
    const Placed seats[] = {
        {"leftCharacters[1]", "E_LeftCharacter1", {268 - kInset, 542}},
        {"rightChairs[1]", "E_RightChair1", {251 - kInset, 476}},
        {"rightCharacters[1]", "E_RightCharacter1", {747 + kInset, 543}},
        {"leftChairs[1]", "E_LeftChair1", {775 + kInset, 477}},
        {"leftCharacters[2]", "E_LeftCharacter2", {207 - kInset, 417}},
        {"rightChairs[2]", "E_RightChair2", {188 - kInset, 398}},
        {"rightCharacters[2]", "E_RightCharacter2", {816 + kInset, 403}},
        {"leftChairs[2]", "E_LeftChair2", {832 + kInset, 410}},
        {"leftCharacters[3]", "E_LeftCharacter3", {154 - kInset, 307}},
        {"rightChairs[3]", "E_RightChair3", {157 - kInset, 320}},
        {"rightCharacters[3]", "E_RightCharacter3", {912 + kInset, 291}},
        {"leftChairs[3]", "E_LeftChair3", {856 + kInset, 325}},
    };
    for (const Placed& p : seats) {
        SCOPED_TRACE(p.name);
        engine::Sprite* s = sprite(p.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->position(), p.pos);
        EXPECT_EQ(s->localZOrder(), 1);
        EXPECT_EQ(s->texture().rfind(p.image, 0), 0u) << s->texture();
    }
    // Drawn row by row, each passenger just after its own seat.
    const auto order = [&](const std::string& name) {
        const auto& kids = screen()->children();
        for (std::size_t i = 0; i < kids.size(); ++i) {
            if (kids[i]->name() == name) {
                return i;
            }
        }
        return kids.size();
    };
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(order(indexedName("leftCharacters", n)),
                  order(indexedName("rightChairs", n)) + 1);
        EXPECT_EQ(order(indexedName("rightCharacters", n)),
                  order(indexedName("leftChairs", n)) + 1);
    }

    // Each blinks (its "_1" picture for 0.1 s), then waits 2 to 5 s, its own pause.
    std::map<std::string, int> blinkFrames;
    for (int frame = 0; frame < 6 * 60; ++frame) {
        wait(1.0f / 60);
        for (const Placed& p : seats) {
            if (sprite(p.name)->texture() == std::string(p.image) + "_1.png") {
                ++blinkFrames[p.name];
            }
        }
    }
    for (const Placed& p : seats) {
        const bool passenger = std::string(p.name).find("Characters") != std::string::npos;
        EXPECT_EQ(blinkFrames[p.name] > 0, passenger) << p.name;
        EXPECT_LE(blinkFrames[p.name], 3 * 7) << "a blink lasts 0.1 s, at most 3 in 6 s";
    }
    // Each passenger blinks at a rhythm of its own: the two frames (0.2 s), then a pause of 2 to
    // 5 s drawn for it alone, so they do not all blink together.
    std::map<std::string, std::vector<double>> blinks;
    std::map<std::string, bool> shut;
    for (int frame = 0; frame < 12 * 60; ++frame) {
        wait(1.0f / 60);
        for (const Placed& p : seats) {
            const bool now = sprite(p.name)->texture() == std::string(p.image) + "_1.png";
            if (now && !shut[p.name]) {
                blinks[p.name].push_back(director().time());
            }
            shut[p.name] = now;
        }
    }
    std::set<long> periods;
    for (const auto& [name, at] : blinks) {
        ASSERT_GE(at.size(), 2u) << name;
        const double period = at[1] - at[0];
        EXPECT_GE(period, 2.2 - 0.02) << name;
        EXPECT_LE(period, 5.2 + 0.02) << name;
        for (std::size_t b = 2; b < at.size(); ++b) {
            EXPECT_NEAR(at[b] - at[b - 1], period, 0.02) << name << ": the same pause each time";
        }
        periods.insert(std::lround(period * 60));
    }
    EXPECT_EQ(blinks.size(), 6u);
    EXPECT_GE(periods.size(), 4u) << "pauses of their own";

    EXPECT_EQ(sprite("mealPanel")->position(), Vec2(512, 95));
    EXPECT_EQ(sprite("tray")->position(), Vec2(576, 137));
    const char* pictures[] = {"",
                              "E_Paneltool1.png",
                              "E_Paneltool2.png",
                              "E_Paneltool3.png",
                              "E_Paneltool3.png",
                              "E_Paneltool4.png"};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(item(n)->position(), kHomes[n]) << n;
        EXPECT_EQ(item(n)->texture(), pictures[n]) << n;
    }
}

TEST_F(EatingTest, EachItemIsServedItsOwnWay) {
    struct Case {
        int item, place;
        Vec2 rest;         // from the place, while it is served
        double callback;   // seconds after the serving move
        const char* after; // its picture afterwards
        bool home;         // back on the tray afterwards
        bool gone;         // shrunk to nothing
    };
    const Case cases[] = {
        {1, 1, {-40, -65}, 0.6, "E_UseTool1_1.png", true, false},
        {2, 2, {5, 55}, 0.6, "E_Paneltool2.png", false, false},
        {3, 3, {0, -5}, 0.9, "E_Paneltool3.png", false, true},
        {4, 4, {0, -5}, 0.9, "E_Paneltool3.png", false, true},
        {5, 3, {0, -50}, 0.6, "E_UseTool4_4.png", true, false},
    };
    int served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const Vec2 p = kPlaces[c.place];
        Vec2 at = p;
        if (c.item == 2) {
            at.y += 35;
        }
        const std::size_t sparkles = emitters("ToolCompleteParticle.plist").size();
        const std::size_t crumbs = emitters("EatingParticle.plist").size();
        carry(c.item, at);
        const double drop = director().time();
        const auto since = [&](double s) { wait(float(drop + s - director().time())); };
        EXPECT_EQ(item(c.item)->tag(), 2) << "served";
        EXPECT_FALSE(touchesOn());
        EXPECT_EQ(emitters("EatingParticle.plist").size(), crumbs + (c.rest == Vec2(0, -5)));
        touch(engine::TouchPhase::Moved, {800, 300}); // the drag is over
        since(0.15);
        EXPECT_EQ(item(c.item)->position(), p + c.rest);
        since(c.callback - 0.05);
        EXPECT_EQ(emitters("ToolCompleteParticle.plist").size(), sparkles);
        since(c.callback + 0.05);
        ASSERT_EQ(emitters("ToolCompleteParticle.plist").size(), sparkles + 1);
        EXPECT_EQ(emitters("ToolCompleteParticle.plist").back()->position(), p);
        EXPECT_EQ(item(c.item)->texture(), c.after);
        since(1.25);
        ++served;
        EXPECT_TRUE(touchesOn()) << "touches come back 1.2 s after a serving";
        EXPECT_EQ(item(c.item)->position(), c.home ? kHomes[c.item] : p + c.rest);
        EXPECT_EQ(item(c.item)->boundingBox().isEmpty(), c.gone);
        EXPECT_EQ(sprite("nextButton")->scale() > 0, served == 5);
        touch(engine::TouchPhase::Ended, {800, 300});
    }
    const auto crumbs = emitters("EatingParticle.plist");
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0]->position(), kPlaces[3]);
    EXPECT_EQ(crumbs[0]->localZOrder(), 100);
}

TEST_F(EatingTest, TheSweetIsServedByThePoint35AboveThePlace) {
    const Vec2 p = kPlaces[2];
    const float half = item(2)->boundingBox().size.height / 2;
    carry(2, {p.x, p.y + 35 - half - 1}); // over the place, but not over the point above it
    EXPECT_TRUE(item(2)->boundingBox().containsPoint(p));
    EXPECT_EQ(item(2)->tag(), -1);
    EXPECT_TRUE(touchesOn());
    touch(engine::TouchPhase::Moved, {p.x, p.y + 35 - half + 1 - 100});
    EXPECT_EQ(item(2)->tag(), 2);
    EXPECT_FALSE(touchesOn());
}

TEST_F(EatingTest, ServedItemsAreNeverServedAgainButStillCarried) {
    serve(1, 1);
    serve(2, 2);
    const int before = taps();
    carry(1, kPlaces[3]);
    EXPECT_EQ(taps(), before + 1);
    EXPECT_EQ(item(1)->position(), kPlaces[3]) << "it follows the finger";
    EXPECT_TRUE(touchesOn()) << "not served again";
    touch(engine::TouchPhase::Moved, {kPlaces[4].x, kPlaces[4].y - 100});
    EXPECT_TRUE(touchesOn());
    touch(engine::TouchPhase::Ended, {kPlaces[4].x, kPlaces[4].y - 100});
    wait(0.25f);
    EXPECT_EQ(item(1)->position(), kHomes[1]);

    // The sweet can be taken back from its place; let go, it returns to the tray.
    carry(2, {600, 400});
    touch(engine::TouchPhase::Ended, {600, 300});
    wait(0.25f);
    EXPECT_EQ(item(2)->position(), kHomes[2]);
    EXPECT_EQ(item(2)->tag(), 2);
}

TEST_F(EatingTest, EatenCookiesAreGoneForGood) {
    serve(3, 1);
    EXPECT_FLOAT_EQ(item(3)->scale(), 0.0f);
    const int before = taps();
    for (Vec2 at : {kHomes[3] + Vec2(20, 0), item(3)->position()}) {
        touch(engine::TouchPhase::Began, at);
        touch(engine::TouchPhase::Moved, {at.x, at.y + 50});
        touch(engine::TouchPhase::Ended, {at.x, at.y + 50});
    }
    EXPECT_EQ(taps(), before) << "nothing there to take";
    EXPECT_EQ(item(3)->position(), kPlaces[1] + Vec2(0, -5));
}

TEST_F(EatingTest, AllFiveAtOnePlaceEndTheLevelWithTheFifthServingsCallback) {
    for (int n : {1, 2, 5, 4}) {
        serve(n, 3);
    }
    EXPECT_TRUE(emitters("PhaseCompleteParticle.plist").empty());
    carry(3, kPlaces[3]);
    EXPECT_EQ(item(3)->tag(), 2);
    wait(0.85f);
    EXPECT_TRUE(emitters("PhaseCompleteParticle.plist").empty()) << "not with the drop";
    EXPECT_FLOAT_EQ(sprite("nextButton")->scale(), 0.0f);
    wait(0.1f);
    EXPECT_EQ(emitters("PhaseCompleteParticle.plist").size(), 1u);
    wait(0.4f);
    EXPECT_GT(sprite("nextButton")->scale(), 0.9f);
    touch(engine::TouchPhase::Ended, {0, 0});

    tapNode("nextButton");
    wait(1.5f);
    EXPECT_EQ(screenName(), "Driver");
    EXPECT_EQ(host->count("ShowFullScreenAd"), 1);
}

TEST_F(EatingTest, AMovingItemCannotBePickedUpAndALetGoItemGoesHome) {
    carry(5, {500, 420});
    touch(engine::TouchPhase::Ended, {500, 320});
    wait(0.1f);
    const Vec2 sliding = item(5)->position();
    EXPECT_NE(sliding, kHomes[5]);
    EXPECT_GT(item(5)->numberOfRunningActions(), 0);
    const int before = taps();
    touch(engine::TouchPhase::Began, sliding);
    touch(engine::TouchPhase::Moved, {300, 300});
    EXPECT_EQ(taps(), before);
    wait(0.12f);
    EXPECT_EQ(item(5)->position(), kHomes[5]) << "back on the tray after 0.2 s";
    touch(engine::TouchPhase::Ended, {300, 300});

    touch(engine::TouchPhase::Began, kHomes[5]);
    EXPECT_EQ(taps(), before + 1) << "at rest it can be taken again";
    touch(engine::TouchPhase::Ended, kHomes[5]);
    wait(0.25f);
    // Let go, it is out of hand: a touch beside the tray moves nothing.
    touch(engine::TouchPhase::Began, {800, 600});
    touch(engine::TouchPhase::Moved, {820, 600});
    EXPECT_EQ(item(5)->position(), kHomes[5]);
    touch(engine::TouchPhase::Ended, {820, 600});
}

// A serving holds touches for 1.2 s: the drag ends there, a tap in between reaches nothing, and
// moves of the same finger after the hold find nothing in hand.
TEST_F(EatingTest, AServingHoldsTouchesForOnePointTwoSeconds) {
    carry(1, kPlaces[1]);
    const double served = director().time();
    ASSERT_EQ(item(1)->tag(), 2);
    touch(engine::TouchPhase::Ended, {kPlaces[1].x, kPlaces[1].y - 100}); // lost in the hold
    expectHold(1.2f, {512, 600}, served);
    touch(engine::TouchPhase::Began, item(2)->position());
    wait(0.2f);
    touch(engine::TouchPhase::Moved, {600, 500});
    EXPECT_EQ(item(2)->position(), Vec2(600, 600)) << "the next item is taken as before";
    EXPECT_EQ(item(1)->position(), kHomes[1]) << "the drink stays home";
    touch(engine::TouchPhase::Ended, {600, 500});
}

// A finger that stays down after a serving carries nothing once the hold is over: the sweet stays
// at its place.
TEST_F(EatingTest, AServingEndsTheDrag) {
    carry(2, {kPlaces[1].x, kPlaces[1].y + 35});
    wait(1.3f);
    const Vec2 rest = item(2)->position();
    touch(engine::TouchPhase::Moved, {700, 300});
    touch(engine::TouchPhase::Ended, {700, 300});
    wait(0.3f);
    EXPECT_EQ(item(2)->position(), rest);
}

// Where the sweet rests at each place: 55 above it and 5 inward, towards the aisle.
TEST_F(EatingTest, TheSweetRestsFiveInwardOfEachPlace) {
    const float inward[] = {0, 5, 5, -5, -5};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        director().replaceScene(Eating::createScene());
        wait(2.1f);
        serve(2, k);
        EXPECT_EQ(item(2)->position(), kPlaces[k] + Vec2(inward[k], 55));
    }
}

// Only the sweet is served by the point above the place: every other item by the place itself.
TEST_F(EatingTest, EveryOtherItemIsServedByThePlaceItself) {
    for (int n : {1, 3, 5}) {
        SCOPED_TRACE(n);
        const Vec2 p = kPlaces[4];
        const float half = item(n)->boundingBox().size.height / 2;
        ASSERT_GT(half, 18.0f);
        carry(n, {p.x, p.y + 34 - half}); // the place in the box, the point 35 above it not
        EXPECT_EQ(item(n)->tag(), 2);
        touch(engine::TouchPhase::Ended, {0, 0});
        wait(1.3f);
    }
}

// Where two items overlap on the tray, the higher number is taken: the cookies 3 and 4 lie one
// over the other.
TEST_F(EatingTest, OfTwoItemsUnderTheFingerTheHigherNumberIsTaken) {
    const engine::Rect both = item(3)->boundingBox();
    ASSERT_TRUE(both.intersectsRect(item(4)->boundingBox()));
    const Vec2 overlap{(item(3)->position().x + item(4)->position().x) / 2,
                       (item(3)->position().y + item(4)->position().y) / 2};
    ASSERT_TRUE(item(3)->boundingBox().containsPoint(overlap));
    ASSERT_TRUE(item(4)->boundingBox().containsPoint(overlap));
    touch(engine::TouchPhase::Began, overlap);
    touch(engine::TouchPhase::Moved, {500, 500});
    EXPECT_EQ(item(4)->position(), Vec2(500, 600));
    EXPECT_EQ(item(3)->position(), kHomes[3]);
    touch(engine::TouchPhase::Ended, {500, 500});
}

} // namespace
} // namespace gametest
