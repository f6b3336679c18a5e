// The autoplay's player of the cabin and the galley: not playable yet.
#include "harness/autoplay/LevelPlayer.h"

namespace harness {

std::unique_ptr<LevelPlayer> makeCabinPlayer(std::string_view screen) {
    (void)screen;
    return nullptr;
}

} // namespace harness
