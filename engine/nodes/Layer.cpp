// Layer: a full-screen node; lower-left corner at its position, scale and rotation about its
// centre. Takes the director's design size when built.
#include "engine/nodes/Layer.h"

#include "engine/director/Director.h"

namespace engine {

Layer::Layer() {
    setIgnoreAnchorForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::instance().designSize());
}

bool Layer::init() {
    setContentSize(Director::instance().designSize());
    return true;
}

} // namespace engine
