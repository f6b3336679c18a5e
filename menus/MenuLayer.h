// MenuLayer: what the main menu and level select share. The first four members of both screens,
// their deferred listener set-up, the whole-app input hold and the touch handlers that only track
// and log the touch point. Each screen adds its own sprites and serves its own taps and keys.
// Levels do not use this: their frame holds only its own touch listener (LevelFrame).
#pragma once

#include "app/IdleHint.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"

#include <functional>
#include <optional>

class MenuLayer : public engine::Layer {
public:
    // Installs the touch and key listeners with this layer's scene-graph priority.
    void setTouchRegister();
    // All input of the app off now, back on after `seconds` (replacing a pending return).
    void HoldTouchOFF(float seconds);
    // All app input off until the screen is left (the next fade turns it on again): what
    // HoldTouchOFF would turn on later stays off.
    void KeepTouchOFF();
    // The event dispatcher as a whole: every touch and key of the app.
    void DisableTouch();
    void EnableTouch();

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    virtual void onKeyReleased(int keyCode, engine::Event* event) = 0;

    // A button's endless wobble: rotate to +a in d1 s, to -b in d2 s, then (when settleSeconds is
    // above 0) back to 0 in settleSeconds; d1, d2 uniform in [minSeconds, maxSeconds], a, b in
    // [1, 5) degrees, drawn once now.
    struct Wobble {
        float minSeconds;
        float maxSeconds;
        float settleSeconds;
    };
    static void runWobble(engine::Node* button, const Wobble& wobble);

protected:
    // The screen's taps, with touchPoint already set; every touch is claimed.
    virtual void serveTap() = 0;
    // Schedules setTouchRegister after the 2.0 s every screen waits before taking input.
    void registerInputLater();
    // The idle hint over the screen's things (see IdleHint.h), showing nextMove.
    void startIdleHint();
    // What a child who waits should do here; nothing: no hint.
    virtual std::optional<HintMove> nextMove() const = 0;
    // Runs `then` once the pack of assets `pack` is there (at once when it is): in the browser a
    // child may get to a screen's way on before its pictures and sounds, and all app input stays
    // off meanwhile (KeepTouchOFF).
    void awaitPack(const char* pack, std::function<void()> then);

    engine::Vec2 touchPoint;
    float inset = 0.0f;
    int touchLogCount = 0;
    engine::Sprite* background = nullptr;

private:
    bool registered_ = false; // setTouchRegister has run
};
