// The autoplay's player of the meal: not playable yet.
#include "harness/autoplay/LevelPlayer.h"

namespace harness {

std::unique_ptr<LevelPlayer> makeMealPlayer() {
    return nullptr;
}

} // namespace harness
