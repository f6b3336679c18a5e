// The autoplay's player of the outside wash: not playable yet.
#include "harness/autoplay/LevelPlayer.h"

namespace harness {

std::unique_ptr<LevelPlayer> makeExteriorPlayer() {
    return nullptr;
}

} // namespace harness
