// SdlLifecycle: what SDL's window and application events say of the game's place: in the
// background (window minimised, focus lost, or the system says so) or in the foreground again
// (restored, focus gained). Translation only: engine::Lifecycle tells the application, once per
// change however many events announce it.
#pragma once

#include <optional>

union SDL_Event;

namespace engine {

// True: the game goes to the background; false: it comes back; nothing: the event says neither.
std::optional<bool> sdlBackground(const SDL_Event& event);

} // namespace engine
