// Scene: the root the director runs; sized and placed like a layer.
#include "engine/nodes/Scene.h"

#include "engine/director/Director.h"

namespace engine {

Scene::Scene() {
    setIgnoreAnchorForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::instance().designSize());
}

} // namespace engine
