// Rubbing dirt away: every move of a tool over it lowers its opacity by a step, never below 0; it
// counts as clean once the opacity falls below the dirt's threshold.
#pragma once

#include "engine/nodes/Node.h"

#include <algorithm>
#include <cstdint>

// Lowers the opacity by `step` and returns whether it is now below `cleanBelow`.
inline bool rubAway(engine::Node* dirt, int step, int cleanBelow) {
    const int lowered = std::max(0, static_cast<int>(dirt->opacity()) - step);
    dirt->setOpacity(static_cast<std::uint8_t>(lowered));
    return lowered < cleanBelow;
}
