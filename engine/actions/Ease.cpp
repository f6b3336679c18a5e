// The eases: an interval action run on a curve of its progress (see ActionEase in Actions.h). Each
// curve is exact at both ends, so the wrapped action lands precisely on its end state.
#include "engine/actions/Actions.h"

#include "engine/base/Log.h"

#include <cmath>
#include <numbers>

namespace engine {

// Wraps an interval action so that it runs on a reshaped progress while its own clock is never
// stepped. The ease takes its duration from the wrapped action, before ownership moves into
// inner_, and its own inherited step() supplies the progress. update() bends that value through
// the subclass's ease() and hands it to the wrapped action, so start and stop must be forwarded
// too. With a null action the duration is 0 and each forward is skipped.
ActionEase::ActionEase(std::unique_ptr<ActionInterval> inner, const char* name)
    : ActionInterval(inner ? inner->duration() : 0.0f), inner_(std::move(inner)) {
    if (!inner_) {
        log(LogPriority::Warn, "Actions", "%s: null action, eases nothing", name);
    }
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (inner_) {
        inner_->startWithTarget(target);
    }
}

void ActionEase::update(float t) {
    if (inner_) {
        inner_->update(t <= 0.0f || t >= 1.0f ? t : ease(t));
    }
}

void ActionEase::stop() {
    Action::stop();
    if (inner_) {
        inner_->stop();
    }
}

std::unique_ptr<EaseElasticOut> EaseElasticOut::create(std::unique_ptr<ActionInterval> inner,
                                                       float period) {
    return std::make_unique<EaseElasticOut>(std::move(inner), period);
}

EaseElasticOut::EaseElasticOut(std::unique_ptr<ActionInterval> inner, float period)
    : ActionEase(std::move(inner), "EaseElasticOut"), period_(period) {
    // Written as a negation so that NaN also gets the default; curve() divides by the period.
    if (!(period_ > 0.0f)) {
        period_ = 0.3f;
    }
}

float EaseElasticOut::curve(float t, float period) {
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    const double td = t;
    const double p = period;
    // Swings past 1 before settling: with period 0.3, t = 0.15 gives about 1.35, so the wrapped
    // action must accept progress above 1. At t = 1 the formula alone would leave about 1.0005,
    // hence the early return.
    return static_cast<float>(
        std::pow(2.0, -10.0 * td) * std::sin((td - p / 4.0) * 2.0 * std::numbers::pi / p) + 1.0);
}

std::unique_ptr<EaseSineInOut> EaseSineInOut::create(std::unique_ptr<ActionInterval> inner) {
    return std::make_unique<EaseSineInOut>(std::move(inner));
}

float EaseSineInOut::curve(float t) {
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    return static_cast<float>((1.0 - std::cos(std::numbers::pi * static_cast<double>(t))) / 2.0);
}

std::unique_ptr<EaseIn> EaseIn::create(std::unique_ptr<ActionInterval> inner, float rate) {
    return std::make_unique<EaseIn>(std::move(inner), rate);
}

// A rate of 1 or less, or NaN, becomes 2, so t = 0.5 then gives 0.25.
EaseIn::EaseIn(std::unique_ptr<ActionInterval> inner, float rate)
    : ActionEase(std::move(inner), "EaseIn"), rate_(rate > 1.0f ? rate : 2.0f) {}

float EaseIn::curve(float t, float rate) {
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    return std::pow(t, rate);
}

} // namespace engine
