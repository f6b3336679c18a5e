// LayerColor: a plain coloured rectangle of a given size, anchor (0, 0), position = lower-left.
#pragma once

#include "engine/base/Color.h"
#include "engine/nodes/Node.h"

namespace engine {

class LayerColor : public Node {
public:
    LayerColor(Color4B color, Size size);
    static std::unique_ptr<LayerColor> create(Color4B color, Size size) {
        return std::make_unique<LayerColor>(color, size);
    }
    std::string typeName() const override { return "LayerColor"; }
    Color4B color() const { return color_; }
    void setColor(Color4B c) { color_ = c; }

private:
    Color4B color_;
};

} // namespace engine
