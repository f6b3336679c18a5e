// CabinCleaning: the play of the two cabin-cleaning levels, the passenger cabin
// (InteriorCleaning) and the galley (Kitchen), written once and driven by the level's layout
// table (CabinLayout.h). Ten loose items go into the dustbin; then four tools come from the side
// panel one at a time, for the wall, yellow, white and floor dirt; the last floor dust ends the
// level. Hint arrows flash over the loose items still lying about and light up over the dirt of
// the tool in hand. The frame (LevelFrame) gives the background, top buttons, deferred input,
// hold, back key, celebration and touch log.
#pragma once

#include "levels/cabin/CabinLayout.h"
#include "levels/common/LevelFrame.h"

#include <array>
#include <vector>

namespace engine {
class ParticleSystem;
}

class CabinCleaning : public LevelFrame {
public:
    // Builds the loose items, all dirt, the hint arrows and the soap bubbles.
    void CreateDustbinItem();
    // Builds the side panel, the dustbin, the four tools, the floor tool's two pictures and its
    // working area.
    void CreatePanelItem();
    // Flashes the hint arrows of the loose items still lying about (every 3.0 s).
    void ShowIndication1();
    // Lights the hint arrows of the dirt that belongs to currentTool.
    void ShowIndication();
    // Runs the end-of-level celebration once the level is complete, and once only.
    using LevelFrame::LevelComplete;

protected:
    CabinCleaning(SceneFactory self, const CabinLayout& layout);

    void createContent() override;
    void levelTouchBegan(engine::Touch* touch) override;
    void levelTouchMoved(engine::Touch* touch) override;
    void levelTouchEnded(engine::Touch* touch) override;
    void beforeCompletionTest() override;
    bool isComplete() const override;
    void onComplete() override;
    // A loose item carried into the bin, or the tool shown carried to its dirt.
    std::optional<HintMove> nextMove() const override;

    std::vector<engine::Sprite*> dustbinItems;
    std::vector<engine::Sprite*> panelItems; // 0 the dustbin, 1..4 the tools
    std::vector<engine::Sprite*> wallDusts;
    std::vector<engine::Sprite*> wallDustHints;
    std::array<engine::Sprite*, 3> whiteDusts{}; // numbered 1 and 2
    std::vector<engine::Sprite*> dustbinItemHints;
    std::array<engine::Sprite*, 3> yellowDustHints{};
    std::array<engine::Sprite*, 3> floorDustHints{};
    std::array<engine::Sprite*, 3> whiteDustHints{};
    engine::Sprite* useItem5_1 = nullptr;
    engine::Sprite* useItem5 = nullptr;
    bool isHolding = false;
    int selectedItem = -1;
    int itemCount = 0;
    int whiteDustCount = 0;
    int wallDustCount = 0;
    int yellowDustCount = 0;
    int currentTool = -1;
    std::array<engine::Vec2, 50> dustbinItemHomes{};
    std::array<engine::Vec2, 30> panelItemHomes{};
    std::array<engine::Sprite*, 3> yellowDusts{};
    std::array<engine::Sprite*, 3> floorDusts{};
    engine::Sprite* floorHitBox = nullptr;
    engine::ParticleSystem* soapBubbles = nullptr;
    int floorDustCount = 0;
    engine::Sprite* sidePanel = nullptr;

private:
    void carryItem();
    void useTool();
    void rubFloor();
    void rubWall();
    void rubYellow();
    void tapWhite();
    // Runs when white dust n has finished shrinking.
    void whiteDustDone(int n);
    void scheduleItemHints();
    void rubSoundGate();

    const CabinLayout& layout_;
    // Endless turns stacked on each loose item's hint arrow since the hints were last cleared.
    std::vector<int> stackedTurns_;
    // The tool in hand has worked on its dirt since it was picked (else letting it go is a miss).
    bool toolWorked_ = false;
};
