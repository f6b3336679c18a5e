// LevelScreen: level select. Pages through the six level pictures one at a time, starts the one
// shown (asking the host for a rewarded video the first time a locked level starts), and opens on
// the last level behind a loading curtain when coming back from one. Owns the level numbering and
// the video locks VideoLock_1..3 in the store; marks each level played to its end (its done key in
// the store, levels/LevelTable.h) with a star on its picture. A child who waits is shown the tap
// on the picture (the idle hint).
#pragma once

#include "menus/MenuLayer.h"

#include <memory>
#include <vector>

namespace engine {
class Scene;
}

class LevelScreen : public MenuLayer {
public:
    static std::unique_ptr<engine::Scene> createScene();
    std::string typeName() const override { return "LevelScreen"; }
    bool init() override;
    void onKeyReleased(int keyCode, engine::Event* event) override;

    // Shows the thumbnail at currentIndex and sets the page buttons for it.
    void NextPreviousMethod();
    // Starts level whichLevel (unlocking it first when it is locked).
    void LevelRedirect();

protected:
    void serveTap() override;
    std::optional<HintMove> nextMove() const override;

private:
    void createThumbnails();
    void createButtons();
    void runLoadingCurtain();
    // The loading curtain turns, input off, until the levels' pack is there; then LevelRedirect.
    void awaitAssets();
    void setPageButtons();

    // touchPoint, inset, touchLogCount, background: MenuLayer
    engine::Sprite* pageNextButton = nullptr;
    engine::Sprite* pagePreviousButton = nullptr;
    engine::Sprite* homeButton = nullptr;
    std::vector<engine::Sprite*> thumbnails;
    std::vector<engine::Sprite*> locks;
    int currentIndex = 0;
    engine::Sprite* loadingCurtain = nullptr;
    // After the game's own members: one star per thumbnail, its child, shown once the level is
    // done.
    std::vector<engine::Sprite*> doneMarks;
};
