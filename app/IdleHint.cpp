// The idle hint (see IdleHint.h): the clock of nobody touching, the gesture, the hold cue.
#include "app/IdleHint.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/nodes/Sprite.h"

#include <vector>

namespace {

using engine::Vec2;

constexpr const char* kHandImage = "hint_hand.png";
constexpr const char* kShadowImage = "hint_hand_shadow.png";
// The hand's fingertip pad (see hint_hand.svg).
constexpr Vec2 kFingertip{0.3f, 0.92f};

// The gesture: the hand glides in from a little below and to the right of where it presses,
// presses (the thing shows faintly under it), drags it or presses again, lets go, waits, fades.
constexpr Vec2 kComeFrom{40, -40};
constexpr float kComeSeconds = 0.35f;
constexpr float kPressSeconds = 0.15f;
constexpr float kPressScale = 0.85f;
constexpr float kDragSeconds = 1.2f;
constexpr float kRubSeconds = 0.18f;
constexpr float kRubReach = 36.0f;
constexpr int kRubs = 2;
constexpr float kStaySeconds = 0.35f;
constexpr float kFadeSeconds = 0.4f;
constexpr float kPutAwaySeconds = 0.12f;
constexpr std::uint8_t kThingOpacity = 190;

// The hold cue: the shadow fades in, breathes, and fades out as the hold ends.
constexpr float kCueAtLeast = 1.0f;
constexpr float kCueFadeSeconds = 0.25f;
constexpr float kCueBreathSeconds = 0.4f;
constexpr float kCueSmall = 0.9f;
constexpr std::uint8_t kCueOpacity = 130;

engine::EventDispatcher& dispatcher() {
    return engine::Director::instance().eventDispatcher();
}

// Sprites start fully transparent, so they can stay in the tree unseen until show or holdCue fades
// them in.
engine::Sprite* addSprite(engine::Node* parent, const char* image, int z) {
    engine::Sprite* s = parent->addChild(engine::Sprite::create(image), z);
    s->setOpacity(0);
    return s;
}

std::unique_ptr<engine::FiniteTimeAction> glide(float seconds, Vec2 to) {
    return engine::EaseSineInOut::create(engine::MoveTo::create(seconds, to));
}

// To and fro about where it is: right, left past the start, back.
std::unique_ptr<engine::FiniteTimeAction> rubs() {
    // Each round moves +36, -72, +36 and so ends where it began, after 0.72 s; two rounds take
    // 1.44 s. The middle stroke has double the time for double the way, which keeps the speed
    // even. The hand and the thing each get their own copy of these steps and stay together.
    std::vector<engine::ActionPtr> steps;
    for (int i = 0; i < kRubs; ++i) {
        steps.push_back(engine::MoveBy::create(kRubSeconds, {kRubReach, 0}));
        steps.push_back(engine::MoveBy::create(2 * kRubSeconds, {-2 * kRubReach, 0}));
        steps.push_back(engine::MoveBy::create(kRubSeconds, {kRubReach, 0}));
    }
    return engine::Sequence::create(std::move(steps));
}

} // namespace

HintMove HintMove::tap(Vec2 at) {
    HintMove move;
    move.press = at;
    move.release = at;
    return move;
}

HintMove HintMove::carry(Vec2 from, Vec2 to, std::string picture, Vec2 lift, bool rub) {
    HintMove move;
    move.press = from;
    // With `to` at (500, 300) and a lift of (0, 60) the finger lets go at (500, 240); show adds
    // the lift again, so the thing itself ends at (500, 300).
    move.release = to - lift;
    move.picture = std::move(picture);
    move.lift = lift;
    move.rub = rub;
    return move;
}

IdleHint* IdleHint::attach(engine::Node* screen, int z, Waiting waiting, NextMove nextMove) {
    return screen->addChild(std::make_unique<IdleHint>(std::move(waiting), std::move(nextMove)), z);
}

// The touch count is read at creation, so touches made before this screen existed do not look like
// a new one on the first tick. `waiting` must hold a function, as tick calls it unchecked;
// `nextMove` may be empty.
IdleHint::IdleHint(Waiting waiting, NextMove nextMove)
    : waiting_(std::move(waiting)), nextMove_(std::move(nextMove)), dueAt_(kIdleSeconds),
      touchesSeen_(dispatcher().touchesBegun()) {
    setName("idleHint");
    thing_ = addSprite(this, kHandImage, 0); // its picture is the thing's, set when shown
    hand_ = addSprite(this, kHandImage, 1);
    // With the anchor on the fingertip, setPosition places the tip itself, and the press shrinks
    // the hand around that point.
    hand_->setAnchorPoint(kFingertip);
    shadow_ = addSprite(this, kShadowImage, 2);
    shadow_->setAnchorPoint(kFingertip);
}

void IdleHint::onEnter() {
    Node::onEnter();
    // The callback holds a bare `this`, so onExit has to unschedule it before the node leaves the
    // scene.
    engine::Director::instance().scheduler().scheduleUpdate(this, [this](float dt) { tick(dt); });
}

void IdleHint::onExit() {
    engine::Director::instance().scheduler().unscheduleUpdate(this);
    Node::onExit();
}

bool IdleHint::showing() const {
    // Both tests are needed: out_ stays true after a gesture has run to its end, and during
    // putAway's short fade the hand still has an action running although out_ is already false.
    return out_ && hand_->numberOfRunningActions() > 0;
}

bool IdleHint::cueShowing() const {
    // Opacity alone would miss a cue that has just begun, as holdCue starts it at 0.
    return shadow_->opacity() > 0 || shadow_->numberOfRunningActions() > 0;
}

Vec2 IdleHint::centreIn(const engine::Node& screen, const engine::Node& node) {
    const engine::Rect box = node.boundingBox();
    const Vec2 centre{box.midX(), box.midY()};
    const engine::Node* parent = node.parent();
    if (!parent || parent == &screen) {
        return centre;
    }
    // A bounding box is in the space of the node's parent, so the way to the screen starts from
    // the parent, not from the node.
    return screen.convertToNodeSpace(parent->convertToWorldSpace(centre));
}

void IdleHint::tick(float dt) {
    const std::uint64_t touches = dispatcher().touchesBegun();
    // Comparing counts also catches a tap that began and ended between two frames, when no finger
    // is down any more.
    const bool touched = touches != touchesSeen_;
    touchesSeen_ = touches;
    if (touched || dispatcher().fingersDown() > 0 || !waiting_()) {
        idle_ = 0.0;
        dueAt_ = kIdleSeconds;
        // putAway clears out_, so a finger that stays down does not restart the fade on every
        // frame.
        if (showing()) {
            putAway();
        }
        return;
    }
    idle_ += dt;
    // The small margin absorbs rounding in the summed frame times, which could otherwise delay the
    // hand by a frame.
    if (idle_ + 1e-6 < dueAt_) {
        return;
    }
    // Nothing to show yet (a thing still on its way): asked again next frame.
    if (std::optional<HintMove> move = nextMove_ ? nextMove_() : std::nullopt) {
        // idle_ runs on through the gesture, so the hand is due at 5 s, 13 s, 21 s. The longest
        // gesture, a carry with rubbing, takes 4.04 s and is over before the next one.
        dueAt_ = idle_ + kAgainSeconds;
        show(*move);
    }
}

void IdleHint::show(const HintMove& move) {
    out_ = true;
    shown_ = move;
    hand_->stopAllActions();
    thing_->stopAllActions();
    hand_->setPosition(move.press + kComeFrom);
    hand_->setScale(1.0f);
    hand_->setOpacity(0);

    std::vector<engine::ActionPtr> hand;
    hand.push_back(engine::Spawn::create(engine::FadeIn::create(kComeSeconds),
                                         glide(kComeSeconds, move.press)));
    hand.push_back(engine::ScaleTo::create(kPressSeconds, kPressScale));
    // An exact comparison tells a tap from a carry; a carry whose two points coincide is shown as
    // a tap, without its picture.
    const bool tap = move.release == move.press;
    if (tap) {
        hand.push_back(engine::ScaleTo::create(kPressSeconds, 1.0f));
        hand.push_back(engine::ScaleTo::create(kPressSeconds, kPressScale));
    } else {
        hand.push_back(glide(kDragSeconds, move.release));
        if (move.rub) {
            hand.push_back(rubs());
        }
    }
    hand.push_back(engine::ScaleTo::create(kPressSeconds, 1.0f));
    hand.push_back(engine::DelayTime::create(kStaySeconds));
    hand.push_back(engine::FadeOut::create(kFadeSeconds));
    hand_->runAction(engine::Sequence::create(std::move(hand)));

    thing_->setOpacity(0);
    if (tap || move.picture.empty()) {
        return;
    }
    // The thing shows under the hand from the press, rides along, and fades with the hand.
    thing_->setTexture(move.picture);
    thing_->setPosition(move.press);
    thing_->setScale(move.pictureScale);
    std::vector<engine::ActionPtr> thing;
    thing.push_back(engine::DelayTime::create(kComeSeconds));
    thing.push_back(engine::FadeTo::create(kPressSeconds, kThingOpacity));
    thing.push_back(glide(kDragSeconds, move.release + move.lift));
    if (move.rub) {
        thing.push_back(rubs());
    }
    // This wait covers the hand's release (0.15 s) and stay (0.35 s), so both fades start
    // together, 2.2 s in without rubbing. A change to the hand's steps has to be matched here.
    thing.push_back(engine::DelayTime::create(kPressSeconds + kStaySeconds));
    thing.push_back(engine::FadeOut::create(kFadeSeconds));
    thing_->runAction(engine::Sequence::create(std::move(thing)));
}

// The shadow is left out, so a hold cue runs on when the gesture is put away. shown_ also keeps
// the last move.
void IdleHint::putAway() {
    out_ = false;
    for (engine::Sprite* s : {hand_, thing_}) {
        s->stopAllActions();
        if (s->opacity() > 0) {
            s->runAction(engine::FadeOut::create(kPutAwaySeconds));
        }
    }
}

void IdleHint::holdCue(Vec2 at, float seconds) {
    if (seconds <= kCueAtLeast) {
        return;
    }
    shadow_->stopAllActions();
    shadow_->setPosition(at);
    shadow_->setScale(1.0f);
    shadow_->setOpacity(0);
    shadow_->runAction(
        engine::Sequence::create(engine::FadeTo::create(kCueFadeSeconds, kCueOpacity),
                                 engine::DelayTime::create(seconds - 2 * kCueFadeSeconds),
                                 engine::FadeOut::create(kCueFadeSeconds)));
    // Runs beside the fades, as one changes scale and the other opacity. The count is rounded down
    // so that the breathing ends within the cue: 2 s / 0.8 s = 2.5 gives 2 breaths, 1.6 s.
    shadow_->runAction(engine::Repeat::create(
        engine::Sequence::create(engine::ScaleTo::create(kCueBreathSeconds, kCueSmall),
                                 engine::ScaleTo::create(kCueBreathSeconds, 1.0f)),
        static_cast<int>(seconds / (2 * kCueBreathSeconds))));
}
