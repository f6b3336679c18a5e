// Exterior: the exterior wash level (level 6). The frame (LevelFrame) gives it its background, top
// buttons, deferred input, hold, back key and celebration; the level's own content and play go in
// the hooks.
#pragma once

#include "menus/LevelFrame.h"

#include <memory>

namespace engine {
class Scene;
}

class Exterior : public LevelFrame {
public:
    Exterior();
    static std::unique_ptr<engine::Scene> createScene();
    std::string typeName() const override { return "Exterior"; }
};
