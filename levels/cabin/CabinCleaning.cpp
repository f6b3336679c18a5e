// The cabin-cleaning play (see CabinCleaning.h). What the cabin and the galley share is the table
// below; what differs comes from the level's CabinLayout.
#include "levels/cabin/CabinCleaning.h"

#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "app/SpriteRow.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "levels/common/Grow.h"
#include "levels/common/HintArrow.h"
#include "levels/common/Miss.h"
#include "levels/common/Park.h"
#include "levels/common/Rub.h"
#include "levels/common/SoundGate.h"

#include <string>

namespace {

// Plays a cleaning level in two stages: loose items are dragged into a dustbin, then four tools
// appear one after another, each for its own kind of dirt. A touch picks an item or a tool, its
// moves carry that and test it against the bin or the dirt, and its end sends home whatever is
// still in hand. A counter per stage decides when the next tool grows in, and the last floor dust
// calls LevelComplete. Scale and opacity are state as well as looks: scale 0 means put away or not
// yet shown, opacity 0 means rubbed clean, and the touch tests, the arrows and nextMove all read
// them.
constexpr const char* kItemPicture = "I_DustbinDust%d.png";
constexpr std::array kWallDustPictures{"I_WallDust1.png", "I_WallDust2.png", "I_WallDust3.png"};
constexpr std::array kYellowDustPictures{"I_YellowDust1.png", "I_YellowDust2.png"};
constexpr const char* kWhiteDustPicture = "I_WhiteDust%d.png";
constexpr const char* kPanelPicture = "I_PanelItem%d.png";
constexpr const char* kSoapBubbles = "SoapBubble.plist";
constexpr const char* kUseItem5_1Picture = "I_UseItem5_1.png";
constexpr const char* kFloorHitBoxPicture = "I_PanelItem4.png";

constexpr const char* kDropSound = "put in dust bin.mp3";
constexpr const char* kRubSound = "soap rub.mp3";
constexpr float kRubSoundSeconds = 1.28f;
constexpr const char* kTapSound = "tree tap.mp3";

constexpr int kItemZ = 8;
constexpr int kCarriedZ = 10;
constexpr int kReturnedZ = 2; // an item let go lies under the ones never moved
constexpr int kWallDustZ = 8;
constexpr int kDirtZ = 2;
constexpr int kItemHintZ = 8;
constexpr int kDirtHintZ = 10;
constexpr int kBubblesZ = 7;
constexpr int kPanelItemZ = 8;
constexpr int kUseItemZ = 100;
constexpr int kFloorHitBoxZ = -100; // behind the background: only its box is used

constexpr float kTurnSeconds = 6.0f; // a hint arrow's full turn
// A run of ShowIndication1 adds one endless turn to each arrow of an item still lying about, so
// the arrows turn faster the longer nobody plays; from this many turns on an arrow keeps its
// speed (one turn in 1.5 s) and only the flashes go on being added. The flashes end by themselves
// (at most 6 s each, one run every 3 s), so an arrow never carries more than this many turns
// plus three flashes, however long the level is left alone.
constexpr int kMaxStackedTurns = 4;
constexpr float kItemHintsEvery = 3.0f;
constexpr const char* kItemHintsKey = "ShowIndication1";

constexpr float kCarryAbove = 100.0f; // items and tools ride this far above the finger
constexpr float kBinMouthX = 183.0f;  // minus the inset
// The mouth is a square measured from its corner at kBinMouthX and the layout's binMouthY, so its
// middle lies 25 further along both axes; nextMove aims there.
constexpr float kBinMouthSize = 50.0f;
constexpr float kSpinSeconds = 0.6f;
constexpr int kSpins = 4;
constexpr float kSinkSeconds = 0.5f;

constexpr float kPanelItemX = 200.0f;     // minus the inset
constexpr float kDustbinStartX = -800.0f; // minus the inset; slides in by +1000
constexpr float kSlideSeconds = 1.0f;
constexpr engine::Vec2 kSidePanel{933.0f, 413.0f}; // x plus the inset
constexpr engine::Vec2 kToolHome{947.0f, 400.0f};  // tools 1 to 3, x plus the inset
constexpr engine::Vec2 kTool4Home{947.0f, 500.0f}; // x plus the inset
constexpr engine::Vec2 kUseItemSpot{955.0f, 92.0f};
constexpr engine::Vec2 kStandingAnchor{0.5f, 0.0f}; // tool 2
constexpr engine::Vec2 kHangingAnchor{0.5f, 1.0f};  // tool 4

constexpr float kPulseStep = 0.2f;
constexpr float kPulseScale = 1.1f;
constexpr float kPanelShowSeconds = 0.2f;
constexpr float kGrowSeconds = 0.2f;
constexpr float kGrowPeriod = 0.2f;
constexpr float kGlideHomeSeconds = 0.2f;

constexpr int kRubStep = 5;
constexpr int kCleanBelow = 30;      // wall and yellow dust
constexpr int kFloorCleanBelow = 31; // floor dust
// The code counts these dusts from 1 and leaves slot 0 of their arrays alone, while the picture
// and layout arrays start at 0, hence the n - 1 in the lookups.
constexpr int kPairs = 2;            // yellow, white and floor dust come in pairs, numbered 1, 2

constexpr float kWhiteShrinkSeconds = 1.0f;
// Must outlast the dust's 1 s shrink and the 0.2 s glide home that follows it. The tool's wobble,
// 3 times 3 steps of 0.1 s, is over after 0.9 s.
constexpr float kWhiteHold = 2.0f;
constexpr float kToolBelowWhite = 50.0f;
constexpr float kWobbleDegrees = 10.0f;
constexpr float kWobbleStep = 0.1f;
constexpr int kWobbles = 3;

// The values from kDustbin up are indexes into panelItems, so CreatePanelItem must push the
// pictures in this order. Loops run from kWallTool to kFloorTool, which is also the order in which
// the tools are handed out. kNoTool doubles as "no item" for selectedItem.
enum Tool {
    kNoTool = -1,
    kDustbin = 0,
    kWallTool = 1,
    kYellowTool = 2,
    kWhiteTool = 3,
    kFloorTool = 4
};

float u01() {
    return engine::randomRange(0.0f, 1.0f);
}

// While the glide runs the node has a running action, and levelTouchBegan refuses such nodes, so a
// thing on its way home can't be grabbed until it lands.
void glideHome(engine::Node* node, engine::Vec2 home) {
    node->runAction(engine::MoveTo::create(kGlideHomeSeconds, home));
}

} // namespace

CabinCleaning::CabinCleaning(SceneFactory self, const CabinLayout& layout)
    : LevelFrame(self), layout_(layout) {}

void CabinCleaning::createContent() {
    CreateDustbinItem();
    CreatePanelItem();
    selectedItem = kNoTool;
    currentTool = kNoTool;
    // The inset is in both the start and the end position, so it cancels out of the distance: from
    // -800 - inset, moving by 1000 ends at 200 - inset.
    panelItems[kDustbin]->runAction(
        engine::MoveBy::create(kSlideSeconds, {kPanelItemX - kDustbinStartX, 0.0f}));
    scheduleItemHints();
}

// Creates the items and all the dirt, each with an arrow kept at the same index in a matching
// list. Later code relies on that pairing to put out the right arrow.
void CabinCleaning::CreateDustbinItem() {
    for (int i = 0; i < static_cast<int>(layout_.itemHomes.size()); ++i) {
        dustbinItemHomes[i] = layout_.itemHomes[i];
        engine::Sprite* item =
            createSprite(this, numberedPicture(kItemPicture, i + 1), dustbinItemHomes[i], kItemZ,
                         indexedName("dustbinItems", i));
        // Gives a random angle from 60 to 360 degrees, so items with like pictures don't all lie
        // the same way.
        item->setRotation(60.0f + 300.0f * u01());
        dustbinItems.push_back(item);
        // No turn time is passed here, unlike for the dirt's arrows: ShowIndication1 adds the
        // turns of these arrows itself and counts them in stackedTurns_.
        dustbinItemHints.push_back(
            createHintOn(item, kItemHintZ, indexedName("dustbinItemHints", i)));
    }
    stackedTurns_.assign(dustbinItems.size(), 0);

    // The number of pictures sets the number of wall dusts, so the layout must give a position for
    // each of the three.
    for (int j = 0; j < static_cast<int>(kWallDustPictures.size()); ++j) {
        engine::Sprite* dust = createSprite(this, kWallDustPictures[j], layout_.wallDusts[j],
                                            kWallDustZ, indexedName("wallDusts", j));
        wallDusts.push_back(dust);
        wallDustHints.push_back(
            createHintOn(dust, kWallDustZ, indexedName("wallDustHints", j), kTurnSeconds));
    }

    auto pairedHint = [](engine::Sprite* dust, const char* member, int n) {
        return createHintOn(dust, kDirtHintZ, indexedName(member, n), kTurnSeconds);
    };
    for (int n = 1; n <= kPairs; ++n) {
        yellowDusts[n] = createSprite(this, kYellowDustPictures[n - 1], {}, kDirtZ,
                                      indexedName("yellowDusts", n));
        yellowDustHints[n] = pairedHint(yellowDusts[n], "yellowDustHints", n);
    }
    for (int n = 1; n <= kPairs; ++n) {
        whiteDusts[n] = createSprite(this, numberedPicture(kWhiteDustPicture, n), {}, kDirtZ,
                                     indexedName("whiteDusts", n));
        whiteDusts[n]->setRotation(60.0f + 300.0f * u01());
        whiteDustHints[n] = pairedHint(whiteDusts[n], "whiteDustHints", n);
    }
    for (int n = 1; n <= kPairs; ++n) {
        floorDusts[n] = createSprite(this, layout_.floorDustPictures[n - 1], {}, kDirtZ,
                                     indexedName("floorDusts", n));
        floorDustHints[n] = pairedHint(floorDusts[n], "floorDustHints", n);
    }
    // Dust 1 takes the layout's entry 0 and dust 2 its entry 1.
    for (int n = 1; n <= kPairs; ++n) {
        yellowDusts[n]->setPosition(layout_.yellowDusts[n - 1]);
        whiteDusts[n]->setPosition(layout_.whiteDusts[n - 1]);
        floorDusts[n]->setPosition(layout_.floorDusts[n - 1]);
    }

    // Out of sight, and at the layer's origin, until tool 2 is first dragged.
    soapBubbles = addChild(engine::ParticleSystem::create(kSoapBubbles), kBubblesZ);
    soapBubbles->setName("soapBubbles");
    soapBubbles->stop();
}

void CabinCleaning::CreatePanelItem() {
    sidePanel = createSprite(this,
                             SpriteRow{.image = "Side_penal.png",
                                       .pos = kSidePanel,
                                       .scale = 0.0f,
                                       .inset = InsetSide::Right,
                                       .name = "sidePanel"},
                             inset);

    // Homes are set for the tools alone; the dustbin is never sent home, so its entry isn't filled
    // in.
    for (int k = kWallTool; k <= kWhiteTool; ++k) {
        panelItemHomes[k] = {kToolHome.x + inset, kToolHome.y};
    }
    panelItemHomes[kFloorTool] = {kTool4Home.x + inset, kTool4Home.y};

    const engine::Vec2 made{kPanelItemX - inset, layout_.panelY};
    // Pushing in the order of k is what makes panelItems[k] the picture of tool k. Pictures are
    // numbered from 1, so k = 0 takes I_PanelItem1.png and k = 3 takes I_PanelItem4.png; the last
    // tool's picture comes from the layout.
    for (int k = kDustbin; k <= kFloorTool; ++k) {
        const std::string picture = k == kFloorTool ? std::string(layout_.tool4Picture)
                                                    : numberedPicture(kPanelPicture, k + 1);
        panelItems.push_back(
            createSprite(this, picture, made, kPanelItemZ, indexedName("panelItems", k)));
    }
    for (int k = kWallTool; k <= kFloorTool; ++k) {
        panelItems[k]->setScale(0.0f);
        panelItems[k]->setPosition(panelItemHomes[k]);
    }
    panelItems[kDustbin]->setPosition({kDustbinStartX - inset, layout_.panelY});
    // From here on the position of this tool means the middle of its bottom edge, and that of the
    // floor tool the middle of its top edge. Dragging sets these points, not the middle of the
    // picture, and nextMove has to allow for it.
    panelItems[kYellowTool]->setAnchorPoint(kStandingAnchor);
    panelItems[kFloorTool]->setAnchorPoint(kHangingAnchor);

    useItem5_1 = createSprite(this, kUseItem5_1Picture, kUseItemSpot, kUseItemZ, "useItem5_1");
    useItem5_1->setScale(0.0f);
    useItem5 = createSprite(this, layout_.useItem5Picture, kUseItemSpot, kUseItemZ, "useItem5");
    useItem5->setScale(0.0f);

    // A sprite used as a movable rectangle: rubFloor puts it near the finger and asks whether a
    // dust's position lies in its box. The layout stretches its width to suit the level's floor
    // tool.
    floorHitBox = createSprite(this, kFloorHitBoxPicture, kParked, kFloorHitBoxZ, "floorHitBox");
    floorHitBox->setScaleX(layout_.floorHitBoxScaleX);
    floorHitBox->setScaleY(1.0f);
}

// Repeats until unscheduled by the same key. Grabbing an item unschedules it, so both dropping the
// item in the bin and letting it go must call this again.
void CabinCleaning::scheduleItemHints() {
    schedule(kItemHintsKey, kItemHintsEvery, [this] { ShowIndication1(); });
}

// Gives each item not yet in the bin another turn, up to the limit, and one flash of its arrow.
// The random times keep the arrows from flashing together: a wait of 2 to 4 s, then 1 to 2 s in
// sight. Fades of 0 s switch the arrow on and off at once.
void CabinCleaning::ShowIndication1() {
    for (std::size_t i = 0; i < dustbinItems.size(); ++i) {
        if (dustbinItems[i]->scaleX() <= 0.0f) {
            continue;
        }
        engine::Sprite* hint = dustbinItemHints[i];
        if (stackedTurns_[i] < kMaxStackedTurns) {
            hint->runAction(turnForever(kTurnSeconds));
            ++stackedTurns_[i];
        }
        const float wait = 2.0f + 2.0f * u01();
        const float shown = 1.0f + u01();
        hint->runAction(engine::Sequence::create(
            engine::DelayTime::create(wait), engine::FadeIn::create(0.0f),
            engine::DelayTime::create(shown), engine::FadeOut::create(0.0f)));
    }
}

// Lights the arrows over the dirt that the tool just picked up can remove, leaving out dust
// already rubbed to opacity 0. The arrows go out again when the dirt is worked on or, at the
// latest for a tool still in hand, when the touch ends.
void CabinCleaning::ShowIndication() {
    switch (currentTool) {
    case kWallTool:
        for (std::size_t j = 0; j < wallDusts.size(); ++j) {
            if (wallDusts[j]->opacity() > 0) {
                wallDustHints[j]->setOpacity(255);
            }
        }
        break;
    case kYellowTool:
        for (int n = 1; n <= kPairs; ++n) {
            if (yellowDusts[n]->opacity() > 0) {
                yellowDustHints[n]->setOpacity(255);
            }
        }
        break;
    case kWhiteTool:
        for (int n = 1; n <= kPairs; ++n) {
            if (whiteDusts[n]->opacity() > 0) {
                whiteDustHints[n]->setOpacity(255);
            }
        }
        break;
    case kFloorTool:
        // A clean floor dust keeps its scale and drops to opacity 0: it gets no arrow.
        for (int n = 1; n <= kPairs; ++n) {
            if (floorDusts[n]->scaleX() > 0.0f && floorDusts[n]->opacity() > 0) {
                floorDustHints[n]->setOpacity(255);
            }
        }
        break;
    default:
        break;
    }
}

void CabinCleaning::levelTouchBegan(engine::Touch*) {
    if (selectedItem == kNoTool) {
        for (int i = 0; i < static_cast<int>(dustbinItems.size()); ++i) {
            engine::Sprite* item = dustbinItems[i];
            // Items may overlap, and the loop goes on after a match: isHolding, set by the first
            // match, keeps a second item from being taken by the same touch. The action test
            // leaves out items gliding home, and the scale test those already in the bin.
            if (item->boundingBox().containsPoint(touchPoint) &&
                item->numberOfRunningActions() == 0 && item->scaleX() > 0.0f && !isHolding) {
                isHolding = true;
                unschedule(kItemHintsKey);
                for (engine::Sprite* hint : dustbinItemHints) {
                    hint->stopAllActions();
                    hint->setOpacity(0);
                }
                // The turns were removed with the other actions just above, so their counts must
                // go back to 0 as well. Left at 4, they would keep ShowIndication1 from ever
                // turning the arrows again.
                stackedTurns_.assign(dustbinItems.size(), 0);
                TapItem();
                selectedItem = i;
                panelItems[kDustbin]->stopAllActions();
                panelItems[kDustbin]->runAction(pulseForever(kPulseStep, kPulseScale));
            }
        }
    }
    for (int k = kWallTool; k <= kFloorTool; ++k) {
        engine::Sprite* tool = panelItems[k];
        if (tool->boundingBox().containsPoint(touchPoint) && tool->numberOfRunningActions() == 0) {
            currentTool = k;
            // Cleared for each new grab and set by the rub methods on contact with dirt, so
            // levelTouchEnded can tell a drag that reached nothing and play the miss.
            toolWorked_ = false;
            TapItem();
            ShowIndication();
            if (k == kYellowTool) {
                // The bubbles come out at the sponge's foot from the first frame, not where the
                // emitter was last left (the layer's origin before the first rub).
                soapBubbles->setPosition(tool->position());
                soapBubbles->start();
            }
        }
    }
}

// An item in hand comes before a tool. Once an item has dropped or a tool has finished, its index
// is back to kNoTool and the rest of the same drag does nothing.
void CabinCleaning::levelTouchMoved(engine::Touch*) {
    if (selectedItem != kNoTool) {
        carryItem();
    } else if (currentTool != kNoTool) {
        useTool();
    }
}

// Moves the item with the finger and, as soon as its box touches the bin's mouth, drops it in
// without waiting for the touch to end. Dropping the last item ends the first stage and brings in
// the first tool.
void CabinCleaning::carryItem() {
    engine::Sprite* item = dustbinItems[selectedItem];
    item->setPosition({touchPoint.x, touchPoint.y + kCarryAbove});
    item->setLocalZOrder(kCarriedZ);

    // With an inset of 40, the mouth spans 143 to 193 in x instead of 183 to 233, moving along
    // with the dustbin.
    const engine::Rect mouth{kBinMouthX - inset, layout_.binMouthY, kBinMouthSize, kBinMouthSize};
    if (!item->boundingBox().intersectsRect(mouth) || item->scaleX() <= 0.0f) {
        return;
    }
    engine::Sprite* dustbin = panelItems[kDustbin];
    isHolding = false;
    dustbinItemHints[selectedItem]->stopAllActions();
    // Hides the arrow for good: ShowIndication1 changes opacity alone, and nothing here makes the
    // arrow visible again.
    dustbinItemHints[selectedItem]->setVisible(false);
    playSFX(kDropSound);
    ++itemCount;
    item->setPosition({kBinMouthX - inset, layout_.dropFromY});
    engine::log(engine::LogPriority::Debug, kGameLogTag, "ItemCount %d", itemCount);
    dustbin->stopAllActions();
    // The pulse may have been stopped halfway through a swing, so the size has to be put back by
    // hand.
    dustbin->setScale(1.0f);
    item->setLocalZOrder(kItemZ);
    // Four spins of 0.6 s take 2.4 s, while the item has shrunk to nothing after 0.5 s; the rest
    // of the spinning goes unseen.
    item->runAction(engine::Repeat::create(engine::RotateBy::create(kSpinSeconds, 360.0f), kSpins));
    item->runAction(engine::Spawn::create(
        engine::ScaleTo::create(kSinkSeconds, 0.0f),
        engine::MoveTo::create(kSinkSeconds, {kBinMouthX - inset, layout_.dropToY})));
    // Must come after the arrow above is hidden, which needs the index. With it cleared,
    // levelTouchEnded won't count a miss or send the sinking item home.
    selectedItem = kNoTool;
    setParticle(this, dustbin->position(), false);
    scheduleItemHints();

    if (itemCount == static_cast<int>(dustbinItems.size())) {
        // Cancels the timer started just above: with all items in, there is nothing left to point
        // at.
        unschedule(kItemHintsKey);
        dustbin->stopAllActions();
        sidePanel->runAction(engine::ScaleTo::create(kPanelShowSeconds, 1.0f));
        shrinkAway(dustbin, kGrowSeconds, kGrowPeriod);
        growIn(panelItems[kWallTool], kGrowSeconds, kGrowPeriod);
    }
}

// Puts the tool in place before calling its rub method, because wall, yellow and white dirt are
// tested against the tool's own box. The side panel is out of sight during the drag;
// levelTouchEnded or the end of a tool's work brings it back.
void CabinCleaning::useTool() {
    sidePanel->setVisible(false);
    panelItems[currentTool]->setPosition({touchPoint.x, touchPoint.y + kCarryAbove});
    switch (currentTool) {
    case kFloorTool:
        rubFloor();
        break;
    case kWallTool:
        rubWall();
        break;
    case kYellowTool:
        rubYellow();
        break;
    case kWhiteTool:
        tapWhite();
        break;
    default:
        break;
    }
}

// Shared by all four tools, so they go through one gate with the same node, sound and length.
void CabinCleaning::rubSoundGate() {
    soundGate(background, kRubSound, kRubSoundSeconds);
}

// Works unlike the other tools: the panel's picture is hidden, useItem5 is shown in its place, and
// contact is tested with floorHitBox. Both are set off from the finger by the layout's own
// offsets, not by kCarryAbove.
void CabinCleaning::rubFloor() {
    engine::Sprite* tool = panelItems[kFloorTool];
    // Hidden by visibility, not by scale, because nextMove takes a tool's scale above 0 to mean
    // that it is the one in play. levelTouchEnded makes it visible again.
    tool->setVisible(false);
    if (layout_.showsUseItem5_1) {
        useItem5_1->setScale(1.0f);
    }
    useItem5->setScale(1.0f);
    floorHitBox->setPosition(touchPoint + layout_.floorHitBoxOffset);
    useItem5->setPosition(touchPoint + layout_.useItem5Offset);
    for (int n = 1; n <= kPairs; ++n) {
        engine::Sprite* dust = floorDusts[n];
        if (!floorHitBox->boundingBox().containsPoint(dust->position()) || dust->opacity() == 0) {
            continue;
        }
        // Touching either floor dust puts out both arrows.
        floorDustHints[1]->setOpacity(0);
        floorDustHints[2]->setOpacity(0);
        if (rubAway(dust, kRubStep, kFloorCleanBelow)) {
            // Rubbing stops short of 0, so the rest is removed here. Opacity 0 is also the mark
            // that makes later moves skip this dust, so it is counted once.
            dust->setOpacity(0);
            ++floorDustCount;
        }
        rubSoundGate();
        toolWorked_ = true;
        // Reached once, since both dusts are at opacity 0 afterwards. Clearing currentTool keeps
        // the rest of the drag, and the end of the touch, from moving the tool or bringing back
        // the panel.
        if (floorDustCount == kPairs) {
            useItem5_1->setScale(0.0f);
            useItem5->setScale(0.0f);
            sidePanel->setVisible(false);
            isHolding = false;
            shrinkAway(tool, kGrowSeconds, kGrowPeriod);
            LevelComplete();
            currentTool = kNoTool;
        }
    }
}

// Each move rubs every wall dust that the tool meets, so one move can work on several. An arrow
// goes out at the first contact with its own dust, while the others stay lit.
void CabinCleaning::rubWall() {
    engine::Sprite* tool = panelItems[kWallTool];
    for (std::size_t j = 0; j < wallDusts.size(); ++j) {
        engine::Sprite* dust = wallDusts[j];
        if (!meets(tool, dust) || dust->opacity() == 0) {
            continue;
        }
        wallDustHints[j]->setOpacity(0);
        const bool clean = rubAway(dust, kRubStep, kCleanBelow);
        rubSoundGate();
        toolWorked_ = true;
        if (!clean) {
            continue;
        }
        // The test at the top of the loop, ShowIndication and nextMove all take opacity 0 as
        // clean; without this line the dust could be counted again on the next move.
        dust->setOpacity(0);
        setParticle(this, dust->position(), false);
        ++wallDustCount;
        engine::log(engine::LogPriority::Debug, kGameLogTag, "walldust %d", wallDustCount);
        if (wallDustCount == static_cast<int>(wallDusts.size())) {
            sidePanel->setVisible(true);
            isHolding = false;
            shrinkAway(tool, kGrowSeconds, kGrowPeriod);
            growIn(panelItems[kYellowTool], kGrowSeconds, kGrowPeriod);
            // Without a tool in hand, levelTouchEnded leaves this one alone, so it isn't sent
            // gliding home while it shrinks away.
            currentTool = kNoTool;
        }
    }
}

void CabinCleaning::rubYellow() {
    engine::Sprite* tool = panelItems[kYellowTool];
    // This is the same point that useTool gave the tool, whose anchor is at its bottom edge, so
    // the bubbles stay at its foot throughout the drag.
    soapBubbles->setPosition({touchPoint.x, touchPoint.y + kCarryAbove});
    for (int n = 1; n <= kPairs; ++n) {
        engine::Sprite* dust = yellowDusts[n];
        if (!meets(tool, dust) || dust->opacity() == 0) {
            continue;
        }
        const bool clean = rubAway(dust, kRubStep, kCleanBelow);
        rubSoundGate();
        toolWorked_ = true;
        if (!clean) {
            continue;
        }
        // Here the arrow stays lit during the rubbing and goes out when the dust is clean, unlike
        // on the wall.
        yellowDustHints[n]->setOpacity(0);
        dust->setOpacity(0);
        setParticle(this, dust->position(), false);
        ++yellowDustCount;
        engine::log(engine::LogPriority::Debug, kGameLogTag, "walldust %d", yellowDustCount);
        if (yellowDustCount == kPairs) {
            // levelTouchEnded stops the bubbles only if a tool is still in hand, and currentTool
            // is cleared below, so they must be stopped here.
            soapBubbles->stop();
            sidePanel->setVisible(true);
            isHolding = false;
            shrinkAway(tool, kGrowSeconds, kGrowPeriod);
            growIn(panelItems[kWhiteTool], kGrowSeconds, kGrowPeriod);
            currentTool = kNoTool;
        }
    }
}

// One contact is enough for white dust: it shrinks away by itself while the tool wobbles beside
// it, and whiteDustDone does the counting when the shrinking ends.
void CabinCleaning::tapWhite() {
    engine::Sprite* tool = panelItems[kWhiteTool];
    for (int n = 1; n <= kPairs; ++n) {
        engine::Sprite* dust = whiteDusts[n];
        if (!meets(tool, dust) || dust->scaleX() <= 0.0f) {
            continue;
        }
        rubSoundGate();
        toolWorked_ = true;
        whiteDustHints[1]->setOpacity(0);
        whiteDustHints[2]->setOpacity(0);
        playSFX(kTapSound);
        // Takes the tool out of the finger's control and sets it under the dust: for a dust at y =
        // 300 the tool goes to y = 250.
        tool->setPosition({dust->position().x, dust->position().y - kToolBelowWhite});
        dust->runAction(
            engine::Sequence::create(engine::ScaleTo::create(kWhiteShrinkSeconds, 0.0f),
                                     engine::CallFunc::create([this, n] { whiteDustDone(n); })));
        // While it shrinks, the dust still has a scale above 0 and would pass the contact test
        // again; holding touches is what keeps later moves from hitting it twice.
        HoldTouchOFF(kWhiteHold);
        // One wobble goes to -10, then 10, then 0 degrees, so the tool ends upright before it is
        // sent home.
        tool->runAction(engine::Repeat::create(
            engine::Sequence::create(engine::RotateTo::create(kWobbleStep, -kWobbleDegrees),
                                     engine::RotateTo::create(kWobbleStep, kWobbleDegrees),
                                     engine::RotateTo::create(kWobbleStep, 0.0f)),
            kWobbles));
    }
}

// Runs when a white dust has shrunk to nothing, not when it was hit, so the next tool can't appear
// while the dust is still in sight. After the first dust currentTool is left as it is; after the
// second, the last tool grows in to the layout's own scale.
void CabinCleaning::whiteDustDone(int n) {
    sidePanel->setVisible(true);
    setParticle(this, whiteDusts[n]->position(), false);
    ++whiteDustCount;
    // The tool in hand goes home; there is always one (touches are held from the hit until after
    // this runs), but a missing one must not index the panel.
    if (currentTool >= kWallTool && currentTool <= kFloorTool) {
        glideHome(panelItems[currentTool], panelItemHomes[currentTool]);
    }
    if (whiteDustCount == kPairs) {
        isHolding = false;
        shrinkAway(panelItems[kWhiteTool], kGrowSeconds, kGrowPeriod);
        growIn(panelItems[kFloorTool], kGrowSeconds, kGrowPeriod, layout_.tool4Scale);
        currentTool = kNoTool;
    }
}

// Ends a drag in one of three ways. With nothing in hand, because the item was dropped or the tool
// has finished, there is just the sound to stop. A tool goes home with the arrows put out, and an
// item still in hand counts as a miss and returns to where it lay.
void CabinCleaning::levelTouchEnded(engine::Touch*) {
    isHolding = false;
    StopSFX();
    playSFX("");

    if (selectedItem == kNoTool) {
        if (currentTool != kNoTool) {
            sidePanel->setVisible(true);
            for (int n = 1; n <= kPairs; ++n) {
                floorDustHints[n]->setOpacity(0);
            }
            for (engine::Sprite* hint : wallDustHints) {
                hint->setOpacity(0);
            }
            for (int n = 1; n <= kPairs; ++n) {
                yellowDustHints[n]->setOpacity(0);
                whiteDustHints[n]->setOpacity(0);
            }
            soapBubbles->stop();
            if (!toolWorked_) {
                playMiss();
            }
            glideHome(panelItems[currentTool], panelItemHomes[currentTool]);
            if (currentTool == kFloorTool) {
                panelItems[kFloorTool]->setVisible(true);
                useItem5_1->setScale(0.0f);
                useItem5->setScale(0.0f);
            }
            currentTool = kNoTool;
        }
        return;
    }
    // Grabbing the item stopped the hint timer, and it wasn't dropped in the bin, where carryItem
    // would have started it again.
    scheduleItemHints();
    playMiss();
    engine::Sprite* dustbin = panelItems[kDustbin];
    dustbin->stopAllActions();
    dustbin->setScale(1.0f);
    engine::Sprite* item = dustbinItems[selectedItem];
    item->setLocalZOrder(kReturnedZ);
    glideHome(item, dustbinItemHomes[selectedItem]);
    selectedItem = kNoTool;
}

// Works out the next useful drag from the current state without changing anything: first each item
// to the bin, then the tool on show to its dirt. Gives nothing while an item is in hand or while
// the thing to be dragged is still moving, as its position would be out of date at once.
std::optional<HintMove> CabinCleaning::nextMove() const {
    if (selectedItem != kNoTool) {
        return std::nullopt;
    }
    const engine::Vec2 lift{0, kCarryAbove};
    if (itemCount < static_cast<int>(dustbinItems.size())) {
        const engine::Vec2 mouth{kBinMouthX - inset + kBinMouthSize / 2,
                                 layout_.binMouthY + kBinMouthSize / 2};
        // Takes the first item still in sight, in list order. If that one is moving, the answer is
        // nothing rather than the next item; this covers the 0.5 s in which a dropped item sinks
        // into the bin too.
        for (const engine::Sprite* item : dustbinItems) {
            if (item->scaleX() > 0.0f) {
                if (item->numberOfRunningActions() > 0) {
                    return std::nullopt; // still gliding home
                }
                return HintMove::carry(item->position(), mouth, item->texture(), lift);
            }
        }
        return std::nullopt;
    }
    // The tool in use, if a touch that ended while touches were held left one (the next touch
    // takes it again), else the one shown on the panel, carried to the first of its dirt still
    // there.
    int tool = currentTool;
    // The test on tool in the loop's condition lets a tool left in use win over the search, and
    // otherwise stops it at the first tool with a scale above 0.
    for (int k = kWallTool; k <= kFloorTool && tool == kNoTool; ++k) {
        if (panelItems[k]->scaleX() > 0.0f) {
            tool = k;
        }
    }
    if (tool == kNoTool || panelItems[tool]->numberOfRunningActions() > 0) {
        return std::nullopt;
    }
    // Dirt goes in two ways, so both must be tested: wall, yellow and floor dust end at opacity 0,
    // white dust at scale 0.
    const auto dirty = [](const engine::Sprite* d) {
        return d->opacity() > 0 && d->scaleX() > 0.0f;
    };
    const engine::Sprite* target = nullptr;
    switch (tool) {
    case kWallTool:
        for (const engine::Sprite* d : wallDusts) {
            if (dirty(d)) {
                target = d;
                break;
            }
        }
        break;
    case kYellowTool:
        // The second of a pair is taken without a test of its own; the check after the switch
        // catches the case where both are clean.
        target = dirty(yellowDusts[1]) ? yellowDusts[1] : yellowDusts[2];
        break;
    case kWhiteTool:
        target = dirty(whiteDusts[1]) ? whiteDusts[1] : whiteDusts[2];
        break;
    default:
        target = dirty(floorDusts[1]) ? floorDusts[1] : floorDusts[2];
        break;
    }
    if (!target || !dirty(target)) {
        return std::nullopt;
    }
    // The finger presses on the middle of the tool's picture (tools 2 and 4 are anchored at an
    // edge) and carries it so that its position reaches the dirt.
    const engine::Sprite* picked = panelItems[tool];
    const engine::Vec2 middle = IdleHint::centreIn(*this, *picked);
    if (tool == kFloorTool) {
        // Its working area stands off the finger, and the picture the child sees while dragging
        // is useItem5's, at its own offset from the finger.
        const engine::Vec2 finger = target->position() - layout_.floorHitBoxOffset;
        return HintMove::carry(middle, finger + layout_.useItem5Offset, useItem5->texture(),
                               layout_.useItem5Offset, true);
    }
    // This is how far the picture's middle lies from its position. For a tool anchored at its foot
    // and 80 high it is 40 upwards, so the middle is led to 40 above the dirt and the foot lands
    // on it. The last argument is false for tool 3 alone, whose dirt goes at one contact.
    const engine::Vec2 fromPosition = middle - picked->position();
    return HintMove::carry(middle, target->position() + fromPosition, picked->texture(),
                           lift + fromPosition, tool != kWhiteTool);
}

void CabinCleaning::beforeCompletionTest() {
    soapBubbles->stop();
}

// Looks at the items and the tag but not at the dirt. It can do so because LevelComplete is called
// here from rubFloor alone, after both floor dusts, and the floor tool appears only when the
// earlier dirt is gone.
bool CabinCleaning::isComplete() const {
    return itemCount == static_cast<int>(dustbinItems.size()) && tag() == -1;
}

// The tag set here makes isComplete false from now on, so the level can't be completed twice.
// Scale 0 keeps the panel out of sight even if something makes it visible again.
void CabinCleaning::onComplete() {
    sidePanel->setScale(0.0f);
    setTag(1);
}
