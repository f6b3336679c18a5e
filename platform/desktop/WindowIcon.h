// The window's icon: the game's own icon picture (icons/planecare-64.png among the assets, made
// from assets/icon/planecare.svg at several sizes). Needs SDL video and SDL2_image.
#pragma once

struct SDL_Window;

namespace engine {

// Gives `window` the game's icon; false (and one log line) when the picture cannot be read.
bool setWindowIcon(SDL_Window* window);

} // namespace engine
