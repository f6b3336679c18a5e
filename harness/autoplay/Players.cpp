// The players by the names the level table gives them (see LevelPlayer.h).
#include "harness/autoplay/LevelPlayer.h"

#include <iterator>

namespace harness {
namespace {

struct PlayerRow {
    std::string_view name;
    std::unique_ptr<LevelPlayer> (*make)();
};

constexpr PlayerRow kPlayers[] = {
    {"cabin", makeCabinPlayer},     {"hidden", makeHiddenPlayer},     {"meal", makeMealPlayer},
    {"cockpit", makeCockpitPlayer}, {"exterior", makeExteriorPlayer},
};

} // namespace

std::unique_ptr<LevelPlayer> makePlayer(std::string_view player) {
    for (const PlayerRow& row : kPlayers) {
        if (row.name == player) {
            return row.make();
        }
    }
    return nullptr;
}

} // namespace harness
