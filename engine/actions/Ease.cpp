// EaseElasticOut: runs an interval action on the elastic ease-out curve. The curve is exact at
// both ends (t' = t at 0 and 1) so the wrapped action lands precisely on its end state.
#include "engine/actions/Actions.h"

#include "engine/base/Log.h"

#include <cmath>
#include <numbers>

namespace engine {

std::unique_ptr<EaseElasticOut> EaseElasticOut::create(std::unique_ptr<ActionInterval> inner,
                                                       float period) {
    return std::make_unique<EaseElasticOut>(std::move(inner), period);
}

EaseElasticOut::EaseElasticOut(std::unique_ptr<ActionInterval> inner, float period)
    : ActionInterval(inner ? inner->duration() : 0.0f), inner_(std::move(inner)), period_(period) {
    if (!inner_) {
        log(LogPriority::Warn, "Actions", "EaseElasticOut: null action, eases nothing");
    }
    if (!(period_ > 0.0f)) {
        period_ = 0.3f;
    }
}

void EaseElasticOut::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (inner_) {
        inner_->startWithTarget(target);
    }
}

void EaseElasticOut::update(float t) {
    if (inner_) {
        inner_->update(curve(t, period_));
    }
}

void EaseElasticOut::stop() {
    Action::stop();
    if (inner_) {
        inner_->stop();
    }
}

float EaseElasticOut::curve(float t, float period) {
    if (t <= 0.0f || t >= 1.0f) {
        return t;
    }
    const double td = t;
    const double p = period;
    return static_cast<float>(
        std::pow(2.0, -10.0 * td) * std::sin((td - p / 4.0) * 2.0 * std::numbers::pi / p) + 1.0);
}

} // namespace engine
