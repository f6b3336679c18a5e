// GateDialog: the grown-ups' gate as a dialog of the game's window (SDL's message box): the sum
// as its text, one button for each of the three answers and one that closes it (Escape closes it
// too). It blocks until answered, as a modal dialog does. Needs SDL2 video and a window.
#pragma once

#include "engine/platform/OutsideLinks.h"

struct SDL_Window;

namespace engine {

// The index of the answer picked, or -1 when the dialog was closed or could not show.
int askInGateDialog(SDL_Window* window, const GateQuestion& question);

} // namespace engine
