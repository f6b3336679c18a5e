// The autoplay's player of the cockpit: not playable yet.
#include "harness/autoplay/LevelPlayer.h"

namespace harness {

std::unique_ptr<LevelPlayer> makeCockpitPlayer() {
    return nullptr;
}

} // namespace harness
