// Layer: a full-screen node (content size = the design size, position = lower-left corner,
// scale and rotation about its centre). Screens derive from it and override init().
#pragma once

#include "engine/nodes/Node.h"

namespace engine {

class Layer : public Node {
public:
    Layer();
    std::string typeName() const override { return "Layer"; }
    // The screen's creation step; the base only sizes the layer to the design size.
    virtual bool init();
};

} // namespace engine
