// Exterior: the outside wash, the game's last level. Six tools come one at a time from a side
// panel on the right: foam over the 134 spots on the plane, the shower that rinses them into
// drops, the blower that dries the drops, the spray on the two injuries, the fan spray that opens
// the fan repair popup (crack, spare wing, turning fan), and the towel that wipes the last dirt
// away. The frame (LevelFrame) gives it its background, top buttons, deferred input, hold, back
// key and touch log; the level celebrates inside its towel handling, after which the menu button
// pulses, the washed plane takes off across the screen, and nothing can be picked any more.
#pragma once

#include "levels/common/LevelFrame.h"

#include <array>
#include <memory>
#include <vector>

namespace engine {
class Scene;
class Layer;
class LayerColor;
class ParticleSystem;
} // namespace engine

class Exterior : public LevelFrame {
public:
    Exterior();
    static std::unique_ptr<engine::Scene> createScene();

    void createAll();
    void CreateFan();
    // Shows only the tool at currentStep.
    void setPanel();
    bool checkWhichTool(int n) const { return whichTool == n; }
    void reSetWhichTool() { whichTool = -1; }
    // Puts back whatever the touch had in hand: the tool flies home, the spray, the water and
    // the sound stop, the hint markers leave; a popup item goes back to its box.
    void toolTouchEnd();

protected:
    void createBeforeBackground() override;
    void createContent() override;
    void levelTouchBegan(engine::Touch* touch) override;
    void levelTouchMoved(engine::Touch* touch) override;
    void levelTouchEnded(engine::Touch* touch) override;
    // The tool the panel offers carried to its work, or in the fan popup the spray to the crack
    // and the spare wing to its place.
    std::optional<HintMove> nextMove() const override;

private:
    bool popupOpen() const;
    void pickTool();
    void pickPopupItem();
    void followFinger();
    void foam();
    void shower();
    void blow();
    void spray();
    void fanSpray();
    void wipe();
    void dragSpray();
    void dragSpareWing();
    void closeFanPopup();
    void endLevel();
    // The finale: the washed plane rolls and takes off across the screen.
    void takeOff();
    void stopToolSound();
    // The next job's tool: currentStep moves on and the panel shows only that tool.
    void offerTool(int step);
    // The end of the foam, shower and blower jobs: sparkles at the centre, the tool goes home and
    // touches rest a moment. Each job keeps its own order of this, the praise and offerTool.
    void jobDone();

    // touchListener, keyListener, touchPoint, inset, touchLogCount, background: LevelFrame
    engine::Sprite* plane = nullptr;
    engine::Sprite* sidePanel = nullptr;
    std::vector<engine::Sprite*> panelTools;
    std::vector<engine::Sprite*> useTools;
    std::array<engine::Vec2, 100> toolHomes{};
    std::array<engine::Vec2, 200> spotHomes{};
    int currentStep = 0;
    std::vector<engine::Sprite*> spots;
    engine::Sprite* soundTimer = nullptr;
    std::array<engine::Sprite*, 3> injuries{}; // entries 1 and 2
    int whichTool = -1;
    engine::ParticleSystem* waterEmitter = nullptr;
    engine::ParticleSystem* iceSprayEmitter = nullptr;
    engine::Sprite* dust1 = nullptr;
    engine::Sprite* dust2 = nullptr;
    std::array<engine::Sprite*, 3> hints{}; // entries 1 and 2
    engine::Layer* fanPopup = nullptr;
    engine::LayerColor* fanPopupShade = nullptr;
    engine::Sprite* fanPopupFrame = nullptr;
    engine::Sprite* fan = nullptr;
    engine::Sprite* fanWing = nullptr;
    engine::Sprite* fanWind = nullptr;
    engine::Sprite* fanCrack = nullptr;
    engine::Sprite* smallPopup = nullptr;
    std::array<engine::Sprite*, 3> popupItems{}; // entries 1 and 2
    int draggedItem = 0;
    int spotCount = 0;
    // The tool in hand has done some of its job since it was picked (else letting it go is a
    // miss).
    bool toolWorked_ = false;
    // menuButton, nextButton: LevelFrame
};
