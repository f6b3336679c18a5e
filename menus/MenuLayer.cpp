// The menus' shared input handling (see MenuLayer.h).
#include "menus/MenuLayer.h"

#include "app/Helpers.h"
#include "app/ScreenSupport.h"
#include "engine/actions/Actions.h"
#include "engine/base/Assets.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"

namespace {

constexpr float kInputDelaySeconds = 2.0f;
constexpr const char* kRegisterKey = "setTouchRegister";
constexpr const char* kEnableKey = "EnableTouch";
constexpr const char* kAwaitPackKey = "AwaitPack";
// So a waiting screen goes on at most about 0.1 s after its pack has arrived.
constexpr float kAwaitPackSeconds = 0.1f; // how often a screen that waits for a pack looks
constexpr float kWobbleMinDegrees = 1.0f;
constexpr float kWobbleMaxDegrees = 5.0f;
// Above every thing of either menu (the loading curtain is at 15).
constexpr int kIdleHintZ = 50;

} // namespace

void MenuLayer::registerInputLater() {
    scheduleOnce(kRegisterKey, kInputDelaySeconds, [this] { setTouchRegister(); });
}

void MenuLayer::startIdleHint() {
    IdleHint::attach(
        this, kIdleHintZ,
        [this] {
            // No hint while a tap could not be served: before the listeners are in, during an
            // input hold, or while a fade runs.
            engine::Director& director = engine::Director::instance();
            return registered_ && director.eventDispatcher().isEnabled() &&
                   !director.isInTransition();
        },
        [this] { return nextMove(); });
}

// To be run once per screen: a second call would add a second pair of listeners, and each tap
// would be served twice.
void MenuLayer::setTouchRegister() {
    registered_ = true;
    engine::EventDispatcher& dispatcher = engine::Director::instance().eventDispatcher();

    auto touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    touch->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    touch->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    touch->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) {
        onTouchCancelled(t, e);
    };
    dispatcher.addEventListenerWithSceneGraphPriority(std::move(touch), this);

    auto keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](int code, engine::Event* e) { onKeyReleased(code, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(std::move(keys), this);
}

void MenuLayer::HoldTouchOFF(float seconds) {
    DisableTouch();
    // The newest hold wins, even when it is shorter: 2.0 s asked at 0 s and 0.5 s asked at 1 s
    // bring input back at 1.5 s.
    unschedule(kEnableKey);
    scheduleOnce(kEnableKey, seconds, [this] { EnableTouch(); });
}

void MenuLayer::KeepTouchOFF() {
    DisableTouch();
    unschedule(kEnableKey);
}

// When it has to wait, `then` runs with input still off, so it must lead to something that turns
// input on again. The name is kept as a pointer and not copied, so it must outlive the wait; a
// constant does.
void MenuLayer::awaitPack(const char* pack, std::function<void()> then) {
    if (!engine::Assets::arriving(pack)) {
        then();
        return;
    }
    KeepTouchOFF();
    schedule(kAwaitPackKey, kAwaitPackSeconds, [this, pack, then = std::move(then)] {
        if (!engine::Assets::arriving(pack)) {
            // Stopped before `then` runs, so that it runs only once even if the screen stays on
            // for a while.
            unschedule(kAwaitPackKey);
            then();
        }
    });
}

void MenuLayer::DisableTouch() {
    engine::Director::instance().eventDispatcher().setEnabled(false);
}

void MenuLayer::EnableTouch() {
    engine::Director::instance().eventDispatcher().setEnabled(true);
}

// Taps are served when the finger goes down, not when it lifts. Returning true claims the touch,
// which is what brings the later move and end calls here.
bool MenuLayer::onTouchBegan(engine::Touch* touch, engine::Event*) {
    touchPoint = touchToLayer(touch, this);
    serveTap();
    return true;
}

void MenuLayer::onTouchMoved(engine::Touch* touch, engine::Event*) {
    touchPoint = touchToLayer(touch, this);
}

void MenuLayer::onTouchEnded(engine::Touch* touch, engine::Event*) {
    touchPoint = touchToLayer(touch, this);
    logTouchPosition(touchLogCount, touchPoint);
}

void MenuLayer::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    onTouchEnded(touch, event);
}

// Both angles are positive and the second is negated, so the button always swings to both sides.
// Separate draws keep buttons with the same Wobble out of step. With d1 0.5, d2 0.8 and 1.0 to
// settle, a round takes 2.3 s.
void MenuLayer::runWobble(engine::Node* button, const Wobble& wobble) {
    const float d1 = randomClosed(wobble.minSeconds, wobble.maxSeconds);
    const float d2 = randomClosed(wobble.minSeconds, wobble.maxSeconds);
    const float a = engine::randomRange(kWobbleMinDegrees, kWobbleMaxDegrees);
    const float b = engine::randomRange(kWobbleMinDegrees, kWobbleMaxDegrees);
    std::vector<engine::ActionPtr> steps;
    steps.push_back(engine::RotateTo::create(d1, a));
    steps.push_back(engine::RotateTo::create(d2, -b));
    // At 0 the step is left out, since a turn in no time would make the button snap upright.
    if (wobble.settleSeconds > 0.0f) {
        steps.push_back(engine::RotateTo::create(wobble.settleSeconds, 0.0f));
    }
    button->runAction(engine::RepeatForever::create(engine::Sequence::create(std::move(steps))));
}
