// MainScreen: the first screen. Animated title, play (to level select), more games and rate (to
// the host), the sound switch, a plane flying in and a smiling sun, which both wiggle and sound
// when tapped; the back key ends the app. Input starts 2.0 s after creation; a child who waits is
// shown the play button (the idle hint). Needs the director's audio; the host calls go through
// BridgeClass.
#pragma once

#include "menus/MenuLayer.h"

#include <memory>

namespace engine {
class Scene;
}

class MainScreen : public MenuLayer {
public:
    static std::unique_ptr<engine::Scene> createScene();
    std::string typeName() const override { return "MainScreen"; }
    bool init() override;
    void onKeyReleased(int keyCode, engine::Event* event) override;

protected:
    void serveTap() override;
    std::optional<HintMove> nextMove() const override;

private:
    void createTitle();
    void createPlayButton();
    void createMoreGamesButton();
    void createRateButton();
    void createPlane();
    void createSmoke();
    void createSoundButton();
    void createSun();
    void toggleSound();
    void tapTitle();
    // A tapped plane or sun: a wiggle and its sound, then a short lock against the next tap.
    void wiggle(engine::Sprite* sprite, const char* sound);
    // Level select through a fade, once its pictures are there.
    void leaveForLevelSelect();

    // touchPoint, inset, touchLogCount, background: MenuLayer
    engine::Sprite* title = nullptr;
    engine::Sprite* playButton = nullptr;
    engine::Sprite* moreGamesButton = nullptr;
    engine::Sprite* rateButton = nullptr;
    engine::Sprite* soundButton = nullptr;
    engine::Sprite* plane = nullptr;
    engine::Sprite* smoke = nullptr;
    // After the game's own members: the sun, cut out of the background so that it can wiggle.
    engine::Sprite* sun = nullptr;
};
