// The outside wash (see Exterior.h): its table, the scene it builds, the tool pick and return,
// the six jobs and the fan repair popup.
#include "levels/exterior/Exterior.h"

#include "app/Globals.h"
#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "engine/actions/Actions.h"
#include "engine/base/Random.h"
#include "engine/nodes/Layer.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/common/HintArrow.h"
#include "levels/common/Miss.h"
#include "levels/common/Park.h"
#include "levels/common/Popup.h"
#include "levels/common/Rub.h"
#include "levels/common/SoundGate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

using engine::Rect;
using engine::Vec2;

// --- the scene ---------------------------------------------------------------------------------
constexpr SpriteRow kPlane{.image = "Ex_plane.png", .pos = {452, 353}, .z = 1, .name = "plane"};
// Rinsed off step by step by the shower. The second dust layer stays until the towel wipes it.
constexpr SpriteRow kDust1{.image = "Ex_Dust1.png", .pos = {509, 365}, .z = 1, .name = "dust1"};
constexpr SpriteRow kDust2{.image = "Ex_Dust2.png", .pos = {509, 365}, .z = 1, .name = "dust2"};
constexpr const char* kSidePanelImage = "Ex_SidePanel.png";
constexpr float kSidePanelX = 939; // plus the inset; its y is the middle of the design height
constexpr int kSidePanelZ = 1;
constexpr const char* kBackgroundImage = "Ex_bg.png"; // also the hidden sound timer
constexpr int kSoundTimerZ = 0;

constexpr int kToolCount = 6;
constexpr std::array<const char*, kToolCount> kPanelToolImages{
    "Ex_PanelTool0.png", "Ex_PanelTool1.png", "Ex_PanelTool2.png",
    "Ex_PanelTool3.png", "Ex_PanelTool4.png", "Ex_PanelTool5.png"};
constexpr std::array<const char*, kToolCount> kUseToolImages{"Ex_UseTool0.png", "Ex_UseTool1.png",
                                                             "Ex_UseTool2.png", "Ex_UseTool3.png",
                                                             "Ex_UseTool4.png", "Ex_UseTool5.png"};
// All six tools share this one place, which works because setPanel leaves only one of them at a
// scale above 0.
constexpr Vec2 kToolHome{114, 187}; // in the side panel's own space
constexpr int kPanelToolZ = 5;
constexpr int kUseToolZ = 10;

// The 134 foam spots, chosen on the plane's surface as Ex_plane.svg draws it at (452, 353): runs
// along the roof from the nose to the tail, then rows across the body down to the belly, the wing
// and the engine.
constexpr int kSpotCount = 134;
constexpr std::array<Vec2, kSpotCount> kSpotHomes{{
    {53, 415},  {88, 409},  {140, 508}, {233, 520}, {284, 514}, {365, 517}, {416, 517}, {470, 511},
    {503, 523}, {545, 535}, {190, 267}, {584, 511}, {623, 514}, {701, 523}, {740, 502}, {743, 538},
    {791, 532}, {821, 514}, {818, 472}, {788, 493}, {740, 460}, {707, 475}, {671, 496}, {638, 481},
    {330, 502}, {551, 496}, {500, 475}, {455, 472}, {386, 490}, {362, 460}, {296, 463}, {254, 493},
    {215, 490}, {173, 499}, {143, 472}, {107, 472}, {795, 418}, {65, 454},  {119, 439}, {152, 424},
    {185, 448}, {245, 448}, {332, 436}, {365, 424}, {407, 457}, {431, 421}, {497, 433}, {533, 445},
    {572, 454}, {611, 454}, {665, 430}, {752, 427}, {776, 454}, {824, 436}, {779, 388}, {743, 382},
    {704, 382}, {665, 391}, {629, 409}, {596, 397}, {551, 415}, {470, 406}, {398, 400}, {347, 394},
    {284, 403}, {242, 412}, {209, 388}, {516, 396}, {173, 382}, {131, 391}, {53, 361},  {113, 358},
    {152, 355}, {227, 358}, {254, 379}, {299, 346}, {320, 373}, {377, 361}, {413, 367}, {449, 370},
    {485, 370}, {554, 367}, {608, 343}, {644, 358}, {722, 340}, {671, 331}, {608, 307}, {563, 328},
    {533, 307}, {506, 337}, {470, 331}, {440, 313}, {410, 331}, {353, 316}, {314, 301}, {281, 313},
    {251, 331}, {209, 325}, {134, 319}, {92, 331},  {296, 242}, {113, 292}, {143, 268}, {167, 298},
    {227, 286}, {281, 277}, {326, 268}, {552, 154}, {365, 283}, {419, 283}, {470, 295}, {503, 283},
    {572, 292}, {602, 268}, {638, 265}, {653, 298}, {596, 232}, {566, 256}, {518, 244}, {467, 253},
    {431, 238}, {389, 244}, {347, 241}, {254, 256}, {218, 241}, {449, 205}, {476, 184}, {485, 217},
    {524, 193}, {557, 217}, {581, 190}, {599, 160}, {506, 163}, {711, 436},
}};
constexpr const char* kBubbleImage = "Bubble.png";
constexpr const char* kDropImage = "Drop.png";
constexpr int kSpotZ = 5;

constexpr const char* kInjuryImage = "Ex_injurd-plane.png";
// Entry 0 is a filler, so that the index matches injuries and hints, which are also used from 1.
constexpr std::array<Vec2, 3> kInjuryAt{{{}, {496, 272}, {408, 481}}}; // entries 1 and 2
constexpr int kInjuryZ = 2;
constexpr float kInjuryTurnFrom = 60.0f; // degrees, then up to 300 more at random
constexpr float kInjuryTurnSpread = 300.0f;

constexpr int kHintZ = 3;
constexpr float kHintTurnSeconds = 3.0f;
// Also the spot the fan spray has to reach: fanSpray tests the can against the marker placed here,
// and nextMove aims the idle hint at it.
constexpr Vec2 kFanOnPlane{472, 207}; // where the fan spray's hint marker goes

struct WaterSettings {
    float startSize, angleVar, speedVar;
    Vec2 gravity, posVar;
};
constexpr const char* kWaterFile = "water1.plist";
// These values replace those loaded from the particle file. In order: start size, angle variance,
// speed variance, gravity and position variance.
constexpr WaterSettings kWater{10, 70, 100, {-500, -500}, {20, 20}};
constexpr const char* kIceSprayFile = "iceSpray.plist";
// Above the tools (10) and the fan popup (6), since the one ice emitter is a child of the level
// and sprays over the popup too.
constexpr int kEmitterZ = 11;

// --- the fan repair popup ----------------------------------------------------------------------
constexpr int kFanPopupZ = 6;
constexpr SpriteRow kFanPopupFrame{
    .image = "Ex_Fanpop-up.png", .pos = {512, 384}, .name = "fanPopupFrame"};
constexpr SpriteRow kFan{.image = "Ex_fannn.png", .pos = {461, 382}, .name = "fan"};
constexpr SpriteRow kFanWing{.image = "Ex_FanWing.png", .pos = {604, 424}, .name = "fanWing"};
constexpr SpriteRow kFanWind{.image = "Ex_FanWind1.png", .pos = {518, 388}, .name = "fanWind"};
constexpr SpriteRow kFanCrack{.image = "Ex_Fancrack.png", .pos = {590, 430}, .name = "fanCrack"};
constexpr SpriteRow kSmallPopup{
    .image = "Ex_smallpopup.png", .pos = {899, 387}, .name = "smallPopup"};
constexpr Vec2 kItemBox{901, 397}; // where both popup items wait
// The index equals draggedItem, where 0 means nothing is held. The spare wing starts at scale 0
// and cannot be picked until the crack has been sprayed.
constexpr std::array<SpriteRow, 3> kPopupItems{{
    {},
    {.image = "Ex_PanelTool4.png", .pos = kItemBox, .scale = 1.0f, .name = "popupItems[1]"},
    {.image = "Ex_FanWing.png", .pos = kItemBox, .scale = 0.0f, .name = "popupItems[2]"},
}};
constexpr const char* kFanWindFrames = "Ex_FanWind%d.png"; // frames 2 to 5 turn the fan
constexpr int kFirstWindFrame = 2;
constexpr int kLastWindFrame = 5;
constexpr float kWindFrameSeconds = 0.1f;
constexpr float kPopupOpenSeconds = 0.2f;
constexpr float kPopupCloseDelay = 1.0f;
constexpr float kPopupCloseSeconds = 1.0f;
constexpr float kItemBackSeconds = 0.2f;
constexpr float kSpareWingScale = 0.7f;
constexpr float kSpareWingSeconds = 0.2f;

// --- the tools at work -------------------------------------------------------------------------
enum Tool { Foam = 0, Shower = 1, Blower = 2, Spray = 3, FanSpray = 4, Towel = 5 };
constexpr Vec2 kHoseOffset{500, 0}; // shower and blower pictures, from the finger
constexpr Vec2 kHandOffset{0, 100}; // the other tools, from the finger
struct Gate {
    const char* sound;
    float seconds;
};
constexpr Gate kFoamGate{"Rub Sound2.mp3", 0.68f};
constexpr Gate kShowerGate{"Shower.mp3", 1.1f};
constexpr Gate kBlowerGate{"blower.mp3", 7.01f};
constexpr Gate kSprayGate{"spray.mp3", 0.31f};
constexpr Gate kTowelGate{"towelWipe.mp3", 0.73f};
// Working areas: lower-left corner from the dragged picture (foam) or the finger (shower,
// blower), and size.
constexpr Rect kFoamArea{-125, -50, 50, 50};
constexpr Rect kShowerArea{-125, -50, 50, 50};
constexpr Rect kBlowerArea{-30, -30, 60, 70};
// The shower picture hangs 500 to the right of the finger, so the water starts 90 to the left of
// the finger and 35 above it, close to the area that rinses.
constexpr Vec2 kWaterAtWork{-590, 35}; // from the dragged shower picture
constexpr Vec2 kSprayNozzle{-10, 60};  // from a dragged spray picture
constexpr Vec2 kSprayOnHit{10, 60};    // from a spray snapped onto its target
constexpr Vec2 kSnapBesideTarget{50, 0};
constexpr float kHealSeconds = 1.0f;

// A spot's opacity is its state: 0 is bare or dried, 200 foamed, 255 a water drop. The jobs and
// nextMove compare these values exactly, so the three must stay different.
constexpr std::uint8_t kFoamed = 200;
constexpr std::uint8_t kDropShown = 255;
constexpr std::uint8_t kDried = 0;
constexpr float kSpotStartScale = 0.2f;
constexpr float kFoamPulseHigh = 1.1f;
constexpr float kFoamPulseLow = 1.0f;
constexpr float kFoamPulseSeconds = 1.0f;
constexpr float kDripScale = 0.2f;
constexpr float kDripSeconds = 1.0f;
// The drop takes this step twice, 10 down in all, and kDripBack lifts it by the same 10. Change
// them together, or the drops drift away from their homes.
constexpr Vec2 kDripStep{0, -5};
constexpr Vec2 kDripBack{0, 10};
// From opacity 255, 127 rinsed spots leave 1 and the 128th reaches 0, so the mud is gone shortly
// before all 134 spots are rinsed.
constexpr int kMudPerRinse = 2;
constexpr int kTowelStep = 1;
// With a step of 1, dust at 255 needs 225 wiping moves to reach 30, the first value below this
// limit. The faint rest is then removed at once.
constexpr int kCleanBelow = 31;

// The panel picture's opacity tells whether the tool is there: 255 can be picked, 0 is in hand or
// still flying home.
constexpr std::uint8_t kOnPanel = 255;
constexpr std::uint8_t kInHand = 0;
constexpr float kReturnSeconds = 0.5f;
// Slightly less than the flight time, so the panel picture is back 0.01 s before the flying one is
// parked and the tool does not blink.
constexpr float kReappearSeconds = 0.49f;
constexpr float kReturnHold = 0.5f;
constexpr float kJobHold = 1.0f;
constexpr float kRepairHold = 2.0f;
constexpr int kFanSprayUsed = 1; // the fan spray picture's tag once it has opened the popup

// --- the finale --------------------------------------------------------------------------------
// Once the celebration has begun, the plane rolls a little towards its nose (on the left),
// speeding up, then lifts its nose and climbs out of the screen at the top left.
constexpr const char* kTakeoffSound = "takeoff.mp3";
constexpr float kTakeoffWait = 0.6f;
constexpr Vec2 kRoll{-160, 0};
constexpr float kRollSeconds = 0.9f;
constexpr float kNoseUp = 12.0f; // degrees, clockwise: the nose is on the left
constexpr float kNoseUpSeconds = 0.6f;
constexpr Vec2 kClimb{-1400, 700};
// The nose lift and the climb start together. The lift ends after 0.6 s and the climb goes on, so
// the whole take-off lasts 0.6 + 0.9 + 2.2 = 3.7 s.
constexpr float kClimbSeconds = 2.2f;
constexpr float kSpeedUp = 2.0f;

engine::Vec2 designCentre() {
    const engine::Size win = designSize();
    return {win.width / 2, win.height / 2};
}

// Moves an area given relative to a point into the level: from (600, 400), the shower area covers
// x 475 to 525 and y 350 to 400.
Rect areaAt(Vec2 from, const Rect& area) {
    return {from.x + area.origin.x, from.y + area.origin.y, area.size.width, area.size.height};
}

// One round lasts 2 s: the drop falls 5 while scaling to 0.2, falls 5 more while shrinking to 0,
// then jumps back up in no time. Its net movement is zero, so it can repeat for ever.
std::unique_ptr<engine::Action> drip() {
    return engine::RepeatForever::create(engine::Sequence::create(
        engine::Spawn::create(engine::ScaleTo::create(kDripSeconds, kDripScale),
                              engine::MoveBy::create(kDripSeconds, kDripStep)),
        engine::Spawn::create(engine::ScaleTo::create(kDripSeconds, 0.0f),
                              engine::MoveBy::create(kDripSeconds, kDripStep)),
        engine::MoveBy::create(0.0f, kDripBack)));
}

// The praise after a job is heard to its end: it is not kept as the remembered effect, which the
// tool's flight home, the lift of the finger and the next tool's sound each stop.
void praise() {
    Appreciation();
    SFX = 0;
}

std::vector<std::string> windFrames() {
    std::vector<std::string> frames;
    for (int n = kFirstWindFrame; n <= kLastWindFrame; ++n) {
        frames.push_back(numberedPicture(kFanWindFrames, n));
    }
    return frames;
}

} // namespace

// The factory is the key by which the frame finds this level's row.
Exterior::Exterior() : LevelFrame(createScene) {}

std::unique_ptr<engine::Scene> Exterior::createScene() {
    return makeScene<Exterior>();
}

// --- creation ----------------------------------------------------------------------------------

void Exterior::createBeforeBackground() {
    whichTool = -1;
    // Never shown: it only carries the wait action of the sound gate. One timer serves all the
    // tools, so just one gate can be closed at a time.
    soundTimer = createSprite(this, kBackgroundImage, kParked, kSoundTimerZ, "soundTimer");
}

// The order matters: setPanel indexes panelTools with currentStep, so the tools must exist and the
// step must be set before it runs.
void Exterior::createContent() {
    createAll();
    CreateFan();
    touchLogCount = 0;
    currentStep = 0;
    setPanel();
}

void Exterior::createAll() {
    plane = createSprite(this, kPlane, inset);
    dust1 = createSprite(this, kDust1, inset);
    dust2 = createSprite(this, kDust2, inset);
    sidePanel = createSprite(this, kSidePanelImage, {kSidePanelX + inset, designSize().height / 2},
                             kSidePanelZ, "sidePanel");

    for (int i = 0; i < kToolCount; ++i) {
        toolHomes[i] = kToolHome;
    }
    for (int i = 0; i < kToolCount; ++i) {
        engine::Sprite* onPanel = createSprite(sidePanel, kPanelToolImages[i], toolHomes[i],
                                               kPanelToolZ, indexedName("panelTools", i));
        // Both lists are filled in the same loop, so one index, the Tool value, finds the panel
        // picture and the picture in hand.
        panelTools.push_back(onPanel);
        useTools.push_back(
            createSprite(this, kUseToolImages[i], kParked, kUseToolZ, indexedName("useTools", i)));
        onPanel->setScale(0.0f);
    }

    std::copy(kSpotHomes.begin(), kSpotHomes.end(), spotHomes.begin());
    for (int i = 0; i < kSpotCount; ++i) {
        engine::Sprite* spot =
            createSprite(this, kBubbleImage, spotHomes[i], kSpotZ, indexedName("spots", i));
        spots.push_back(spot);
        // The spots stand in place unseen from the start. Foaming only changes their look, and
        // their boxes can be tested right away.
        spot->setOpacity(kDried);
    }

    auto water = engine::ParticleSystem::create(kWaterFile);
    waterEmitter = addChild(std::move(water), kEmitterZ);
    waterEmitter->setName("waterEmitter");
    waterEmitter->setStartSize(kWater.startSize);
    waterEmitter->setAngleVar(kWater.angleVar);
    waterEmitter->setSpeedVar(kWater.speedVar);
    waterEmitter->setGravity(kWater.gravity);
    waterEmitter->setPosVar(kWater.posVar);
    waterEmitter->stop();

    auto ice = engine::ParticleSystem::create(kIceSprayFile);
    iceSprayEmitter = addChild(std::move(ice), kEmitterZ);
    iceSprayEmitter->setName("iceSprayEmitter");
    iceSprayEmitter->setDuration(-1);
    iceSprayEmitter->stop();

    for (int j = 1; j <= 2; ++j) {
        injuries[j] =
            createSprite(this, kInjuryImage, kParked, kInjuryZ, indexedName("injuries", j));
        // Scales the random number to 0 to 1: 2147483648 gives 0.5 and so a rotation of 60 + 150 =
        // 210 degrees.
        const float r = static_cast<float>(engine::random32()) / 4294967296.0f;
        injuries[j]->setRotation(kInjuryTurnFrom + kInjuryTurnSpread * r);
    }
    for (int j = 1; j <= 2; ++j) {
        injuries[j]->setPosition(kInjuryAt[j]);
    }

    for (int j = 1; j <= 2; ++j) {
        // The first marker serves twice: for the first injury, then for the fan.
        hints[j] = createParkedHint(this, kHintZ, indexedName("hints", j), kHintTurnSeconds);
    }
}

void Exterior::CreateFan() {
    // The shade is twice the design width wide: with the inset it still covers a tall screen.
    const engine::Size win = designSize();
    const Popup popup =
        createPopup(this, "fanPopup", kFanPopupZ, {2 * win.width, win.height}, inset);
    fanPopup = popup.layer;
    fanPopupShade = popup.shade;

    fanPopupFrame = createSprite(fanPopup, kFanPopupFrame, inset);
    fan = createSprite(fanPopup, kFan, inset);
    fanWing = createSprite(fanPopup, kFanWing, inset);
    fanWind = createSprite(fanPopup, kFanWind, inset);
    // Waits unseen in the popup until the spare wing is fitted, then takes the place of the still
    // fan.
    fanWind->setVisible(false);
    fanCrack = createSprite(fanPopup, kFanCrack, inset);
    smallPopup = createSprite(fanPopup, kSmallPopup, inset);
    // Made last, so a dragged item draws over the fan, the crack and the small box.
    for (int i = 1; i <= 2; ++i) {
        popupItems[i] = createSprite(fanPopup, kPopupItems[i], inset);
    }
}

// Shows the tool of currentStep alone. Stopping the actions also drops the pending reappearance of
// a tool just put back, which does no harm because the steps only go forward and that tool is not
// offered again.
void Exterior::setPanel() {
    for (engine::Sprite* tool : panelTools) {
        tool->stopAllActions();
        tool->setScale(0.0f);
    }
    panelTools[currentStep]->setScale(1.0f);
}

// --- touches -----------------------------------------------------------------------------------

bool Exterior::popupOpen() const {
    // This holds while the popup is still growing or shrinking, so touches during those moments go
    // to the popup and not to the panel behind it.
    return fanPopup->scaleX() > 0.0f;
}

void Exterior::levelTouchBegan(engine::Touch*) {
    if (popupOpen()) {
        pickPopupItem();
    } else if (checkWhichTool(-1)) {
        pickTool();
    }
}

void Exterior::levelTouchMoved(engine::Touch*) {
    if (!checkWhichTool(-1)) {
        // This must run before the job, because the jobs measure from the position of the dragged
        // picture.
        followFinger();
        switch (whichTool) {
        case Foam:
            foam();
            break;
        case Shower:
            shower();
            break;
        case Blower:
            blow();
            break;
        case Spray:
            spray();
            break;
        case FanSpray:
            fanSpray();
            break;
        case Towel:
            wipe();
            break;
        default:
            break;
        }
    } else if (draggedItem == 1) {
        dragSpray();
    } else if (draggedItem == 2) {
        dragSpareWing();
    }
}

void Exterior::levelTouchEnded(engine::Touch*) {
    playSFX("");
    // Tested before toolTouchEnd clears what is held. The two sprays do not set toolWorked_: on a
    // hit they put themselves back, so one still in hand when the finger lifts has missed.
    if ((!checkWhichTool(-1) && !toolWorked_) || draggedItem != 0) {
        playMiss();
    }
    toolTouchEnd();
}

// Takes the offered tool when the touch is on it. Tools at scale 0 have an empty box, so the loop
// can run over all six without asking for the current step.
void Exterior::pickTool() {
    // The touch is in the level's space and the tools are children of the side panel, so the point
    // goes through world space.
    const Vec2 onPanel = sidePanel->convertToNodeSpace(convertToWorldSpace(touchPoint));
    for (int i = 0; i < kToolCount; ++i) {
        engine::Sprite* tool = panelTools[i];
        // As every pick of the game: a tool that still runs an action is not taken.
        if (!hits(tool, onPanel) || tool->opacity() != kOnPanel ||
            tool->numberOfRunningActions() != 0) {
            continue;
        }
        TapItem();
        toolWorked_ = false;
        tool->setOpacity(kInHand);
        // Opens the sound gate, so the new tool is heard on its first move. Otherwise a blower
        // picked earlier could keep the gate shut for up to 7.01 s.
        soundTimer->stopAllActions();
        // Set before followFinger, which uses it as an index.
        whichTool = i;
        // The picked tool, its water and its spray stand at once where the first move puts them:
        // the long shower and blower hang 500 to the right of the finger.
        followFinger();
        if (i == Shower) {
            waterEmitter->setPosition(useTools[i]->position() + kWaterAtWork);
            waterEmitter->start();
        } else if (i == Spray) {
            for (int j = 1; j <= 2; ++j) {
                // A healed injury has scale 0 and gets no marker when the spray is picked again
                // for the other one.
                if (injuries[j]->scaleX() > 0.0f) {
                    hints[j]->setPosition(injuries[j]->position());
                }
            }
            iceSprayEmitter->setPosition(useTools[i]->position() + kSprayNozzle);
            iceSprayEmitter->start();
        } else if (i == FanSpray) {
            iceSprayEmitter->setPosition(useTools[i]->position() + kSprayNozzle);
            iceSprayEmitter->start();
            // Needed for more than show: fanSpray tests for a hit at this marker's position.
            hints[1]->setPosition(kFanOnPlane);
        }
        return;
    }
}

// Puts back whatever is held, a panel tool or a popup item. Jobs call it on finishing and the
// lifted finger calls it again. With nothing held, the second call only parks the markers and
// quiets spray and sound.
void Exterior::toolTouchEnd() {
    park(hints[1]);
    park(hints[2]);
    iceSprayEmitter->stop();
    playSFX("");
    if (!checkWhichTool(-1)) {
        // Touches stay off for the 0.5 s of the flight, so no other pick can cut in.
        HoldTouchOFF(kReturnHold);
        engine::Sprite* dragged = useTools[whichTool];
        engine::Sprite* onPanel = panelTools[whichTool];
        dragged->stopAllActions();
        // The panel position is turned into the level's space, since the dragged picture is a
        // child of the level.
        const Vec2 home = convertToNodeSpace(sidePanel->convertToWorldSpace(onPanel->position()));
        onPanel->runAction(engine::Sequence::create(
            engine::DelayTime::create(kReappearSeconds),
            engine::CallFunc::create([onPanel] { onPanel->setOpacity(kOnPanel); })));
        dragged->runAction(engine::Sequence::create(engine::MoveTo::create(kReturnSeconds, home),
                                                    engine::Place::create(kParked)));
        // Cleared only after both pictures have been looked up by whichTool.
        reSetWhichTool();
        waterEmitter->stop();
    } else if (draggedItem != 0) {
        popupItems[draggedItem]->runAction(engine::MoveTo::create(kItemBackSeconds, kItemBox));
        // Cleared after the item has been sent back, because it is the index of that item.
        draggedItem = 0;
    }
}

void Exterior::stopToolSound() {
    playSFX("");
    StopSFX();
}

void Exterior::offerTool(int step) {
    currentStep = step;
    setPanel();
}

void Exterior::jobDone() {
    setParticle(this, designCentre(), false);
    toolTouchEnd();
    // Comes after toolTouchEnd on purpose: the later hold replaces the earlier one, so touches
    // return after 1.0 s and not after 0.5 s.
    HoldTouchOFF(kJobHold);
}

// --- the jobs ----------------------------------------------------------------------------------

void Exterior::followFinger() {
    // The long hoses hang beside the finger, while the other tools stand above it, where the hand
    // does not cover them.
    const bool hose = whichTool == Shower || whichTool == Blower;
    useTools[whichTool]->setPosition(touchPoint + (hose ? kHoseOffset : kHandOffset));
    useTools[whichTool]->setLocalZOrder(kUseToolZ);
}

// Foams each spot the sponge's area touches. A foamed spot is skipped, so it counts once and
// spotCount reaches 134 exactly when the whole plane is covered.
void Exterior::foam() {
    engine::Sprite* sponge = useTools[Foam];
    soundGate(soundTimer, kFoamGate.sound, kFoamGate.seconds);
    // Measured from the picture, which is 100 above the finger, so the working area lies 75 to 125
    // left of the finger and 50 to 100 above it.
    const Rect area = areaAt(sponge->position(), kFoamArea);
    for (int i = 0; i < kSpotCount; ++i) {
        engine::Sprite* spot = spots[i];
        if (!spot->boundingBox().intersectsRect(area) || spot->opacity() == kFoamed) {
            continue;
        }
        ++spotCount;
        toolWorked_ = true;
        spot->stopAllActions();
        spot->setPosition(spotHomes[i]);
        spot->setOpacity(kFoamed);
        spot->setScale(kSpotStartScale);
        spot->runAction(pulseForever(kFoamPulseSeconds, kFoamPulseHigh, kFoamPulseLow));
    }
    if (spotCount == kSpotCount) {
        // The tool sound is stopped before the praise starts, so that the praise is not cut off
        // with it.
        stopToolSound();
        praise();
        // The shower counts the same spots again from 0.
        spotCount = 0;
        jobDone();
        offerTool(Shower);
    }
}

// Turns foamed spots into dripping drops, each one once, and fades the first dust layer a little
// with every spot.
void Exterior::shower() {
    engine::Sprite* hose = useTools[Shower];
    soundGate(soundTimer, kShowerGate.sound, kShowerGate.seconds);
    waterEmitter->setPosition(hose->position() + kWaterAtWork);
    const Rect area = areaAt(touchPoint, kShowerArea);
    for (int i = 0; i < kSpotCount; ++i) {
        engine::Sprite* spot = spots[i];
        if (!spot->boundingBox().intersectsRect(area) || spot->opacity() != kFoamed) {
            continue;
        }
        ++spotCount;
        toolWorked_ = true;
        // The limit of 0 means the answer is always false, since the opacity does not go below 0.
        // Only the fading is wanted here, and the end of the job is decided by the count.
        rubAway(dust1, kMudPerRinse, 0);
        spot->setTexture(kDropImage);
        // Ends the foam pulse, which would otherwise go on scaling the spot against the drip.
        spot->stopAllActions();
        spot->setPosition(spotHomes[i]);
        spot->setOpacity(kDropShown);
        spot->setScale(kSpotStartScale);
        spot->runAction(drip());
    }
    if (spotCount == kSpotCount) {
        dust1->setOpacity(0);
        stopToolSound();
        praise();
        spotCount = 0;
        offerTool(Blower);
        jobDone();
    }
}

// Dries the drops under the finger. The drip action goes on running on a dried spot, but at
// opacity 0 nothing of it is seen.
void Exterior::blow() {
    soundGate(soundTimer, kBlowerGate.sound, kBlowerGate.seconds);
    const Rect area = areaAt(touchPoint, kBlowerArea);
    for (engine::Sprite* spot : spots) {
        if (spot->boundingBox().intersectsRect(area) && spot->opacity() == kDropShown) {
            spot->setOpacity(kDried);
            ++spotCount;
            toolWorked_ = true;
        }
    }
    // No praise here, and spotCount stays at its full count: no later job reads it.
    if (spotCount == kSpotCount) {
        stopToolSound();
        jobDone();
        offerTool(Spray);
    }
}

// Heals an injury once its centre lies inside the can's box. The can snaps beside it and sprays
// for 1 s, then goes home by itself.
void Exterior::spray() {
    engine::Sprite* can = useTools[Spray];
    iceSprayEmitter->setPosition(can->position() + kSprayNozzle);
    for (int j = 1; j <= 2; ++j) {
        engine::Sprite* injury = injuries[j];
        if (!hits(can, injury->position()) || !(injury->scaleX() > 0.0f)) {
            continue;
        }
        park(hints[j]);
        soundGate(soundTimer, kSprayGate.sound, kSprayGate.seconds);
        // An injury still has a scale above 0 while it shrinks, so a further move would start the
        // healing again. Keeping touches off prevents that.
        HoldTouchOFF(kRepairHold);
        can->setPosition(injury->position() + kSnapBesideTarget);
        iceSprayEmitter->setPosition(can->position() + kSprayOnHit);
        injury->runAction(engine::ScaleTo::create(kHealSeconds, 0.0f));
        // Started after the shrink, so in the frame where both end the shrink is done first.
        can->runAction(engine::Sequence::create(
            engine::DelayTime::create(kHealSeconds), engine::CallFunc::create([this, injury] {
                // The spray is still in hand here, so its 0.5 s hold replaces the rest of the 2 s
                // one and touches return about 1.5 s after the hit.
                toolTouchEnd();
                setParticle(this, injury->position(), false);
                // The comparison with exactly 0 works because ScaleTo ends on its target value.
                // The next tool is offered only when both injuries are gone.
                if (injuries[1]->scaleX() == 0.0f && injuries[2]->scaleX() == 0.0f) {
                    offerTool(FanSpray);
                }
            })));
    }
}

void Exterior::fanSpray() {
    engine::Sprite* can = useTools[FanSpray];
    iceSprayEmitter->setPosition(can->position() + kSprayNozzle);
    // A tag of -1 means the can has not opened the popup yet. The marker must be read before
    // toolTouchEnd parks it.
    if (hits(can, hints[1]->position()) && can->tag() == -1) {
        can->setTag(kFanSprayUsed);
        // The 0.5 s hold set here covers the 0.2 s in which the popup grows.
        toolTouchEnd();
        fanPopup->runAction(engine::ScaleTo::create(kPopupOpenSeconds, 1.0f));
    }
}

void Exterior::wipe() {
    engine::Sprite* towel = useTools[Towel];
    // The opacity test keeps a towel on clean dust from ending the level a second time.
    if (!meets(towel, dust2) || dust2->opacity() == 0) {
        return;
    }
    soundGate(soundTimer, kTowelGate.sound, kTowelGate.seconds);
    toolWorked_ = true;
    if (rubAway(dust2, kTowelStep, kCleanBelow)) {
        dust2->setOpacity(0);
        endLevel();
    }
}

// The towel is parked straight from the hand instead of flying home, because the panel it would
// return to leaves as well.
void Exterior::endLevel() {
    celebrate();
    // With no tool held, lifting the finger afterwards plays no miss and sends nothing back.
    whichTool = -1;
    // A parked panel also tells nextMove that no tool is on offer any more.
    park(sidePanel);
    park(useTools[Towel]);
    takeOff();
}

// Only the plane moves. The dust, spots and injuries are separate nodes, but by now they are at
// opacity 0 or scale 0, so nothing visible stays behind.
void Exterior::takeOff() {
    plane->runAction(engine::Sequence::create(
        engine::DelayTime::create(kTakeoffWait),
        engine::CallFunc::create([] { playSound(kTakeoffSound); }),
        engine::EaseIn::create(engine::MoveBy::create(kRollSeconds, kRoll), kSpeedUp),
        engine::Spawn::create(
            engine::RotateTo::create(kNoseUpSeconds, kNoseUp),
            engine::EaseIn::create(engine::MoveBy::create(kClimbSeconds, kClimb), kSpeedUp))));
}

// --- the idle hint -----------------------------------------------------------------------------

std::optional<HintMove> Exterior::nextMove() const {
    if (!checkWhichTool(-1) || draggedItem != 0) {
        return std::nullopt;
    }
    const auto ready = [](const engine::Node* n) {
        return n->scaleX() > 0.0f && n->isVisible() && n->numberOfRunningActions() == 0;
    };
    if (popupOpen()) {
        // Waits until the popup is fully open, because only at scale 1 do positions inside it
        // match the level's.
        if (fanPopup->scaleX() < 1.0f || fanPopup->numberOfRunningActions() > 0) {
            return std::nullopt;
        }
        const engine::Sprite* spray = popupItems[1];
        const engine::Sprite* wing = popupItems[2];
        // The crack comes first. Once it is healed the can is at scale 0 and no longer ready, so
        // the wing's turn follows.
        if (ready(spray) && fanCrack->scaleX() > 0.0f) {
            return HintMove::carry(spray->position(), fanCrack->position(), spray->texture());
        }
        if (ready(wing) && fanWing->scaleX() == 0.0f) {
            HintMove move = HintMove::carry(wing->position(), fanWing->position(), wing->texture());
            // The spare wing lies in its box at scale 0.7, and the hint shows it at that size.
            move.pictureScale = wing->scaleX();
            return move;
        }
        return std::nullopt;
    }
    const engine::Sprite* offered = panelTools[currentStep];
    // A tool still flying home has opacity 0 on the panel, so no hint appears before it is back.
    if (isParked(sidePanel) || offered->scaleX() <= 0.0f || offered->opacity() != kOnPanel) {
        return std::nullopt;
    }
    const Vec2 from = IdleHint::centreIn(*this, *offered);
    // Takes the first match in the order of kSpotHomes, so successive hints follow the rows along
    // the plane.
    const auto firstSpot = [this](auto wanted) -> const engine::Sprite* {
        for (const engine::Sprite* spot : spots) {
            if (wanted(spot->opacity())) {
                return spot;
            }
        }
        return nullptr;
    };
    const auto centreOf = [](const Rect& area) { return Vec2{area.midX(), area.midY()}; };
    const engine::Sprite* used = useTools[currentStep];
    switch (currentStep) {
    case Foam:
        if (const engine::Sprite* spot = firstSpot([](std::uint8_t o) { return o != kFoamed; })) {
            // Subtracting the area's centre gives the place where the sponge must stand. For the
            // first spot at (53, 415) and a centre of (-100, -25) that is (153, 440).
            return HintMove::carry(from, spot->position() - centreOf(kFoamArea), used->texture(),
                                   kHandOffset, true);
        }
        break;
    case Shower:
    case Blower: {
        // The hoses work at the finger; the picture under the hand is the one on the panel.
        const bool shower = currentStep == Shower;
        // The shower looks for foam and the blower for drops, the same states their jobs accept.
        const std::uint8_t wanted = shower ? kFoamed : kDropShown;
        if (const engine::Sprite* spot =
                firstSpot([wanted](std::uint8_t o) { return o == wanted; })) {
            const Rect& area = shower ? kShowerArea : kBlowerArea;
            return HintMove::carry(from, spot->position() - centreOf(area), offered->texture(), {},
                                   true);
        }
        break;
    }
    case Spray:
        for (int j = 1; j <= 2; ++j) {
            if (injuries[j]->scaleX() > 0.0f) {
                return HintMove::carry(from, injuries[j]->position(), used->texture(), kHandOffset);
            }
        }
        break;
    case FanSpray:
        // Once the can has opened the popup it has no work left, so nothing is hinted until the
        // towel is offered.
        if (used->tag() == -1) {
            return HintMove::carry(from, kFanOnPlane, used->texture(), kHandOffset);
        }
        break;
    case Towel:
        if (dust2->opacity() > 0) {
            return HintMove::carry(from, dust2->position(), used->texture(), kHandOffset, true);
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

// --- the fan repair popup ----------------------------------------------------------------------

void Exterior::pickPopupItem() {
    for (int i = 1; i <= 2; ++i) {
        // Not while it flies back to its box: the flight would go on under the finger.
        if (hits(popupItems[i], touchPoint) && popupItems[i]->scaleX() > 0.0f &&
            popupItems[i]->numberOfRunningActions() == 0) {
            // Both items wait in the same box, but their scales keep them apart: the can is set to
            // 0 before the spare wing begins to grow.
            draggedItem = i;
            TapItem();
            if (i == 1) {
                iceSprayEmitter->setPosition(popupItems[i]->position() + kSprayNozzle);
                iceSprayEmitter->start();
            }
            return;
        }
    }
}

// Drags the can directly under the finger. On the crack it snaps beside it, sprays for 1 s and
// then gives way to the spare wing.
void Exterior::dragSpray() {
    engine::Sprite* can = popupItems[1];
    can->setPosition(touchPoint);
    iceSprayEmitter->setPosition(can->position() + kSprayNozzle);
    if (!hits(can, fanCrack->position()) || !(fanCrack->scaleX() > 0.0f)) {
        return;
    }
    soundGate(soundTimer, kSprayGate.sound, kSprayGate.seconds);
    // No panel tool is held here, so the later toolTouchEnd sets no new hold and the full 2 s
    // stand. They cover the 1 s of healing and the 0.2 s in which the spare wing grows.
    HoldTouchOFF(kRepairHold);
    const Vec2 crack = fanCrack->position();
    can->setPosition(crack + kSnapBesideTarget);
    iceSprayEmitter->setPosition(crack + kSprayOnHit);
    fanCrack->runAction(engine::ScaleTo::create(kHealSeconds, 0.0f));
    can->runAction(engine::Sequence::create(
        engine::DelayTime::create(kHealSeconds), engine::CallFunc::create([this, can] {
            toolTouchEnd();
            setParticle(this, fanCrack->position(), false);
            // The broken wing disappears, and its scale of 0 is what dragSpareWing and nextMove
            // take as the sign that a new wing is needed.
            fanWing->setScale(0.0f);
            // The flight home begun by toolTouchEnd runs on unseen, and the empty box cannot be
            // picked again.
            can->setScale(0.0f);
            popupItems[2]->runAction(engine::ScaleTo::create(kSpareWingSeconds, kSpareWingScale));
        })));
}

// Fits the spare wing when the old wing's centre lies inside its box and the old wing has already
// been removed.
void Exterior::dragSpareWing() {
    engine::Sprite* wing = popupItems[2];
    wing->setPosition(touchPoint);
    if (!hits(wing, fanWing->position()) || fanWing->scaleX() != 0.0f) {
        return;
    }
    // Fitted: out of play, so it cannot be fitted again when touches come back.
    wing->setVisible(false);
    wing->setScale(0.0f);
    // The hold lasts as long as the 1 s wait before closing plus the 1 s of shrinking, so touches
    // come back when the popup is gone.
    HoldTouchOFF(kRepairHold);
    fan->setVisible(false);
    fanWind->setVisible(true);
    // Four pictures of 0.1 s each make one turn of 0.4 s.
    fanWind->runAction(
        engine::RepeatForever::create(engine::Animate::create(windFrames(), kWindFrameSeconds)));
    // Run as a second action beside the animation: placed after an endless one in a sequence, it
    // would not get its turn.
    fanWind->runAction(
        engine::Sequence::create(engine::DelayTime::create(kPopupCloseDelay),
                                 engine::CallFunc::create([this] { closeFanPopup(); })));
}

void Exterior::closeFanPopup() {
    setParticle(this, designCentre(), false);
    // The towel is offered only after the shrink has ended, when popupOpen no longer sends touches
    // to the popup.
    fanPopup->runAction(
        engine::Sequence::create(engine::ScaleTo::create(kPopupCloseSeconds, 0.0f),
                                 engine::CallFunc::create([this] { offerTool(Towel); })));
    // The fitted wing counts as held until here, which keeps nextMove quiet. Clearing it means a
    // later lift of the finger neither plays a miss nor moves the wing.
    draggedItem = 0;
}
