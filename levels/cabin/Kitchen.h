// Kitchen: the galley cleaning level (level 2): the cabin-cleaning play (CabinCleaning) on the
// galley's layout.
#pragma once

#include "levels/cabin/CabinCleaning.h"

#include <memory>

namespace engine {
class Scene;
}

class Kitchen : public CabinCleaning {
public:
    Kitchen();
    static std::unique_ptr<engine::Scene> createScene();
};
