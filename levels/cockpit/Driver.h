// Driver: the cockpit repair level (level 5). The frame (LevelFrame) gives it its background, top
// buttons, deferred input, hold, back key and celebration; the level's own content and play go in
// the hooks.
#pragma once

#include "menus/LevelFrame.h"

#include <memory>

namespace engine {
class Scene;
}

class Driver : public LevelFrame {
public:
    Driver();
    static std::unique_ptr<engine::Scene> createScene();
    std::string typeName() const override { return "Driver"; }
    // Runs the end-of-level celebration once the level is complete.
    using LevelFrame::LevelComplete;
};
