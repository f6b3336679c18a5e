// LevelFrame: the frame every level scene carries, written once. Background, the menu and next
// buttons along the top edge, touch and key listeners installed 2.0 s after creation, a hold
// that switches the level's touch listener off for a while, the back key, the end-of-level
// celebration and the touch-position log. What differs by level (number, background, first log
// index, adverts, next level, level 6's menu pulse) is one table row in LevelFrame.cpp.
// Each level derives from this frame and fills in the creation and touch hooks; its own members
// stand in its own class, after the frame's touchListener .. background (the two buttons are
// created last, after the level's content).
#pragma once

#include "app/ScreenSupport.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"

struct LevelRow;

class LevelFrame : public engine::Layer {
public:
    // The creation step: tall-screen adjustment, whichLevel, background, the level's content,
    // deferred listeners, top buttons.
    bool init() override;

    void setTouchRegister();
    // touchListener only; keys keep working.
    void DisableTouch();
    void EnableTouch();
    // Touches off now, back on after `seconds`; a later call replaces a pending return.
    void HoldTouchOFF(float seconds);

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    virtual void onKeyReleased(int keyCode, engine::Event* event);

    // Test support: makes the default completion condition hold.
    void setCompleteForTest(bool complete) { completeForTest_ = complete; }

protected:
    explicit LevelFrame(int levelNumber);

    // Creation hooks: before the background is made, and the level's content after it.
    virtual void createBeforeBackground() {}
    virtual void createContent() {}
    // The level's own touch handling, run after the frame's steps with touchPoint set.
    virtual void levelTouchBegan(engine::Touch* touch) { (void)touch; }
    virtual void levelTouchMoved(engine::Touch* touch) { (void)touch; }
    virtual void levelTouchEnded(engine::Touch* touch) { (void)touch; }
    // The level's completion condition; a level's own condition should keep honouring
    // completeForTest().
    virtual bool isComplete() const { return completeForTest_; }
    bool completeForTest() const { return completeForTest_; }

    // Runs the celebration when isComplete() holds (levels 1, 2, 4, 5 make this public).
    void LevelComplete();
    // The end-of-level celebration: phase sparkles, then the next button (level 6: the menu
    // button) pulses for ever.
    void celebrate();

    int levelNumber() const;

    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::EventListenerKeyboard* keyListener = nullptr;
    engine::Vec2 touchPoint;
    float inset = 0.0f;
    int touchLogCount = 0;
    engine::Sprite* background = nullptr;
    engine::Sprite* menuButton = nullptr;
    engine::Sprite* nextButton = nullptr;

private:
    void pressAndLeave(engine::Sprite* button, SceneFactory to);

    const LevelRow& row_;
    bool completeForTest_ = false;
};
