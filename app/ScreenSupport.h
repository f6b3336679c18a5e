// What every screen does the same way: the tall-screen adjustment made at creation, turning a
// touch into the layer's own coordinates, the hit test, the touch-position log line, and building a
// scene around a new screen layer. Screens keep their own numbers; this file only holds the shared
// steps.
#pragma once

#include "engine/math/Rect.h"
#include "engine/nodes/Scene.h"

#include <memory>

namespace engine {
class Node;
class Touch;
} // namespace engine

inline constexpr float kTallScreenInset = 130.0f;
inline constexpr float kTallScreenSqueeze = 0.8f;

// Tag of the game's own debug lines (the bridge uses its own).
inline constexpr const char* kGameLogTag = "game";

// W x H of the design area: 1024 x 768 in landscape, 768 x 1024 in portrait.
engine::Size designSize();
bool isLandscape();

// With isIphone5 set: squeezes `layer` to 0.8 along the long design axis and returns the
// horizontal inset 130; otherwise leaves the layer alone and returns 0.
float applyTallScreen(engine::Node* layer);

// The touch's drawing location converted into `layer`'s own space.
engine::Vec2 touchToLayer(const engine::Touch* touch, const engine::Node* layer);

// The hit test of every touch: whether `point`, in the space of `node`'s parent, lies in its box.
bool hits(const engine::Node* node, engine::Vec2 point);
// Whether the boxes of `a` and `b`, two nodes of one parent, overlap (a tool on its dirt).
bool meets(const engine::Node* a, const engine::Node* b);

// Logs "pos[n]=Vec2(x,y);" with the running counter, then counts it.
void logTouchPosition(int& touchLogCount, engine::Vec2 point);

using SceneFactory = std::unique_ptr<engine::Scene> (*)();

// A new scene holding one new layer of type L, or nullptr when the layer's creation step fails.
template <class L> std::unique_ptr<engine::Scene> makeScene() {
    auto scene = engine::Scene::create();
    auto layer = std::make_unique<L>();
    if (!layer->init()) {
        return nullptr;
    }
    scene->addChild(std::move(layer));
    return scene;
}

// Replaces the running scene with factory()'s scene through a fade of `fadeSeconds`; a factory
// that builds nothing (or none) leaves the running scene in place (one log line).
void replaceSceneWith(SceneFactory factory, float fadeSeconds);
