// Driver: the cockpit repair level (level 5). Six steps: the dashboard screws out with the first
// screwdriver, the dust wiped with the cloth, the slot screws out with the second screwdriver (in
// any order), then a device chosen for the slot in a popup, three cut wires joined in a second
// popup, and the slot screwed shut with the screws a plate brings. The frame (LevelFrame) gives
// the background, top buttons, deferred input, hold, back key and celebration.
//
// Most state lives in the sprites' opacity: a tool at 255 can be picked, at 150 it is used up; a
// dashboard screw at 255 is in place, at 254 it is falling out; a slot screw at 255 is in place,
// 254 falling out, 0 an empty hole, 253 screwed in again; the dust goes from 255 down to 0 (clean);
// a whole wire is 0 until joined, then 255. A popup is open while its layer's x scale is above 0,
// also while it grows or shrinks. Nodes are named after the members that hold them.
#pragma once

#include "levels/common/LevelFrame.h"

#include <array>
#include <memory>
#include <vector>

namespace engine {
class LayerColor;
class ParticleSystem;
class Scene;
} // namespace engine

class Driver : public LevelFrame {
public:
    Driver();
    static std::unique_ptr<engine::Scene> createScene();
    // Runs the end-of-level celebration once the sixth step is done.
    using LevelFrame::LevelComplete;

    // The screws, the hints, the tool tip and the dust.
    void CreateAll();
    // The three tools on their tiles, sliding in from the left.
    void CreatePanel();
    // The device-choice popup, closed.
    void CreatePopUp();
    // The wire popup with its halves, whole wires, ends and tails, and the parked plate with its
    // screws.
    void CreateWirePopUp();

protected:
    void createContent() override;
    void levelTouchBegan(engine::Touch* touch) override;
    void levelTouchMoved(engine::Touch* touch) override;
    void levelTouchEnded(engine::Touch* touch) override;
    bool isComplete() const override;
    // A device to tap, a wire end to its other end, a plate screw to a hole, or a ready tool to
    // its work, whichever the cockpit offers now.
    std::optional<HintMove> nextMove() const override;

private:
    // Touch began.
    void chooseDevice();
    void pickWireEnd();
    void pickTool();
    void pickPlateScrew();
    // Touch moved with a tool held.
    void workWithTool();
    void unscrewDashboard();
    void wipeDust();
    void unscrewSlot();
    // Touch moved with no tool held.
    void dragWireEnd(int wire, bool left);
    void joinWire(int wire);
    void dragPlateScrew();
    // Touch ended.
    void letGoOfTool();
    void letGoOfWireEnd(int wire, bool left);
    void letGoOfPlateScrew();

    // Shared steps.
    void hideHints();
    void showHintsOn(const std::vector<engine::Sprite*>& screws, std::uint8_t opacity);
    void stopBrushSound();
    void finishStep();
    // How many of `screws` have this opacity. Each group of six counts its own screws, so that
    // switching between the two screwdrivers halfway never finishes the wrong step.
    int countAt(const std::vector<engine::Sprite*>& screws, std::uint8_t opacity) const;

    engine::Sprite* dust = nullptr;
    std::vector<engine::Sprite*> dashScrews;
    std::vector<engine::Sprite*> slotScrews;
    unsigned int brushSoundId = 0;
    std::vector<engine::Sprite*> toolBacks;
    std::vector<engine::Sprite*> toolIcons;
    std::vector<engine::Sprite*> hints;
    int screwCount = 0;
    int WhichToolTouch = -1;
    engine::Sprite* toolTip = nullptr;
    engine::Layer* itemPopup = nullptr;
    engine::LayerColor* itemPopupShade = nullptr;
    engine::Sprite* itemPopupFrame = nullptr;
    std::array<engine::Sprite*, 6> useItems{}; // 1 to 5
    engine::Sprite* slotItem = nullptr;
    int stepCount = 0;
    engine::Layer* wirePopup = nullptr;
    engine::LayerColor* wirePopupShade = nullptr;
    engine::Sprite* wirePopupFrame = nullptr;
    std::array<engine::Sprite*, 4> leftWires{};  // 1 to 3
    std::array<engine::Sprite*, 4> rightWires{}; // 1 to 3
    std::array<engine::Sprite*, 4> fullWires{};  // 1 to 3
    std::array<engine::Sprite*, 4> leftEnds{};   // 1 to 3
    std::array<engine::Sprite*, 4> rightEnds{};  // 1 to 3
    std::array<engine::Vec2, 30> toolHomes{};    // 0 to 2
    std::array<engine::Vec2, 30> leftEndHomes{}; // 1 to 3
    std::array<engine::Vec2, 30> rightEndHomes{};
    int heldLeftWire = 0;
    int heldRightWire = 0;
    std::array<engine::ParticleSystem*, 4> wireTails{}; // 1 to 3
    engine::Sprite* plate = nullptr;
    std::array<engine::Sprite*, 6> plateScrews{};
    engine::Vec2 plateHome;
    std::array<engine::Vec2, 10> plateScrewHomes{}; // 0 to 5
    int heldPlateScrew = -1;
    // The cloth in hand has wiped since it was picked (else letting it go is a miss).
    bool clothWiped_ = false;
};
