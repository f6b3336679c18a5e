// InteriorCleaning: the passenger cabin cleaning level (level 1): the cabin-cleaning play
// (CabinCleaning) on the cabin's layout.
#pragma once

#include "levels/cabin/CabinCleaning.h"

#include <memory>

namespace engine {
class Scene;
}

class InteriorCleaning : public CabinCleaning {
public:
    InteriorCleaning();
    static std::unique_ptr<engine::Scene> createScene();
};
