// The autoplay stub (see Autoplay.h).
#include "harness/Autoplay.h"

#include "engine/base/Log.h"

namespace harness {

bool startAutoplay() {
    engine::log(engine::LogPriority::Info, "autoplay", "no level content yet");
    return false;
}

} // namespace harness
