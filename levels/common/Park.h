// Parking: a node the level keeps but does not show stands far outside the screen, where no touch
// can reach it and the drawing leaves it out.
#pragma once

#include "engine/math/Vec2.h"
#include "engine/nodes/Node.h"

inline constexpr engine::Vec2 kParked{100000.0f, 100000.0f};

inline void park(engine::Node* node) {
    node->setPosition(kParked);
}

inline bool isParked(const engine::Node* node) {
    return node->position() == kParked;
}
