// Interval actions: the ActionInterval clock and every action that interpolates over a duration
// (move, jump, scale, rotate, fade, delay). Start values are taken in startWithTarget, i.e. when
// the action actually starts, not when it is built; the By actions keep no start value, they add
// their share of each step to the current one.
#include "engine/actions/Actions.h"

#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Steps of 1/60 s must add up to whole seconds even when the sum lands a hair short.
constexpr double kTimeEpsilon = 1e-6;

} // namespace

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0.0;
    firstStep_ = true;
}

void ActionInterval::step(float dt) {
    firstStep_ = false;
    elapsed_ += std::max(0.0f, dt);
    float t = 1.0f;
    if (duration_ > 0.0f && elapsed_ < duration_ - kTimeEpsilon) {
        t = static_cast<float>(elapsed_ / duration_);
    }
    update(t);
}

bool ActionInterval::isDone() const {
    return !firstStep_ && elapsed_ >= duration_ - kTimeEpsilon;
}

float ActionInterval::overshoot() const {
    return static_cast<float>(std::max(0.0, elapsed_ - duration_));
}

std::unique_ptr<MoveTo> MoveTo::create(float d, Vec2 p) {
    return std::make_unique<MoveTo>(d, p);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->position();
}

void MoveTo::update(float t) {
    target_->setPosition(start_ + (end_ - start_) * t);
}

std::unique_ptr<MoveBy> MoveBy::create(float d, Vec2 v) {
    return std::make_unique<MoveBy>(d, v);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    done_ = 0;
}

void MoveBy::update(float t) {
    target_->setPosition(target_->position() + delta_ * (t - done_));
    done_ = t;
}

std::unique_ptr<JumpTo> JumpTo::create(float d, Vec2 p, float height, int jumps) {
    return std::make_unique<JumpTo>(d, p, height, jumps);
}

void JumpTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->position();
}

void JumpTo::update(float t) {
    const float x = start_.x + (end_.x - start_.x) * t;
    const float along = t * static_cast<float>(jumps_);
    const float f = along - std::floor(along);
    const float y = start_.y + (end_.y - start_.y) * t + height_ * 4.0f * f * (1.0f - f);
    target_->setPosition(x, y);
}

std::unique_ptr<ScaleTo> ScaleTo::create(float d, float s) {
    return std::make_unique<ScaleTo>(d, s, s);
}

std::unique_ptr<ScaleTo> ScaleTo::create(float d, float sx, float sy) {
    return std::make_unique<ScaleTo>(d, sx, sy);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleTo::update(float t) {
    target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

std::unique_ptr<RotateTo> RotateTo::create(float d, float degrees) {
    return std::make_unique<RotateTo>(d, degrees);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->rotation();
    // The short way round: the difference brought into [-180, 180].
    diff_ = std::fmod(end_ - start_, 360.0f);
    if (diff_ > 180.0f) {
        diff_ -= 360.0f;
    } else if (diff_ < -180.0f) {
        diff_ += 360.0f;
    }
}

void RotateTo::update(float t) {
    target_->setRotation(start_ + diff_ * t);
}

std::unique_ptr<RotateBy> RotateBy::create(float d, float degrees) {
    return std::make_unique<RotateBy>(d, degrees);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    done_ = 0;
}

void RotateBy::update(float t) {
    target_->setRotation(target_->rotation() + delta_ * (t - done_));
    done_ = t;
}

std::unique_ptr<FadeTo> FadeTo::create(float d, std::uint8_t opacity) {
    return std::make_unique<FadeTo>(d, opacity);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->opacity();
}

void FadeTo::update(float t) {
    const float v =
        static_cast<float>(start_) + (static_cast<float>(end_) - static_cast<float>(start_)) * t;
    target_->setOpacity(static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255)));
}

std::unique_ptr<DelayTime> DelayTime::create(float d) {
    return std::make_unique<DelayTime>(d);
}

} // namespace engine
