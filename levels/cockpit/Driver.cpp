// Driver: the cockpit repair level (see Driver.h). The numbers of the level stand in one table
// below; the touch handlers read the state from the sprites.
#include "levels/cockpit/Driver.h"

#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/common/Grow.h"
#include "levels/common/HintArrow.h"
#include "levels/common/Miss.h"
#include "levels/common/Park.h"
#include "levels/common/Popup.h"
#include "levels/common/Rub.h"
#include "levels/common/SoundGate.h"

#include <algorithm>

namespace {

using engine::Vec2;

// --- the scene ---------------------------------------------------------------------------------
constexpr const char* kInScrew = "Driver_InScrew1.png";
constexpr const char* kOutScrew = "Driver_OutScrew1.png";
constexpr const char* kTipImage = "brush.png"; // its size is the tolerance of tips and joins
constexpr int kScrewZ = 0;
constexpr int kHintZ = 1;
constexpr int kTipZ = -3; // behind the background: never seen
constexpr float kHintTurnSeconds = 2.0f;

// The dashboard, the slot and the plate share this count, and hint i serves screw i of whichever
// group is being worked on. The position tables and the hints therefore have to stay equally long.
constexpr int kScrewsPerGroup = 6;
constexpr Vec2 kDashScrewAt[kScrewsPerGroup] = {{257, 671}, {185, 380}, {495, 562},
                                                {494, 486}, {806, 679}, {826, 378}};
// Two columns of three around the slot.
constexpr Vec2 kSlotScrewAt[kScrewsPerGroup] = {{561, 107}, {479, 211}, {470, 160},
                                                {459, 107}, {535, 212}, {547, 160}};

constexpr SpriteRow kSlotItem{
    .image = "Driver_UseItem2.png", .pos = {507, 141}, .z = 1, .name = "slotItem"};
constexpr SpriteRow kDust{.image = "Driver_dust.png", .pos = {506, 454}, .z = 1, .name = "dust"};

// --- the tools ---------------------------------------------------------------------------------
constexpr int kTools = 3;
// These are indexes into toolIcons, toolHomes and kToolHomeY, and also the order in which nextMove
// offers the tools.
constexpr int kDashTool = 0, kCloth = 1, kSlotTool = 2;
constexpr const char* kToolBack = "Driver_thumb.png";
constexpr const char* kToolIcon = "Driver_PanelThumb%d.png"; // tool i is number i + 1
constexpr int kToolZ = 1;
constexpr float kToolHomeX = 81; // minus the inset
constexpr float kToolHomeY[kTools] = {485, 305, 125};
constexpr float kToolSlideFrom = -1000; // x offset the tools slide in from
constexpr float kToolSlideStagger = 0.1f;
constexpr float kToolSlideSeconds = 1.0f;
constexpr float kToolHomeSeconds = 0.2f;
constexpr float kSlotToolAngle = -45;

// Opacity doubles as the state of a tool: pickTool and nextMove accept an icon only at exactly
// 255. A finished tool is dimmed to 150, which also bars it from being picked again, so any other
// change to an icon's opacity would lock that tool.
constexpr std::uint8_t kReady = 255;
constexpr std::uint8_t kUsedUp = 150;

// Where the tool and its working tip stand from the finger while it is dragged.
constexpr Vec2 kDashToolFromFinger{0, 100};
// With the finger at (307, 531) the tool is drawn at (307, 631) and its tip tests at (257, 671),
// the first dashboard screw. The two offsets belong to one picture and have to change together.
constexpr Vec2 kDashTipFromFinger{-50, 140};
constexpr Vec2 kClothFromFinger{0, 100};
constexpr Vec2 kSlotToolFromFinger{0, -100};
constexpr Vec2 kSlotTipFromFinger{0, -170};
constexpr Vec2 kClothHintAt{350, 500}; // beside the dust

// --- screws ------------------------------------------------------------------------------------
constexpr std::uint8_t kScrewFalling = 254;
constexpr std::uint8_t kScrewHole = 0;
constexpr std::uint8_t kScrewBackIn = 253;
constexpr const char* kScrewSound = "color_lump_disappear.mp3";
constexpr float kScrewHold = 0.5f;
constexpr Vec2 kScrewDrop{0, -150};
constexpr float kScrewDropSeconds = 1.0f;
constexpr Vec2 kDashToolAfterScrew{80, -50};
constexpr Vec2 kSlotToolAfterScrew{0, 90};
constexpr float kToolRestBeforeHome = 0.5f;
// The refilled hole is still a slot screw made at z 0, while the plate lies at z 1; without the
// higher order the plate would cover it.
constexpr int kScrewBackInZ = 5;

// --- the dust ----------------------------------------------------------------------------------
constexpr const char* kBrushSound = "cleaning brush.mp3";
constexpr float kBrushSoundSeconds = 0.42f;
constexpr int kDustStep = 1;
constexpr int kDustCleanBelow = 31;
constexpr Vec2 kDustCelebrationAt{493, 519};

// --- the popups --------------------------------------------------------------------------------
constexpr int kPopupZ = 1;
constexpr float kPopupBelowCentre = 50;
constexpr const char* kItemPopupImage = "Driver_pop-up.png";
constexpr const char* kUseItem = "Driver_UseItem%d.png"; // device n, 1 to 5
constexpr int kDevices = 5;
// Entry 0 is a filler, because devices are counted from 1 like their pictures.
constexpr Vec2 kUseItemAt[kDevices + 1] = {{},         {328, 486}, {528, 486},
                                           {728, 486}, {423, 266}, {638, 266}};
constexpr float kItemPopupWait = 1.0f;
constexpr float kItemPopupGrowSeconds = 1.0f;
constexpr float kItemPopupPeriod = 1.0f;
constexpr float kPopupShrinkSeconds = 0.2f;
// The device popup shrinks away in 0.2 s, and this wait starts at the same moment, so about 0.8 s
// pass with no popup open before the wires appear.
constexpr float kWirePopupWait = 1.0f;
constexpr float kWirePopupGrowSeconds = 0.2f;

// --- the wires ---------------------------------------------------------------------------------
constexpr int kWires = 3;
constexpr const char* kWirePopupImage = "Driver_pop-upWre.png";
// One wire of the popup. Its two halves stay where they are during a drag; only the unseen end
// sprite and the tail follow the finger. leftEnd and rightEnd must therefore match the loose ends
// as drawn in the pictures placed at leftAt and rightAt.
struct WireRow {
    const char* left;
    const char* right;
    const char* full;
    const char* tail;
    Vec2 leftAt, rightAt, fullAt;
    Vec2 leftEnd, rightEnd; // rest positions of the loose ends
};
// Wires count from 1, so that 0 in heldLeftWire or heldRightWire can mean that no end is held.
// Entry 0 only fills the place.
constexpr WireRow kWire[kWires + 1] = {
    {},
    {.left = "Driver_LeftWire1.png",
     .right = "Driver_RightWire1.png",
     .full = "Driver_FullWire1.png",
     .tail = "blueWireTail.plist",
     .leftAt = {257, 510},
     .rightAt = {744, 218},
     .fullAt = {514, 376},
     .leftEnd = {345, 512},
     .rightEnd = {633, 266}},
    {.left = "Driver_LeftWire2.png",
     .right = "Driver_RightWire2.png",
     .full = "Driver_FullWire2.png",
     .tail = "yellowWireTail.plist",
     .leftAt = {280, 393},
     .rightAt = {772, 505},
     .fullAt = {514, 464},
     .leftEnd = {379, 410},
     .rightEnd = {684, 554}},
    {.left = "Driver_LeftWire3.png",
     .right = "Driver_RightWire3.png",
     .full = "Driver_FullWire3.png",
     .tail = "redWireTail.plist",
     .leftAt = {270, 228},
     .rightAt = {781, 322},
     .fullAt = {516, 340},
     .leftEnd = {381, 224},
     .rightEnd = {708, 337}},
};
constexpr int kYellowWire = 2;
constexpr engine::Color4F kPureYellow{1, 1, 0, 1};
constexpr engine::Color4F kNoVariance{0, 0, 0, 0};
constexpr int kTailZ = 10;
// The full wire's opacity records whether the wire is joined; the halves and the popup's end are
// decided from it.
constexpr std::uint8_t kJoined = 255;
constexpr std::uint8_t kCut = 0;

// --- the plate ---------------------------------------------------------------------------------
constexpr const char* kPlateImage = "Driver_plate.png";
constexpr Vec2 kPlateHome{913, 115};
constexpr Vec2 kPlateScrewHome[kScrewsPerGroup] = {{972, 112}, {866, 127}, {903, 133},
                                                   {944, 127}, {894, 104}, {931, 106}};
constexpr int kPlateZ = 1;
constexpr float kPlateFlySeconds = 0.2f;
constexpr Vec2 kPlateScrewFromFinger{0, 80};
constexpr float kPlateScrewHomeSeconds = 0.2f;

// Used as a lock on touches: a sprite that is sliding in or on its way home refuses to be picked
// up, so a drag does not fight a running move for its position.
bool idle(const engine::Node* node) {
    return node->numberOfRunningActions() == 0;
}

// Both popups' shades: the design extents along the longer and the shorter side, wider by the
// inset on either side.
engine::Size shadeSize(float inset) {
    // Taking the larger and the smaller side makes the result independent of orientation. For a
    // design of 1024 by 768 and an inset of 50 the shade is 1124 by 768.
    const engine::Size win = designSize();
    return {std::max(win.width, win.height) + 2 * inset, std::min(win.width, win.height)};
}

// A popup's scale is its open state. It counts as open from the first frame of growing until it
// has shrunk fully to 0, but not during the delay before it grows.
bool isOpen(const engine::Node* popup) {
    return popup->scaleX() > 0;
}

engine::AudioEngine* audio() {
    return engine::Director::instance().audio();
}

} // namespace

Driver::Driver() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Driver::createScene() {
    return makeScene<Driver>();
}

// The six steps are the dashboard screws, the dust, the slot screws, the device, the three wires
// together and the plate screws. The first two can be done at any point between the others, while
// the last four depend on each other in that order. The exact comparison relies on each step being
// counted once.
bool Driver::isComplete() const {
    return stepCount == 6;
}

void Driver::createContent() {
    slotItem = createSprite(this, kSlotItem, inset);
    slotItem->setVisible(false);
    // Tools and plate screws are indexed from 0, so -1 stands for an empty hand; the wire fields
    // use 0 instead.
    WhichToolTouch = -1;
    heldPlateScrew = -1;
    CreateAll();
    CreatePanel();
    CreatePopUp();
    CreateWirePopUp();
}

void Driver::CreateAll() {
    const engine::Size win = designSize();
    const Vec2 centre{win.width / 2, win.height / 2};
    // One pass adds an entry to all three lists, which keeps index i common to a dashboard screw,
    // a slot screw and the hint arrow that showHintsOn moves onto either of them.
    for (int i = 0; i < kScrewsPerGroup; ++i) {
        dashScrews.push_back(
            createSprite(this, kInScrew, centre, kScrewZ, indexedName("dashScrews", i)));
        slotScrews.push_back(
            createSprite(this, kInScrew, centre, kScrewZ, indexedName("slotScrews", i)));
        hints.push_back(createParkedHint(this, kHintZ, indexedName("hints", i), kHintTurnSeconds));
    }
    for (int i = 0; i < kScrewsPerGroup; ++i) {
        dashScrews[i]->setPosition(kDashScrewAt[i]);
        slotScrews[i]->setPosition(kSlotScrewAt[i]);
    }
    toolTip = createSprite(this, kTipImage, kParked, kTipZ, "toolTip");
    dust = createSprite(this, kDust, inset);
}

void Driver::CreatePanel() {
    for (int i = 0; i < kTools; ++i) {
        toolHomes[i] = {kToolHomeX - inset, kToolHomeY[i]};
    }
    for (int i = 0; i < kTools; ++i) {
        // Tool i starts 1000 to the left of its home and sets off i * 0.1 s late. The last one
        // arrives after 1.2 s, and until an icon has arrived pickTool refuses it because it is not
        // idle.
        const Vec2 from{toolHomes[i].x + kToolSlideFrom, toolHomes[i].y};
        engine::Sprite* back =
            createSprite(this, kToolBack, from, kToolZ, indexedName("toolBacks", i));
        engine::Sprite* icon = createSprite(this, numberedPicture(kToolIcon, i + 1), from, kToolZ,
                                            indexedName("toolIcons", i));
        // Back and icon each get a sequence of their own, as an action drives a single node. Later
        // moves concern only the icon; the back stays at home and marks the place.
        for (engine::Sprite* s : {back, icon}) {
            s->runAction(
                engine::Sequence::create(engine::DelayTime::create(kToolSlideStagger * i),
                                         engine::MoveTo::create(kToolSlideSeconds, toolHomes[i])));
        }
        toolBacks.push_back(back);
        toolIcons.push_back(icon);
    }
}

void Driver::CreatePopUp() {
    const engine::Size win = designSize();
    const Popup popup = createPopup(this, "itemPopup", kPopupZ, shadeSize(inset), inset);
    itemPopup = popup.layer;
    itemPopupShade = popup.shade;
    itemPopupFrame =
        createSprite(itemPopup, kItemPopupImage,
                     {win.width / 2, win.height / 2 - kPopupBelowCentre}, 0, "itemPopupFrame");
    for (int n = 1; n <= kDevices; ++n) {
        useItems[n] = createSprite(itemPopup, numberedPicture(kUseItem, n),
                                   {win.width / 2, win.height / 2}, 0, indexedName("useItems", n));
        useItems[n]->setPosition(kUseItemAt[n]);
    }
}

void Driver::CreateWirePopUp() {
    const engine::Size win = designSize();
    const Vec2 centre{win.width / 2, win.height / 2};
    const Popup popup = createPopup(this, "wirePopup", kPopupZ, shadeSize(inset), inset);
    wirePopup = popup.layer;
    wirePopupShade = popup.shade;
    wirePopupFrame = createSprite(wirePopup, kWirePopupImage,
                                  {centre.x, centre.y - kPopupBelowCentre}, 0, "wirePopupFrame");
    for (int n = 1; n <= kWires; ++n) {
        leftEndHomes[n] = kWire[n].leftEnd;
        rightEndHomes[n] = kWire[n].rightEnd;
    }
    for (int n = 1; n <= kWires; ++n) {
        const WireRow& w = kWire[n];
        leftWires[n] = createSprite(wirePopup, w.left, centre, 0, indexedName("leftWires", n));
        rightWires[n] = createSprite(wirePopup, w.right, centre, 0, indexedName("rightWires", n));
        fullWires[n] = createSprite(wirePopup, w.full, centre, 0, indexedName("fullWires", n));
        // The full wire lies over its halves from the start and stays invisible until joinWire
        // raises its opacity.
        fullWires[n]->setOpacity(kCut);
        leftEnds[n] =
            createSprite(wirePopup, kTipImage, leftEndHomes[n], kTipZ, indexedName("leftEnds", n));
        rightEnds[n] = createSprite(wirePopup, kTipImage, rightEndHomes[n], kTipZ,
                                    indexedName("rightEnds", n));
        auto tail = engine::ParticleSystem::create(w.tail);
        tail->setName(indexedName("wireTails", n));
        tail->setDuration(-1);
        // Parked, so the first restart does not flash a tail at the layer's corner before the
        // first move brings it under the finger.
        park(tail.get());
        // The tail is handed over to the level here, so its settings have to be made before this
        // line; wireTails keeps a plain pointer for later. It hangs on the level rather than on
        // the popup, at z 10 against the popup's 1, and so draws above it.
        wireTails[n] = addChild(std::move(tail), kTailZ);
        wireTails[n]->stop();
    }
    // The yellow tail is pure yellow whatever its file says.
    engine::ParticleSystem* yellow = wireTails[kYellowWire];
    // The variances are zeroed along with the colours, since any variance left from the file would
    // scatter the particles' colours around yellow.
    yellow->setStartColor(kPureYellow);
    yellow->setEndColor(kPureYellow);
    yellow->setStartColorVar(kNoVariance);
    yellow->setEndColorVar(kNoVariance);
    for (int n = 1; n <= kWires; ++n) {
        leftWires[n]->setPosition(kWire[n].leftAt);
        rightWires[n]->setPosition(kWire[n].rightAt);
        fullWires[n]->setPosition(kWire[n].fullAt);
    }

    plateHome = kPlateHome;
    // The plate and its screws wait parked until the last wire is joined. pickPlateScrew runs on
    // touches long before that, and the parked position is what keeps the screws out of the
    // finger's reach.
    plate = createSprite(this, kPlateImage, kParked, kPlateZ, "plate");
    for (int j = 0; j < kScrewsPerGroup; ++j) {
        plateScrewHomes[j] = kPlateScrewHome[j];
    }
    for (int j = 0; j < kScrewsPerGroup; ++j) {
        plateScrews[j] =
            createSprite(this, kOutScrew, kParked, kPlateZ, indexedName("plateScrews", j));
    }
}

// --- touch began -------------------------------------------------------------------------------

void Driver::levelTouchBegan(engine::Touch*) {
    // An open popup takes the touch for itself, so nothing beneath it can be picked. While a popup
    // is still waiting to grow, touches go on reaching the tools and the plate screws.
    if (isOpen(itemPopup)) {
        chooseDevice();
    } else if (isOpen(wirePopup)) {
        pickWireEnd();
    } else {
        pickTool();
        pickPlateScrew();
    }
}

void Driver::chooseDevice() {
    // One device per visit: a second tap while the popup shrinks away would count the step again.
    if (slotItem->isVisible()) {
        return;
    }
    for (int n = 1; n <= kDevices; ++n) {
        engine::Sprite* device = useItems[n];
        if (!hits(device, touchPoint) || !idle(device)) {
            continue;
        }
        // Any of the five devices is accepted, and the one tapped is the one shown in the slot.
        // Making slotItem visible also closes the guard above, so this step counts once however
        // often the popup is tapped while it shrinks.
        finishStep();
        TapItem();
        TapEffect(device);
        setParticle(this, slotItem->position(), false);
        slotItem->setVisible(true);
        slotItem->setTexture(numberedPicture(kUseItem, n));
        itemPopup->runAction(engine::ScaleTo::create(kPopupShrinkSeconds, 0));
        wirePopup->runAction(
            engine::Sequence::create(engine::DelayTime::create(kWirePopupWait),
                                     engine::ScaleTo::create(kWirePopupGrowSeconds, 1)));
        return;
    }
}

void Driver::pickWireEnd() {
    for (int n = 1; n <= kWires; ++n) {
        // The halves of a joined wire remain in place with opacity 0, so the wire itself is
        // checked here to keep them from being picked up again.
        if (fullWires[n]->opacity() == kJoined) {
            continue;
        }
        if (hits(leftWires[n], touchPoint) && idle(leftWires[n])) {
            TapItem();
            heldLeftWire = n;
            wireTails[n]->start();
        } else if (hits(rightWires[n], touchPoint) && idle(rightWires[n])) {
            TapItem();
            heldRightWire = n;
            wireTails[n]->start();
        }
    }
}

void Driver::pickTool() {
    for (int i = 0; i < kTools; ++i) {
        engine::Sprite* tool = toolIcons[i];
        if (!hits(tool, touchPoint) || !idle(tool) || tool->opacity() != kReady) {
            continue;
        }
        TapItem();
        WhichToolTouch = i;
        // Cleared at each pick-up, so that wiping done in an earlier drag does not excuse a later
        // one that misses the dust.
        clothWiped_ = false;
        engine::log(engine::LogPriority::Debug, kGameLogTag, "WhichToolTouch %d", i);
        if (i == kDashTool) {
            showHintsOn(dashScrews, kReady);
        } else if (i == kCloth) {
            hints[0]->setPosition(kClothHintAt);
        } else {
            // The tool is tilted only while in use. It turns back to 0 either at the end of the
            // trip home that a removed screw starts, or at once in letGoOfTool.
            tool->setRotation(kSlotToolAngle);
            showHintsOn(slotScrews, kReady);
        }
    }
}

void Driver::pickPlateScrew() {
    for (int j = 0; j < kScrewsPerGroup; ++j) {
        engine::Sprite* screw = plateScrews[j];
        if (!hits(screw, touchPoint) || !idle(screw)) {
            continue;
        }
        TapItem();
        heldPlateScrew = j;
        // The arrows go to slot screws whose opacity is 0, meaning empty holes; those already
        // refilled stand at 253 and get none.
        showHintsOn(slotScrews, kScrewHole);
    }
}

// --- touch moved -------------------------------------------------------------------------------

void Driver::levelTouchMoved(engine::Touch*) {
    // What was picked at touch began decides here, not which popup is open, so a drag already
    // under way continues even if a popup opens meanwhile. At most one branch runs per move, and
    // the tool comes first.
    if (WhichToolTouch != -1) {
        workWithTool();
    } else if (heldLeftWire != 0) {
        dragWireEnd(heldLeftWire, true);
    } else if (heldRightWire != 0) {
        dragWireEnd(heldRightWire, false);
    } else if (heldPlateScrew != -1) {
        dragPlateScrew();
    }
}

void Driver::workWithTool() {
    engine::Sprite* tool = toolIcons[WhichToolTouch];
    if (WhichToolTouch == kSlotTool) {
        tool->setPosition(touchPoint + kSlotToolFromFinger);
        toolTip->setPosition(touchPoint + kSlotTipFromFinger);
    } else {
        // The cloth has no working tip: wipeDust tests the whole cloth picture against the dust,
        // so toolTip is left alone for it.
        tool->setPosition(touchPoint +
                          (WhichToolTouch == kDashTool ? kDashToolFromFinger : kClothFromFinger));
    }
    if (WhichToolTouch == kDashTool) {
        toolTip->setPosition(touchPoint + kDashTipFromFinger);
        unscrewDashboard();
    } else if (WhichToolTouch == kCloth) {
        wipeDust();
    } else {
        unscrewSlot();
    }
}

void Driver::unscrewDashboard() {
    for (engine::Sprite* screw : dashScrews) {
        // The screw's centre has to lie within the tip's picture, and the screw has to be
        // untouched. The opacity test passes over screws that are falling or already gone.
        if (!hits(toolTip, screw->position()) || screw->opacity() != kReady) {
            continue;
        }
        playSFX(kScrewSound);
        hideHints();
        screw->setOpacity(kScrewFalling);
        // The screws still at 255 are counted, because those taken out pass through changing
        // values as they fade. After the third removal three are left at 255, which gives 6 - 3 =
        // 3.
        screwCount = kScrewsPerGroup - countAt(dashScrews, kReady);
        HoldTouchOFF(kScrewHold);
        screw->setTexture(kOutScrew);
        screw->runAction(
            engine::Spawn::create(engine::MoveBy::create(kScrewDropSeconds, kScrewDrop),
                                  engine::FadeOut::create(kScrewDropSeconds)));
        engine::Sprite* tool = toolIcons[kDashTool];
        tool->setPosition(screw->position() + kDashToolAfterScrew);
        // The tool rests beside the screw for 0.5 s and then goes home in 0.2 s. It is not idle
        // for those 0.7 s, so the next pick-up has to wait for it.
        tool->runAction(engine::Sequence::create(
            engine::DelayTime::create(kToolRestBeforeHome),
            engine::MoveTo::create(kToolHomeSeconds, toolHomes[kDashTool])));
        if (screwCount == kScrewsPerGroup) {
            screwCount = 0;
            finishStep();
            setParticle(this, toolHomes[kDashTool], false);
            tool->setOpacity(kUsedUp);
        }
        // Emptying the hand lets one pick-up take out one screw. Later moves of the same touch
        // find no tool, and its end neither plays a miss nor starts a second trip home over the
        // one queued above.
        WhichToolTouch = -1;
        return;
    }
}

void Driver::wipeDust() {
    engine::Sprite* cloth = toolIcons[kCloth];
    if (!meets(cloth, dust) || dust->opacity() == 0) {
        return;
    }
    // Moves arrive much faster than the sound plays. The gate, kept on the background, lets it
    // start again only after 0.42 s, and the id is stored so that stopBrushSound can cut the
    // latest one.
    if (gateOpen(background)) {
        if (engine::AudioEngine* a = audio()) {
            brushSoundId = static_cast<unsigned>(a->playEffect(kBrushSound, false, 1, 0, 1));
        }
        closeGate(background, kBrushSoundSeconds);
    }
    // Set on the first contact, before the dust is clean: wiping a part and letting go is no miss,
    // and the dust keeps its progress for the next try.
    clothWiped_ = true;
    if (!rubAway(dust, kDustStep, kDustCleanBelow)) {
        return;
    }
    finishStep();
    // Cleaning can finish in the middle of a brush stroke, so the gate and the sound are ended
    // here. Touch end will not do it, because the hand is emptied below.
    background->stopAllActions();
    stopBrushSound();
    park(hints[0]);
    // rubAway reports the dust clean while a faint rest may still show; the opacity is set to 0 to
    // remove it.
    dust->setOpacity(0);
    setParticle(this, kDustCelebrationAt, false);
    cloth->setOpacity(kUsedUp);
    cloth->runAction(engine::MoveTo::create(kToolHomeSeconds, toolHomes[kCloth]));
    WhichToolTouch = -1;
}

void Driver::unscrewSlot() {
    for (engine::Sprite* screw : slotScrews) {
        if (!hits(toolTip, screw->position()) || screw->opacity() != kReady) {
            continue;
        }
        playSFX(kScrewSound);
        hideHints();
        screw->setOpacity(kScrewFalling);
        screwCount = kScrewsPerGroup - countAt(slotScrews, kReady);
        HoldTouchOFF(kScrewHold);
        screw->setTexture(kOutScrew);
        // Drops and fades, then waits, invisible, in its own hole for a plate screw.
        screw->runAction(engine::Sequence::create(
            engine::Spawn::create(engine::MoveBy::create(kScrewDropSeconds, kScrewDrop),
                                  engine::FadeOut::create(kScrewDropSeconds)),
            engine::MoveBy::create(kScrewDropSeconds, -kScrewDrop)));
        engine::Sprite* tool = toolIcons[kSlotTool];
        tool->setPosition(screw->position() + kSlotToolAfterScrew);
        // Resting, moving and turning back run one after another, 0.5 + 0.2 + 0.2 s, so this tool
        // can be picked again after 0.9 s, a little later than the dashboard tool.
        tool->runAction(
            engine::Sequence::create(engine::DelayTime::create(kToolRestBeforeHome),
                                     engine::MoveTo::create(kToolHomeSeconds, toolHomes[kSlotTool]),
                                     engine::RotateTo::create(kToolHomeSeconds, 0)));
        if (screwCount == kScrewsPerGroup) {
            setParticle(this, slotItem->position(), false);
            screwCount = 0;
            finishStep();
            tool->setOpacity(kUsedUp);
            // The popup starts growing 1.0 s later, when the last screw has finished its drop.
            // From then on levelTouchBegan sends touches to chooseDevice.
            itemPopup->runAction(
                engine::Sequence::create(engine::DelayTime::create(kItemPopupWait),
                                         elasticScale(kItemPopupGrowSeconds, 1, kItemPopupPeriod)));
        }
        WhichToolTouch = -1;
        return;
    }
}

// Either end may be dragged to the other. The held end follows the finger while the opposite one
// rests at home as the target: for wire 1, the left end joins near (633, 266) and the right end
// near (345, 512).
void Driver::dragWireEnd(int wire, bool left) {
    engine::Sprite* end = left ? leftEnds[wire] : rightEnds[wire];
    const engine::Sprite* other = left ? rightEnds[wire] : leftEnds[wire];
    end->setPosition(touchPoint);
    wireTails[wire]->setPosition(touchPoint);
    if (hits(end, other->position()) && fullWires[wire]->opacity() == kCut) {
        joinWire(wire);
        (left ? heldLeftWire : heldRightWire) = 0;
        // The search starts at entry 1 because entry 0 holds no sprite. joinWire has already
        // marked the current wire, so the third join is seen in this same call.
        if (std::all_of(fullWires.begin() + 1, fullWires.end(),
                        [](const engine::Sprite* w) { return w->opacity() == kJoined; })) {
            plate->runAction(engine::MoveTo::create(kPlateFlySeconds, plateHome));
            for (int j = 0; j < kScrewsPerGroup; ++j) {
                plateScrews[j]->runAction(
                    engine::MoveTo::create(kPlateFlySeconds, plateScrewHomes[j]));
            }
            finishStep();
            const engine::Size win = designSize();
            setParticle(this, {win.width / 2, win.height / 2}, false);
            // While it shrinks the popup still counts as open and catches touches, but pickWireEnd
            // skips every joined wire. The plate screws can be picked once the scale has reached
            // 0.
            wirePopup->runAction(engine::ScaleTo::create(kPopupShrinkSeconds, 0));
        }
    }
}

void Driver::joinWire(int wire) {
    const engine::Size win = designSize();
    setParticle(this, {win.width / 2, win.height / 2}, false);
    fullWires[wire]->setOpacity(kJoined);
    leftWires[wire]->setOpacity(0);
    rightWires[wire]->setOpacity(0);
    wireTails[wire]->stop();
}

void Driver::dragPlateScrew() {
    engine::Sprite* screw = plateScrews[heldPlateScrew];
    screw->setPosition(touchPoint + kPlateScrewFromFinger);
    for (engine::Sprite* hole : slotScrews) {
        // The hole is the old slot screw, which faded to 0 and moved back up to its place. Any
        // free hole takes any plate screw; their indexes need not match.
        if (!meets(hole, screw) || hole->opacity() != kScrewHole) {
            continue;
        }
        playSFX(kScrewSound);
        hideHints();
        hole->setOpacity(kScrewBackIn);
        // Filled holes are recounted from their opacity, so the hole has to be marked 253 first.
        // With two already filled, this one makes three.
        screwCount = countAt(slotScrews, kScrewBackIn);
        HoldTouchOFF(kScrewHold);
        // The carried screw disappears and the slot screw shows in its place with the picture of a
        // screw driven in, so the result sits exactly on the hole wherever the finger was.
        screw->setOpacity(0);
        hole->setTexture(kInScrew);
        hole->setLocalZOrder(kScrewBackInZ);
        if (screwCount == kScrewsPerGroup) {
            screwCount = 0;
            finishStep();
            setParticle(this, toolHomes[kSlotTool], false);
        }
        heldPlateScrew = -1;
        return;
    }
}

// --- touch ended -------------------------------------------------------------------------------

void Driver::levelTouchEnded(engine::Touch*) {
    // Work that succeeded during the drag has already cleared its field. A field still set here
    // means an unfinished drag, which is sent home.
    if (WhichToolTouch != -1) {
        letGoOfTool();
    } else if (heldLeftWire != 0) {
        letGoOfWireEnd(heldLeftWire, true);
    } else if (heldRightWire != 0) {
        letGoOfWireEnd(heldRightWire, false);
    } else if (heldPlateScrew != -1) {
        letGoOfPlateScrew();
    }
}

void Driver::letGoOfTool() {
    // A screwdriver still in hand has taken no screw out: each screw sends it home itself.
    if (WhichToolTouch != kCloth || !clothWiped_) {
        playMiss();
    }
    toolIcons[WhichToolTouch]->runAction(
        engine::MoveTo::create(kToolHomeSeconds, toolHomes[WhichToolTouch]));
    // Done for whichever tool is let go, since only the slot tool is ever tilted and 0 is its
    // resting angle.
    toolIcons[kSlotTool]->setRotation(0);
    hideHints();
    background->stopAllActions();
    stopBrushSound();
    WhichToolTouch = -1;
}

void Driver::letGoOfWireEnd(int wire, bool left) {
    playMiss();
    wireTails[wire]->stop();
    // Parking the stopped tail keeps the next pick-up from starting it at the spot where this drag
    // ended. The end sprite goes back home because it is the target when the other end is dragged.
    park(wireTails[wire]);
    if (left) {
        leftEnds[wire]->setPosition(leftEndHomes[wire]);
        heldLeftWire = 0;
    } else {
        rightEnds[wire]->setPosition(rightEndHomes[wire]);
        heldRightWire = 0;
    }
}

void Driver::letGoOfPlateScrew() {
    playMiss();
    plateScrews[heldPlateScrew]->runAction(
        engine::MoveTo::create(kPlateScrewHomeSeconds, plateScrewHomes[heldPlateScrew]));
    heldPlateScrew = -1;
}

// --- the idle hint -----------------------------------------------------------------------------

std::optional<HintMove> Driver::nextMove() const {
    // Full scale alone is not enough: the elastic growth may pass through 1 on its way, so the
    // popup must also have no action running. Until then no hint is offered.
    const auto settled = [](const engine::Node* popup) {
        return popup->scaleX() == 1.0f && idle(popup);
    };
    if (isOpen(itemPopup)) {
        if (!settled(itemPopup) || slotItem->isVisible()) {
            return std::nullopt;
        }
        // Any device would do, so the first stands for all of them.
        return HintMove::tap(IdleHint::centreIn(*this, *useItems[1]));
    }
    if (isOpen(wirePopup)) {
        if (!settled(wirePopup)) {
            return std::nullopt;
        }
        for (int n = 1; n <= kWires; ++n) {
            if (fullWires[n]->opacity() != kJoined) {
                // From the loose end of the left half (its end sprite is not seen) to the right's.
                return HintMove::carry(IdleHint::centreIn(*this, *leftEnds[n]),
                                       IdleHint::centreIn(*this, *rightEnds[n]), "");
            }
        }
        return std::nullopt;
    }
    // Finds the first screw with the given opacity that is also at rest, or null. A slot screw at
    // 0 that is still travelling back to its hole is thus not offered as a target.
    const auto firstAt = [](const auto& screws, std::uint8_t opacity) -> const engine::Sprite* {
        const auto it = std::find_if(screws.begin(), screws.end(), [&](const engine::Sprite* s) {
            return s->opacity() == opacity && idle(s);
        });
        return it == screws.end() ? nullptr : *it;
    };
    // The plate leaves its parked position only after the last wire, so this test tells that the
    // plate screws are in play. If no pair of free hole and screw is left, the search goes on to
    // the tools.
    if (!isParked(plate) && idle(plate)) {
        const engine::Sprite* hole = firstAt(slotScrews, kScrewHole);
        const engine::Sprite* screw = firstAt(plateScrews, kReady);
        if (hole && screw) {
            return HintMove::carry(screw->position(), hole->position(), screw->texture(),
                                   kPlateScrewFromFinger);
        }
    }
    // The first tool that is ready and at rest gives the hint. Finished tools are dimmed and drop
    // out, which leads the player from the dashboard through the dust to the slot.
    for (int i = 0; i < kTools; ++i) {
        const engine::Sprite* tool = toolIcons[i];
        if (tool->opacity() != kReady || !idle(tool)) {
            continue;
        }
        if (i == kCloth) {
            return HintMove::carry(tool->position(), dust->position(), tool->texture(),
                                   kClothFromFinger, true);
        }
        const engine::Sprite* screw = firstAt(i == kDashTool ? dashScrews : slotScrews, kReady);
        if (!screw) {
            continue;
        }
        // The tool rides at one offset from the finger and works at its tip, at another.
        const Vec2 toolFrom = i == kDashTool ? kDashToolFromFinger : kSlotToolFromFinger;
        const Vec2 tipFrom = i == kDashTool ? kDashTipFromFinger : kSlotTipFromFinger;
        // Subtracting the tip's offset gives the finger's position, and adding the tool's offset
        // gives where the picture must go. For the slot screw at (561, 107) the finger is at (561,
        // 277) and the tool at (561, 177).
        return HintMove::carry(tool->position(), screw->position() - tipFrom + toolFrom,
                               tool->texture(), toolFrom);
    }
    return std::nullopt;
}

// --- shared steps ------------------------------------------------------------------------------

void Driver::hideHints() {
    for (engine::Sprite* hint : hints) {
        park(hint);
    }
}

void Driver::showHintsOn(const std::vector<engine::Sprite*>& screws, std::uint8_t opacity) {
    for (std::size_t i = 0; i < screws.size(); ++i) {
        if (screws[i]->opacity() == opacity) {
            // Arrows of screws that do not match are left where they are, so hideHints has to have
            // parked the arrows of an earlier use.
            hints[i]->setPosition(screws[i]->position());
        }
    }
}

void Driver::stopBrushSound() {
    if (engine::AudioEngine* a = audio()) {
        a->stopEffect(static_cast<int>(brushSoundId));
    }
}

void Driver::finishStep() {
    // The count goes up before LevelComplete runs, because isComplete reads it there; the other
    // way round the sixth step would not end the level.
    ++stepCount;
    LevelComplete();
}

int Driver::countAt(const std::vector<engine::Sprite*>& screws, std::uint8_t opacity) const {
    return static_cast<int>(
        std::count_if(screws.begin(), screws.end(),
                      [&](const engine::Sprite* s) { return s->opacity() == opacity; }));
}
