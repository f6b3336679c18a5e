// Autoplay: the game playing itself, for soak runs and demos. There is no level content to play
// yet, so for now it only says so; the run then goes on as a run without a script.
#pragma once

namespace harness {

// Logs what the autoplay does; false while it has nothing to play.
bool startAutoplay();

} // namespace harness
