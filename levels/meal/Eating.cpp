// Eating: the passenger meal level (see Eating.h).
#include "levels/meal/Eating.h"

#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "engine/actions/Actions.h"
#include "engine/base/Random.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/common/Miss.h"
#include "levels/common/Park.h"

#include <string>
#include <vector>

namespace {

using engine::Vec2;

constexpr int kRows = 3;
constexpr int kPlaces = 4;
constexpr int kItems = 5;

// One row of seats, seen from the aisle: on the left side the "right" chair under the left
// passenger, on the right side the "left" chair under the right passenger. Positions before the
// inset, which moves the left side left and the right side right. The pictures are cut to their
// drawings: each was drawn in a larger frame centred on its position, and its anchor is where
// that frame's centre falls in the cut picture (outside it for some), so the drawing stands where
// the frame put it while far fewer pixels are drawn and every picture fits a shared atlas page
// (the SVGs note the numbers). The cuts are chosen so that the anchors are exact binary fractions:
// anchor times size is then a whole number, and the drawing stands exactly where it did. The "_1"
// frames are cut like their passengers.
struct Seat {
    Vec2 pos;
    Vec2 anchor;
};
struct SeatRow {
    Seat leftCharacter;
    Seat rightChair;
    Seat rightCharacter;
    Seat leftChair;
};
constexpr SeatRow kSeatRows[kRows] = {
    {.leftCharacter = {.pos = {268, 542}, .anchor = {-19.0f / 32, 7.0f / 8}},
     .rightChair = {.pos = {251, 476}, .anchor = {-3.0f / 8, 1.0f / 2}},
     .rightCharacter = {.pos = {747, 543}, .anchor = {3.0f / 2, 7.0f / 8}},
     .leftChair = {.pos = {775, 477}, .anchor = {11.0f / 8, 31.0f / 64}}},
    {.leftCharacter = {.pos = {207, 417}, .anchor = {3.0f / 8, 1.0f / 2}},
     .rightChair = {.pos = {188, 398}, .anchor = {5.0f / 16, 21.0f / 64}},
     .rightCharacter = {.pos = {816, 403}, .anchor = {5.0f / 8, 7.0f / 16}},
     .leftChair = {.pos = {832, 410}, .anchor = {5.0f / 8, 21.0f / 64}}},
    {.leftCharacter = {.pos = {154, 307}, .anchor = {1, 7.0f / 32}},
     .rightChair = {.pos = {157, 320}, .anchor = {13.0f / 16, 1.0f / 8}},
     .rightCharacter = {.pos = {912, 291}, .anchor = {17.0f / 64, 17.0f / 64}},
     .leftChair = {.pos = {856, 325}, .anchor = {5.0f / 32, 1.0f / 4}}},
};
constexpr const char* kRightChairFormat = "E_RightChair%d.png";
constexpr const char* kLeftChairFormat = "E_LeftChair%d.png";
constexpr const char* kLeftCharacterFormat = "E_LeftCharacter%d.png";
constexpr const char* kLeftCharacterBlinkFormat = "E_LeftCharacter%d_1.png";
constexpr const char* kRightCharacterFormat = "E_RightCharacter%d.png";
constexpr const char* kRightCharacterBlinkFormat = "E_RightCharacter%d_1.png";
constexpr int kSeatZ = 1;

// The idle animation: the "_1" picture, then the plain one, 0.1 s each, then a pause of 2 to 5 s
// drawn once per passenger.
constexpr float kIdleFrameSeconds = 0.1f;
constexpr float kIdlePauseMin = 2.0f;
constexpr float kIdlePauseRange = 3.0f;

// The serving places: 1 and 2 on the left side, 3 and 4 on the right, each the plate a passenger
// holds out (the near two rows; the back row waits with empty hands).
struct ServePlace {
    Vec2 pos;      // before the inset
    float side;    // -1: the inset moves it left; +1: right
    float sweetX;  // the sweet's rest beside the place: 5 inward of it
    int passenger; // the row of the passenger holding its plate, on the place's side
};
constexpr ServePlace kServePlaces[kPlaces] = {
    {.pos = {63, 479}, .side = -1, .sweetX = 5, .passenger = 3},
    {.pos = {223, 446}, .side = -1, .sweetX = 5, .passenger = 2},
    {.pos = {796, 459}, .side = 1, .sweetX = -5, .passenger = 2},
    {.pos = {948, 439}, .side = 1, .sweetX = -5, .passenger = 3},
};
// A served passenger's hop: done within the serving's hold of touches, even after the cookies'
// 0.9 s, so the passengers stand still whenever the child can touch again.
constexpr float kHopSeconds = 0.25f;
constexpr float kHopHeight = 14.0f;
constexpr const char* kHappySound = "passenger happy.mp3";

constexpr const char* kPanelImage = "E_Panel.png";
constexpr float kPanelY = 95.0f; // at half the design width
constexpr const char* kTrayImage = "E_plate-tool.png";
constexpr Vec2 kTrayPos{576, 137};
constexpr int kPanelZ = 1;

enum class Kind { Drink, Sweet, Cookie, Banana };

struct MealItem {
    Vec2 home;   // its rest on the tray
    int picture; // n of "E_Paneltool<n>.png"
    Kind kind;
    const char* used; // the picture it shows once served, or nullptr
};
// Item n is row n - 1. Items 3 and 4 are two of the same cookie.
constexpr MealItem kMealItems[kItems] = {
    {.home = {321, 184}, .picture = 1, .kind = Kind::Drink, .used = "E_UseTool1_1.png"},
    {.home = {434, 150}, .picture = 2, .kind = Kind::Sweet, .used = nullptr},
    {.home = {602, 143}, .picture = 3, .kind = Kind::Cookie, .used = nullptr},
    {.home = {557, 137}, .picture = 3, .kind = Kind::Cookie, .used = nullptr},
    {.home = {717, 157}, .picture = 4, .kind = Kind::Banana, .used = "E_UseTool4_4.png"},
};
constexpr const char* kItemFormat = "E_Paneltool%d.png";
constexpr int kItemZ = 1;

constexpr int kServedTag = 2;
constexpr float kAboveFinger = 100.0f;
constexpr float kSweetTestAbove = 35.0f; // the sweet is served by a point above the place
constexpr float kServeHoldSeconds = 1.2f;
constexpr float kToPlaceSeconds = 0.1f;
constexpr float kServedWaitSeconds = 0.5f;
constexpr float kHomeSeconds = 0.2f;
constexpr float kEatSeconds = 0.8f;
// Where each kind rests while it is served, from the place.
constexpr Vec2 kDrinkAt{-40, -65};
constexpr float kSweetAbove = 55.0f;
constexpr Vec2 kCookieAt{0, -5};
constexpr Vec2 kBananaAt{0, -50};
constexpr const char* kCrumbsParticle = "EatingParticle.plist";
constexpr unsigned kCrumbsZ = 100;

constexpr std::size_t index(int i) {
    return static_cast<std::size_t>(i);
}

// The two-frame blink, then the passenger's own pause, for ever.
void startIdle(engine::Sprite* passenger, const char* blinkFormat, const char* plainFormat, int n) {
    const float pause =
        kIdlePauseMin + kIdlePauseRange * static_cast<float>(engine::random32()) / 4294967296.0f;
    std::vector<std::string> frames{numberedPicture(blinkFormat, n),
                                    numberedPicture(plainFormat, n)};
    passenger->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::Animate::create(std::move(frames), kIdleFrameSeconds),
                                 engine::DelayTime::create(pause))));
}

} // namespace

Eating::Eating() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Eating::createScene() {
    return makeScene<Eating>();
}

void Eating::createBeforeBackground() {
    heldMealItem = -1;
}

void Eating::createContent() {
    for (int k = 1; k <= kPlaces; ++k) {
        const ServePlace& place = kServePlaces[k - 1];
        servePoints[index(k)] = {place.pos.x + place.side * inset, place.pos.y};
    }
    createAll();
    createPanel();
}

void Eating::createAll() {
    const auto offScreen = [this](const char* format, int n, const std::string& name) {
        return createSprite(this, numberedPicture(format, n), kParked, kSeatZ, name);
    };
    for (int n = 1; n <= kRows; ++n) {
        rightChairs[index(n)] = offScreen(kRightChairFormat, n, indexedName("rightChairs", n));
        leftCharacters[index(n)] =
            offScreen(kLeftCharacterFormat, n, indexedName("leftCharacters", n));
        startIdle(leftCharacters[index(n)], kLeftCharacterBlinkFormat, kLeftCharacterFormat, n);
        leftChairs[index(n)] = offScreen(kLeftChairFormat, n, indexedName("leftChairs", n));
        rightCharacters[index(n)] =
            offScreen(kRightCharacterFormat, n, indexedName("rightCharacters", n));
        startIdle(rightCharacters[index(n)], kRightCharacterBlinkFormat, kRightCharacterFormat, n);
    }
    const auto place = [this](engine::Sprite* s, const Seat& seat, float side) {
        s->setAnchorPoint(seat.anchor);
        s->setPosition({seat.pos.x + side * inset, seat.pos.y});
    };
    for (int n = 1; n <= kRows; ++n) {
        const SeatRow& row = kSeatRows[n - 1];
        place(leftCharacters[index(n)], row.leftCharacter, -1);
        place(rightChairs[index(n)], row.rightChair, -1);
        place(rightCharacters[index(n)], row.rightCharacter, 1);
        place(leftChairs[index(n)], row.leftChair, 1);
    }
}

void Eating::createPanel() {
    const engine::Size win = designSize();
    mealPanel = createSprite(this, kPanelImage, {win.width / 2, kPanelY}, kPanelZ, "mealPanel");
    tray = createSprite(this, kTrayImage, kTrayPos, kPanelZ, "tray");
    for (int n = 1; n <= kItems; ++n) {
        mealItemHomes[index(n)] = kMealItems[n - 1].home;
    }
    for (int n = 1; n <= kItems; ++n) {
        mealItems[index(n)] =
            createSprite(this, numberedPicture(kItemFormat, kMealItems[n - 1].picture),
                         mealItemHomes[index(n)], kItemZ, indexedName("mealItems", n));
    }
}

void Eating::levelTouchBegan(engine::Touch*) {
    // Where boxes overlap, the highest number wins.
    for (int n = 1; n <= kItems; ++n) {
        engine::Sprite* item = mealItems[index(n)];
        if (hits(item, touchPoint) && item->numberOfRunningActions() == 0) {
            TapItem();
            heldMealItem = n;
        }
    }
}

void Eating::levelTouchMoved(engine::Touch*) {
    if (heldMealItem == -1) {
        return;
    }
    const int n = heldMealItem;
    engine::Sprite* item = mealItems[index(n)];
    item->setPosition({touchPoint.x, touchPoint.y + kAboveFinger});
    if (item->tag() == kServedTag) {
        return; // served once; it may still be carried about
    }
    for (int k = 1; k <= kPlaces; ++k) {
        Vec2 test = servePoints[index(k)];
        if (kMealItems[n - 1].kind == Kind::Sweet) {
            test.y += kSweetTestAbove;
        }
        if (hits(item, test)) {
            serve(n, k);
            return;
        }
    }
}

void Eating::levelTouchEnded(engine::Touch*) {
    if (heldMealItem == -1) {
        return;
    }
    playMiss();
    mealItems[index(heldMealItem)]->runAction(
        engine::MoveTo::create(kHomeSeconds, mealItemHomes[index(heldMealItem)]));
    heldMealItem = -1;
}

void Eating::serve(int n, int k) {
    engine::Sprite* item = mealItems[index(n)];
    const Vec2 p = servePoints[index(k)];
    item->setTag(kServedTag);
    HoldTouchOFF(kServeHoldSeconds);
    switch (kMealItems[n - 1].kind) {
    case Kind::Drink:
        item->runAction(engine::Sequence::create(
            engine::MoveTo::create(kToPlaceSeconds, p + kDrinkAt),
            engine::DelayTime::create(kServedWaitSeconds),
            engine::CallFunc::create([this, k] { servedDrink(k); }),
            engine::MoveTo::create(kHomeSeconds, mealItemHomes[index(n)])));
        break;
    case Kind::Sweet:
        item->runAction(engine::Sequence::create(
            engine::MoveTo::create(kToPlaceSeconds,
                                   {p.x + kServePlaces[k - 1].sweetX, p.y + kSweetAbove}),
            engine::DelayTime::create(kServedWaitSeconds),
            engine::CallFunc::create([this, k] { servedSweet(k); })));
        break;
    case Kind::Cookie: {
        auto crumbs = engine::ParticleSystem::create(kCrumbsParticle);
        crumbs->setPosition(p);
        addChild(std::move(crumbs), static_cast<int>(kCrumbsZ));
        item->runAction(
            engine::Sequence::create(engine::MoveTo::create(kToPlaceSeconds, p + kCookieAt),
                                     engine::ScaleTo::create(kEatSeconds, 0.0f),
                                     engine::CallFunc::create([this, k] { servedCookie(k); })));
        break;
    }
    case Kind::Banana:
        item->runAction(engine::Sequence::create(
            engine::MoveTo::create(kToPlaceSeconds, p + kBananaAt),
            engine::DelayTime::create(kServedWaitSeconds),
            engine::CallFunc::create([this, k] { servedBanana(k); }),
            engine::MoveTo::create(kHomeSeconds, mealItemHomes[index(n)])));
        break;
    }
    heldMealItem = -1;
}

void Eating::cheer(int k) {
    const ServePlace& place = kServePlaces[k - 1];
    engine::Sprite* passenger =
        (place.side < 0 ? leftCharacters : rightCharacters)[index(place.passenger)];
    // Smiling (the picture of their blink, eyes shut with joy) while they hop.
    const int row = place.passenger;
    const char* plain = place.side < 0 ? kLeftCharacterFormat : kRightCharacterFormat;
    const char* smile = place.side < 0 ? kLeftCharacterBlinkFormat : kRightCharacterBlinkFormat;
    passenger->setTexture(numberedPicture(smile, row));
    passenger->runAction(engine::Sequence::create(
        engine::JumpTo::create(kHopSeconds, passenger->position(), kHopHeight, 1),
        engine::CallFunc::create(
            [passenger, plain, row] { passenger->setTexture(numberedPicture(plain, row)); })));
    playSound(kHappySound);
}

std::optional<HintMove> Eating::nextMove() const {
    if (heldMealItem != -1) {
        return std::nullopt;
    }
    const int k = servedCount % kPlaces + 1;
    for (int n = 1; n <= kItems; ++n) {
        const engine::Sprite* item = mealItems[index(n)];
        if (item->tag() == kServedTag) {
            continue;
        }
        if (item->numberOfRunningActions() > 0) {
            return std::nullopt;
        }
        Vec2 to = servePoints[index(k)];
        if (kMealItems[n - 1].kind == Kind::Sweet) {
            to.y += kSweetTestAbove;
        }
        return HintMove::carry(item->position(), to, item->texture(), {0, kAboveFinger});
    }
    return std::nullopt;
}

void Eating::servedDrink(int k) {
    mealItems[1]->setTexture(kMealItems[0].used);
    cheer(k);
    setParticle(this, servePoints[index(k)], false);
    ++servedCount;
    LevelComplete();
}

void Eating::servedSweet(int k) {
    cheer(k);
    ++servedCount;
    LevelComplete();
    setParticle(this, servePoints[index(k)], false);
}

void Eating::servedCookie(int k) {
    cheer(k);
    setParticle(this, servePoints[index(k)], false);
    ++servedCount;
    LevelComplete();
}

void Eating::servedBanana(int k) {
    mealItems[5]->setTexture(kMealItems[4].used);
    cheer(k);
    setParticle(this, servePoints[index(k)], false);
    ++servedCount;
    LevelComplete();
}

bool Eating::isComplete() const {
    return servedCount == kItems;
}
