// MainScreen: the first screen. Animated title, play (to level select), more games and rate (to
// the host), the sound switch, a plane flying in; the back key ends the app. Input starts 2.0 s
// after creation. Needs the director's audio; the host calls go through BridgeClass.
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

private:
    void createTitle();
    void createPlayButton();
    void createMoreGamesButton();
    void createRateButton();
    void createPlane();
    void createSmoke();
    void createSoundButton();
    void toggleSound();
    void tapTitle();

    // touchPoint, inset, touchLogCount, background: MenuLayer
    engine::Sprite* title = nullptr;
    engine::Sprite* playButton = nullptr;
    engine::Sprite* moreGamesButton = nullptr;
    engine::Sprite* rateButton = nullptr;
    engine::Sprite* soundButton = nullptr;
    engine::Sprite* plane = nullptr;
    engine::Sprite* smoke = nullptr;
};
