// The autoplay's player of the hidden objects: not playable yet.
#include "harness/autoplay/LevelPlayer.h"

namespace harness {

std::unique_ptr<LevelPlayer> makeHiddenPlayer() {
    return nullptr;
}

} // namespace harness
