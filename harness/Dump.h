// Dump: the game's state as one JSON object, the format the harness documents (time, scene,
// transition, input, globals, store, audio, host, log, logDropped, tree). Reads the director, the
// game-wide variables, the store, the audio recorder, the bridge's call list and the log history;
// changes nothing.
#pragma once

#include <string>

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace harness {

class JsonWriter;

// The screen's own layer: the scene's first child that is a layer, or nullptr.
engine::Node* screenLayer(const engine::Scene* scene);
// The running screen's class name ("" when no scene or no layer).
std::string screenName();

// One node and its subtree, written into `json` as the next value.
void writeNode(JsonWriter& json, const engine::Node& node);
// The whole dump, without a trailing newline.
std::string dumpState();

} // namespace harness
