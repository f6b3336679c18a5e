// The level frame (see LevelFrame.h); what differs by level is read from the level table.
#include "levels/common/LevelFrame.h"

#include "app/AppDelegate.h"
#include "app/Globals.h"
#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "bridge/BridgeClass.h"
#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Assert.h"
#include "engine/director/Director.h"
#include "engine/store/Store.h"
#include "levels/LevelTable.h"

namespace {

// Until this delay has passed touchListener is null, so the hold functions test it first and
// waitingForTouch answers no.
constexpr float kInputDelaySeconds = 2.0f;
constexpr const char* kRegisterKey = "setTouchRegister";
constexpr const char* kEnableKey = "EnableTouch";

constexpr const char* kMenuImage = "setting_Menu.png";
constexpr const char* kNextImage = "setting_next.png";
constexpr int kButtonZ = 100;
constexpr float kButtonEdge = 60.0f; // from the top and the sides; the inset pushes outward

constexpr float kPressScale = 0.9f;
constexpr float kPressStepSeconds = 0.2f;
constexpr float kPressFade = 1.0f;

constexpr float kBackWaitSeconds = 2.0f;
constexpr float kBackFade = 0.5f;

constexpr float kNextPulseScale = 1.1f;
constexpr float kMenuPulseScale = 0.9f;
constexpr float kPulseStepSeconds = 0.2f;

// A level class whose factory has no row is a coding error; level 1's frame stands in for it.
const LevelRow& rowFor(SceneFactory self) {
    const LevelRow* row = levelRowOf(self);
    return ENGINE_ASSERT(row != nullptr, "every level has a row in the level table")
               ? *row
               : levelTable().front();
}

// The way out silences the level: a tool's long sound (the 7 s blower, a rub) would otherwise go
// on in level select. The exit's own button sound starts after this.
void stopEffects() {
    // Without an audio engine there is nothing to silence, and the exit goes on.
    if (engine::AudioEngine* audio = engine::Director::instance().audio()) {
        audio->stopAllEffects();
    }
}

} // namespace

// The row is bound here because typeName and init read it. The frame keeps a reference, so the
// table must outlive the level.
LevelFrame::LevelFrame(SceneFactory self) : row_(rowFor(self)) {}

std::string LevelFrame::typeName() const {
    return row_.screen;
}

bool LevelFrame::init() {
    if (!Layer::init()) {
        return false;
    }
    // The inset must be known before the creation hooks run, since levels place their own sprites
    // with it.
    inset = applyTallScreen(this);
    if (row_.setsWhichLevel) {
        whichLevel = row_.number;
    }
    createBeforeBackground();

    const engine::Size win = designSize();
    background =
        createSprite(this, row_.background, {win.width / 2, win.height / 2}, 0, "background");
    // The background exists by now but the two top buttons do not, so a level's createContent must
    // not touch menuButton or nextButton.
    createContent();

    touchLogCount = row_.firstTouchLog;
    scheduleOnce(kRegisterKey, kInputDelaySeconds, [this] { setTouchRegister(); });

    // Made before the buttons at their z-order, so it draws above every thing of the level made
    // until now and under the buttons.
    idleHint_ = IdleHint::attach(
        this, kButtonZ, [this] { return waitingForTouch(); }, [this] { return hintMove(); });

    // The inset moves the buttons outward: with an inset of 20, the menu button stands at x 40 and
    // the next button 40 from the right edge.
    menuButton = createSprite(this, kMenuImage, {kButtonEdge - inset, win.height - kButtonEdge},
                              kButtonZ, "menuButton");
    nextButton =
        createSprite(this, kNextImage, {win.width - kButtonEdge + inset, win.height - kButtonEdge},
                     kButtonZ, "nextButton");
    nextButton->setScale(0.0f);
    return true;
}

void LevelFrame::setTouchRegister() {
    engine::EventDispatcher& dispatcher = engine::Director::instance().eventDispatcher();

    auto touch = engine::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(false);
    touch->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    touch->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    touch->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    // A cancelled touch runs the same path as a lifted finger, so a held tool goes home instead of
    // staying in hand.
    touch->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) {
        onTouchCancelled(t, e);
    };
    // The dispatcher takes the listener over. The raw pointer is kept only to switch it on and
    // off.
    touchListener = static_cast<engine::EventListenerTouchOneByOne*>(
        dispatcher.addEventListenerWithSceneGraphPriority(std::move(touch), this));

    auto keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](int code, engine::Event* e) { onKeyReleased(code, e); };
    keyListener = static_cast<engine::EventListenerKeyboard*>(
        dispatcher.addEventListenerWithSceneGraphPriority(std::move(keys), this));
}

void LevelFrame::DisableTouch() {
    if (touchListener) {
        touchListener->setEnabled(false);
    }
}

void LevelFrame::EnableTouch() {
    if (touchListener) {
        touchListener->setEnabled(true);
    }
}

// The latest call wins, even when it is shorter. A 2.0 s hold followed after 1.0 s by one of 0.5 s
// ends at 1.5 s, because the pending return is dropped first.
void LevelFrame::HoldTouchOFF(float seconds) {
    DisableTouch();
    unschedule(kEnableKey);
    scheduleOnce(kEnableKey, seconds, [this] { EnableTouch(); });
    if (idleHint_) {
        idleHint_->holdCue(touchPoint, seconds);
    }
}

bool LevelFrame::waitingForTouch() const {
    return touchListener && touchListener->isEnabled() && !leaving_ &&
           !engine::Director::instance().isInTransition();
}

// After the celebration the hint points at the button that leads on: next, or menu on the last
// level.
std::optional<HintMove> LevelFrame::hintMove() const {
    if (!complete_) {
        return nextMove();
    }
    const engine::Sprite* onward = nextLevelRow(row_) ? nextButton : menuButton;
    return HintMove::tap(onward->position());
}

void LevelFrame::pressAndLeave(engine::Sprite* button, SceneFactory to) {
    if (leaving_) {
        return;
    }
    // Set before the press animation, so that further taps during its 0.4 s (two steps of 0.2 s)
    // cannot start a second exit.
    leaving_ = true;
    // This must come before TapButton, or the button's own sound would be cut as well.
    stopEffects();
    TapButton();
    if (row_.advertOnExit) {
        BridgeClass::ShowFullScreenAd();
    }
    button->runAction(engine::Sequence::create(
        engine::ScaleTo::create(kPressStepSeconds, kPressScale),
        engine::ScaleTo::create(kPressStepSeconds, 1.0f),
        engine::CallFunc::create([to] { replaceSceneWith(to, kPressFade); })));
}

// Returning true claims the touch, so its moves and its end arrive here too. The level's hook runs
// even when a button was hit.
bool LevelFrame::onTouchBegan(engine::Touch* touch, engine::Event*) {
    touchPoint = touchToLayer(touch, this);
    if (hits(menuButton, touchPoint)) {
        pressAndLeave(menuButton, AppDelegate::menus().levelSelect);
    } else if (hits(nextButton, touchPoint)) {
        // The box is empty while the button has scale 0, that is until the level is complete;
        // the last level never shows it.
        if (const LevelRow* next = nextLevelRow(row_)) {
            pressAndLeave(nextButton, next->scene);
        }
    }
    levelTouchBegan(touch);
    return true;
}

void LevelFrame::onTouchMoved(engine::Touch* touch, engine::Event*) {
    touchPoint = touchToLayer(touch, this);
    levelTouchMoved(touch);
}

void LevelFrame::onTouchEnded(engine::Touch* touch, engine::Event*) {
    touchPoint = touchToLayer(touch, this);
    levelTouchEnded(touch);
    logTouchPosition(touchLogCount, touchPoint);
}

void LevelFrame::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    onTouchEnded(touch, event);
}

void LevelFrame::onKeyReleased(int keyCode, engine::Event*) {
    // The wait put on the background below counts as a running action, so a level that animates
    // its background also blocks the back key meanwhile.
    if (keyCode != engine::kKeyBack || background->numberOfRunningActions() > 0 || leaving_) {
        return;
    }
    leaving_ = true;
    stopEffects();
    if (row_.advertOnExit) {
        BridgeClass::ShowFullScreenAd();
    }
    background->runAction(engine::DelayTime::create(kBackWaitSeconds));
    replaceSceneWith(AppDelegate::menus().levelSelect, kBackFade);
}

// Nothing remembers an earlier success here: each call made while isComplete holds celebrates
// again, so levels call it when a step has just finished.
void LevelFrame::LevelComplete() {
    beforeCompletionTest();
    if (isComplete()) {
        onComplete();
        celebrate();
    }
}

void LevelFrame::celebrate() {
    // From here on hintMove stops asking the level for its next move.
    complete_ = true;
    // Without a store the celebration still runs, but the level is not recorded as done.
    if (engine::Store* store = engine::Director::instance().store()) {
        store->setBool(row_.doneKey, true);
        // Written out at once, so the result does not depend on a later save.
        store->flush();
    }
    const engine::Size win = designSize();
    setParticle(this, {win.width / 2, win.height / 2}, true);
    // The last level has no next one: its way on is the menu.
    if (nextLevelRow(row_) == nullptr) {
        menuButton->runAction(pulseForever(kPulseStepSeconds, kMenuPulseScale));
    } else {
        // The pulse lifts the button from scale 0, which gives it a box that onTouchBegan can hit.
        nextButton->runAction(pulseForever(kPulseStepSeconds, kNextPulseScale));
    }
}
