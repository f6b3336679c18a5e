// LevelFrame: the frame every level scene carries, written once. Background, the menu and next
// buttons along the top edge, touch and key listeners installed 2.0 s after creation, a hold
// that switches the level's touch listener off for a while, the back key, the end-of-level
// celebration and the touch-position log. What differs by level (screen name, number, background,
// first log index, adverts, next level, the last level's menu pulse) is the level's row of the
// level table (levels/LevelTable.h), found by the level's own scene factory. The way back, level
// select, sits above the levels: the frame asks the application object for it (AppDelegate::menus).
// Each level derives from this frame and fills in the creation and touch hooks; its own members
// stand in its own class, after the frame's touchListener .. background (the two buttons are
// created last, after the level's content). A level leaves once per visit: after the menu button,
// the next button or the back key has started the way out, further exits do nothing. The way out
// stops every sound effect the level still plays; the menu and next buttons then play their own.
#pragma once

#include "app/IdleHint.h"
#include "app/ScreenSupport.h"
#include "engine/input/EventListener.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Sprite.h"

#include <optional>

struct LevelRow;

class LevelFrame : public engine::Layer {
public:
    // The creation step: tall-screen adjustment, whichLevel, background, the level's content,
    // deferred listeners, top buttons.
    bool init() override;
    // The level's screen name, as its row gives it.
    std::string typeName() const override;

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

protected:
    // `self` is the level's own scene factory, its key into the level table.
    explicit LevelFrame(SceneFactory self);

    // Creation hooks: before the background is made, and the level's content after it.
    virtual void createBeforeBackground() {}
    virtual void createContent() {}
    // The level's own touch handling, run after the frame's steps with touchPoint set.
    virtual void levelTouchBegan(engine::Touch* touch) { (void)touch; }
    virtual void levelTouchMoved(engine::Touch* touch) { (void)touch; }
    virtual void levelTouchEnded(engine::Touch* touch) { (void)touch; }
    // The completion test and the steps around it: LevelComplete runs beforeCompletionTest, then,
    // only when isComplete holds, onComplete and the celebration. Levels that finish inside their
    // own handling call celebrate themselves.
    virtual void beforeCompletionTest() {}
    virtual bool isComplete() const { return false; }
    virtual void onComplete() {}
    // The level's next move as the idle hint shows it to a child who waits (see IdleHint.h), read
    // from the level's state: what is ready to take and where it goes; nothing when no move is
    // ready. Once the level is complete the frame shows its own (the button that leads on).
    virtual std::optional<HintMove> nextMove() const { return std::nullopt; }

    // Levels 1, 2, 4 and 5 make this public.
    void LevelComplete();
    // The end-of-level celebration: phase sparkles, then the next button (the last level: the menu
    // button) pulses for ever. The level counts as done from then on (its key in the store, read
    // by level select).
    void celebrate();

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
    // Whether the level takes touches now: listening, no hold, not leaving, no fade.
    bool waitingForTouch() const;
    std::optional<HintMove> hintMove() const;

    const LevelRow& row_;
    bool leaving_ = false;  // an exit of this visit has started
    bool complete_ = false; // the celebration has run
    // Above the level's things, below the top buttons.
    IdleHint* idleHint_ = nullptr;
};
