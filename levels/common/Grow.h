// Growing in and shrinking away: a scale to a target through an elastic ease-out, the way tools,
// popups and buttons of the levels appear and leave.
#pragma once

#include "engine/actions/Actions.h"
#include "engine/nodes/Node.h"

#include <memory>

// A scale to `to` over `seconds`, eased elastic-out with `period`.
inline std::unique_ptr<engine::EaseElasticOut> elasticScale(float seconds, float to, float period) {
    return engine::EaseElasticOut::create(engine::ScaleTo::create(seconds, to), period);
}

inline void growIn(engine::Node* node, float seconds, float period, float to = 1.0f) {
    node->runAction(elasticScale(seconds, to, period));
}

inline void shrinkAway(engine::Node* node, float seconds, float period) {
    node->runAction(elasticScale(seconds, 0.0f, period));
}
