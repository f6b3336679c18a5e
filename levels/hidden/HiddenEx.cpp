// HiddenEx: the hidden objects level (see HiddenEx.h).
#include "levels/hidden/HiddenEx.h"

#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "engine/actions/Actions.h"
#include "engine/nodes/Sprite.h"
#include "levels/common/Grow.h"
#include "levels/common/Miss.h"

#include <string>

namespace {

using engine::Vec2;

constexpr int kObjects = 5;

struct HiddenObject {
    Vec2 slot;        // where its icon sits on the panel
    Vec2 hidingPlace; // where it hides in the cabin; the same numbers in portrait
};

// Object i is row i - 1, and shows "Hidden_PanelItem<i>.png".
constexpr HiddenObject kHiddenObjects[kObjects] = {
    {.slot = {198, 96}, .hidingPlace = {290, 508}}, {.slot = {348, 96}, .hidingPlace = {966, 312}},
    {.slot = {498, 96}, .hidingPlace = {230, 291}}, {.slot = {648, 96}, .hidingPlace = {790, 280}},
    {.slot = {798, 96}, .hidingPlace = {63, 295}},
};

constexpr const char* kObjectFormat = "Hidden_PanelItem%d.png";
constexpr const char* kPanelImage = "Hidden_panel.png";
constexpr const char* kMagnifierImage = "Hidden_magnifer.png";

constexpr float kPanelLeftOfCentre = 20.0f; // the panel stands at (W/2 - 20, 0)
constexpr Vec2 kPanelAnchor{0.5f, 0.0f};
constexpr int kPanelZ = 0;
constexpr int kObjectZ = 0;
constexpr Vec2 kMagnifierHome{60, 96};
constexpr int kMagnifierZ = 3;

constexpr std::uint8_t kHiddenOpacity = 100;
constexpr std::uint8_t kFoundOpacity = 255;
constexpr std::uint8_t kUsedIconOpacity = 150;

constexpr float kAboveFinger = 100.0f;
// Where the magnifier stands to frame an object: its lens is up and to the right of its centre.
constexpr Vec2 kLensOffset{50, 50};
constexpr float kFindHoldSeconds = 3.0f;
constexpr float kPulseScale = 1.1f;
constexpr float kPulseStepSeconds = 0.2f;
constexpr float kReturnSeconds = 0.2f;
constexpr float kJumpSeconds = 1.0f;
constexpr float kJumpHeight = 100.0f;

// The found mark: on the slot's lower-right corner, growing in as the object lands.
constexpr const char* kFoundMarkImage = "Hidden_found.png";
constexpr Vec2 kFoundMarkFromSlot{44, -44};
constexpr float kFoundMarkGrowSeconds = 0.5f;
constexpr float kFoundMarkPeriod = 0.4f;

constexpr std::size_t index(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

HiddenEx::HiddenEx() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> HiddenEx::createScene() {
    return makeScene<HiddenEx>();
}

void HiddenEx::createContent() {
    createBottomPanel();
    createFoundMarks();
}

void HiddenEx::createBottomPanel() {
    const engine::Size win = designSize();
    panel =
        createSprite(this, kPanelImage, {win.width / 2 - kPanelLeftOfCentre, 0}, kPanelZ, "panel");
    panel->setAnchorPoint(kPanelAnchor);

    for (int i = 1; i <= kObjects; ++i) {
        panelSlots[index(i)] = kHiddenObjects[i - 1].slot;
    }
    for (int i = 1; i <= kObjects; ++i) {
        const std::string file = numberedPicture(kObjectFormat, i);
        panelIcons[index(i)] =
            createSprite(this, file, panelSlots[index(i)], kObjectZ, indexedName("panelIcons", i));
        engine::Sprite* hidden =
            createSprite(this, file, panelSlots[index(i)], kObjectZ, indexedName("hiddenItems", i));
        hidden->setOpacity(kHiddenOpacity);
        hiddenItems[index(i)] = hidden;
    }
    for (int i = 1; i <= kObjects; ++i) {
        hiddenItems[index(i)]->setPosition(kHiddenObjects[i - 1].hidingPlace);
    }

    magnifierHome = kMagnifierHome;
    magnifier = createSprite(this, kMagnifierImage, magnifierHome, kMagnifierZ, "magnifier");
}

void HiddenEx::createFoundMarks() {
    for (int i = 1; i <= kObjects; ++i) {
        engine::Sprite* mark =
            createSprite(this, kFoundMarkImage, panelSlots[index(i)] + kFoundMarkFromSlot, kObjectZ,
                         indexedName("foundMarks", i));
        mark->setScale(0.0f);
        foundMarks[index(i)] = mark;
    }
}

void HiddenEx::levelTouchBegan(engine::Touch*) {
    // The frame has served a top button already; only a touch beside both takes the magnifier.
    if (hits(menuButton, touchPoint) || hits(nextButton, touchPoint)) {
        return;
    }
    // On its way home it is not taken: its flight would go on under the finger and carry it
    // home from a find.
    if (hits(magnifier, touchPoint) && magnifier->numberOfRunningActions() == 0) {
        holdingMagnifier = 1;
    }
}

void HiddenEx::levelTouchMoved(engine::Touch*) {
    if (holdingMagnifier != 1) {
        return;
    }
    magnifier->setPosition({touchPoint.x, touchPoint.y + kAboveFinger});
    // Each find moves the magnifier onto its object, so a later object under the new place is
    // found in the same move.
    for (int i = 1; i <= kObjects; ++i) {
        engine::Sprite* object = hiddenItems[index(i)];
        if (hits(magnifier, object->position()) && object->opacity() != kFoundOpacity) {
            find(i);
        }
    }
}

void HiddenEx::levelTouchEnded(engine::Touch*) {
    if (holdingMagnifier == 1) {
        playMiss(); // it goes home without a find
        magnifier->runAction(engine::MoveTo::create(kReturnSeconds, magnifierHome));
        holdingMagnifier = 0;
    }
}

std::optional<HintMove> HiddenEx::nextMove() const {
    if (holdingMagnifier == 1 || magnifier->numberOfRunningActions() > 0) {
        return std::nullopt;
    }
    for (int i = 1; i <= kObjects; ++i) {
        const engine::Sprite* object = hiddenItems[index(i)];
        if (object->opacity() != kFoundOpacity) {
            return HintMove::carry(magnifier->position(), object->position() - kLensOffset,
                                   magnifier->texture(), {0, kAboveFinger});
        }
    }
    return std::nullopt;
}

void HiddenEx::find(int i) {
    engine::Sprite* object = hiddenItems[index(i)];
    magnifier->setPosition(object->position() - kLensOffset);
    object->setOpacity(kFoundOpacity);
    HoldTouchOFF(kFindHoldSeconds);
    ++foundCount;
    const int thisFind = foundCount;
    magnifier->runAction(engine::Sequence::create(
        engine::ScaleTo::create(kPulseStepSeconds, kPulseScale),
        engine::ScaleTo::create(kPulseStepSeconds, 1.0f),
        engine::ScaleTo::create(kPulseStepSeconds, kPulseScale),
        engine::ScaleTo::create(kPulseStepSeconds, 1.0f),
        engine::CallFunc::create([this, i, thisFind] { foundStep(i, thisFind); }),
        engine::MoveTo::create(kReturnSeconds, magnifierHome)));
    holdingMagnifier = 0;
}

void HiddenEx::foundStep(int i, int find) {
    engine::Sprite* object = hiddenItems[index(i)];
    setParticle(this, object->position(), false);
    object->runAction(
        engine::JumpTo::create(kJumpSeconds, panelIcons[index(i)]->position(), kJumpHeight, 1));
    panelIcons[index(i)]->setOpacity(kUsedIconOpacity);
    foundMarks[index(i)]->runAction(
        engine::Sequence::create(engine::DelayTime::create(kJumpSeconds),
                                 elasticScale(kFoundMarkGrowSeconds, 1.0f, kFoundMarkPeriod)));
    // Two objects found in one move both reach a count of five by the time their steps run;
    // only the step of the fifth find celebrates, so the level ends once.
    if (find == kObjects) {
        celebrate();
    }
}
