// Which player plays which level screen (see LevelPlayer.h).
#include "harness/autoplay/LevelPlayer.h"

namespace harness {

std::unique_ptr<LevelPlayer> makePlayer(std::string_view screen) {
    if (screen == "InteriorCleaning" || screen == "Kitchen") {
        return makeCabinPlayer();
    }
    if (screen == "HiddenEx") {
        return makeHiddenPlayer();
    }
    if (screen == "Eating") {
        return makeMealPlayer();
    }
    if (screen == "Driver") {
        return makeCockpitPlayer();
    }
    if (screen == "Exterior") {
        return makeExteriorPlayer();
    }
    return nullptr;
}

} // namespace harness
