// Hint arrows: the arrow ("Indication1.png") a level puts on what to do next. An arrow either
// waits parked in the level, turning, until the level moves it onto its target, or stands as a
// child at the centre of its target, unseen (opacity 0) until the level lights it.
#pragma once

#include "engine/actions/Action.h"

#include <memory>
#include <string>

namespace engine {
class Node;
class Sprite;
} // namespace engine

// An endless turn, one full turn every `seconds`.
std::unique_ptr<engine::Action> turnForever(float seconds);

// A parked arrow named `name` in `level` at z-order `z`, turning once every `turnSeconds`.
engine::Sprite* createParkedHint(engine::Node* level, int z, const std::string& name,
                                 float turnSeconds);

// An unseen arrow named `name` at the centre of `target`, its child at z-order `z`; with
// `turnSeconds` above 0 it turns from the start, once every `turnSeconds`.
engine::Sprite* createHintOn(engine::Sprite* target, int z, const std::string& name,
                             float turnSeconds = 0.0f);
