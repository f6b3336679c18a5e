// LibraryLines: the libraries SDL loads for sound and windows write lines of their own to
// standard error, beside the game's one line for the same fault: ALSA a dozen "ALSA lib ..."
// lines when there is no sound card (the game says "no sound device; playing silently"),
// libwayland "error: XDG_RUNTIME_DIR is invalid or not set" when SDL tries Wayland and finds
// none (the game says there is no display). quietLibraryLines() gives each of them a handler that
// drops those lines; what they report reaches the game's own line through SDL's error text. Each
// library is loaded only when it is there, as SDL would load it; a missing one is skipped. Call it
// before SDL starts sound or video; calling it again does nothing. Needs dlopen.
#pragma once

namespace engine {

void quietLibraryLines();

} // namespace engine
