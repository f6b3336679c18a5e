// The sound gate: a tool's rubbing or spraying sound restarts at most once per its length. The
// gate is a wait action on a timer sprite; the gate is open while the sprite runs no action.
#pragma once

#include "app/Helpers.h"
#include "engine/actions/Actions.h"
#include "engine/nodes/Node.h"

inline bool gateOpen(const engine::Node* timer) {
    return timer->numberOfRunningActions() == 0;
}

inline void closeGate(engine::Node* timer, float seconds) {
    timer->runAction(engine::DelayTime::create(seconds));
}

// If the gate is open: closes it for `seconds` and starts `sound` as the remembered effect
// (playSFX). Returns whether the sound was started.
inline bool soundGate(engine::Node* timer, const char* sound, float seconds) {
    if (!gateOpen(timer)) {
        return false;
    }
    closeGate(timer, seconds);
    playSFX(sound);
    return true;
}
