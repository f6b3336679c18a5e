// The window's icon (see WindowIcon.h).
#include "platform/desktop/WindowIcon.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_image.h>

namespace engine {
namespace {

// Window managers scale it for the title bar and the task switcher; 64 px reads well in both.
constexpr const char* kIconPicture = "icons/planecare-64.png";

} // namespace

bool setWindowIcon(SDL_Window* window) {
    const std::string path = Assets::fullPath(kIconPicture);
    // Only a picture file within the size limits is opened (Assets says why not, once).
    if (!Assets::pictureSize(path)) {
        return false;
    }
    SDL_Surface* icon = IMG_Load(path.c_str());
    if (icon == nullptr) {
        log(LogPriority::Warn, "desktop", "no window icon: cannot read %s (%s)", path.c_str(),
            IMG_GetError());
        return false;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return true;
}

} // namespace engine
