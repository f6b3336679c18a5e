// Kitchen: the galley cleaning level (level 2). The frame (LevelFrame) gives it its background, top
// buttons, deferred input, hold, back key and celebration; the level's own content and play go in
// the hooks.
#pragma once

#include "menus/LevelFrame.h"

#include <memory>

namespace engine {
class Scene;
}

class Kitchen : public LevelFrame {
public:
    Kitchen();
    static std::unique_ptr<engine::Scene> createScene();
    std::string typeName() const override { return "Kitchen"; }
    // Runs the end-of-level celebration once the level is complete.
    using LevelFrame::LevelComplete;
};
