// A level's popup: an empty full-screen layer over the level, closed (scale 0) until the level
// grows it in, with a black shade at opacity 150 as its first child, shifted left by the inset so
// that it covers the squeezed screen as well. The level then adds the popup's own pictures.
#pragma once

#include "engine/math/Rect.h"

#include <string>

namespace engine {
class Layer;
class LayerColor;
class Node;
} // namespace engine

struct Popup {
    engine::Layer* layer = nullptr;
    engine::LayerColor* shade = nullptr;
};

// The popup named `name` (its shade `name` + "Shade") added to `level` at z-order `z`, with a
// shade of `shadeSize`.
Popup createPopup(engine::Node* level, const std::string& name, int z, engine::Size shadeSize,
                  float inset);
