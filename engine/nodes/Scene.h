// Scene: the root of a tree the director runs. Content size = the design size.
#pragma once

#include "engine/nodes/Node.h"

namespace engine {

class Scene : public Node {
public:
    Scene();
    static std::unique_ptr<Scene> create() { return std::make_unique<Scene>(); }
    std::string typeName() const override { return "Scene"; }
};

} // namespace engine
