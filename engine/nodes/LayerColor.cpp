// LayerColor: a plain coloured rectangle; lower-left corner at its position, anchor (0, 0).
#include "engine/nodes/LayerColor.h"

namespace engine {

LayerColor::LayerColor(Color4B color, Size size) : color_(color) {
    setIgnoreAnchorForPosition(true);
    setAnchorPoint(Vec2(0.0f, 0.0f));
    setContentSize(size);
}

} // namespace engine
