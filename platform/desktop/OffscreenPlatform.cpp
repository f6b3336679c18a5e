// OffscreenPlatform: a software SDL_Renderer on an SDL_Surface, the SdlRenderer on top. It does
// not initialise SDL video. Needs SDL2, SDL2_image (IMG_SavePNG) and the director.
#include "platform/desktop/OffscreenPlatform.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "platform/desktop/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

namespace engine {
namespace {
// Draws frames into a memory surface through three layers, each using the one before: the surface,
// SDL's software renderer on it, and the SdlRenderer handed to the director. init builds them in
// that order and shutdown takes them down in reverse. Time comes from the director, and saveFrame
// and pixel read the surface directly.
constexpr const char* kTag = "offscreen";
constexpr Size kDefaultSize{1280, 720};
} // namespace

OffscreenPlatform::OffscreenPlatform() = default;

OffscreenPlatform::~OffscreenPlatform() {
    shutdown();
}

bool OffscreenPlatform::init(Size windowSize) {
    // A repeated init starts from nothing, so the earlier surface and renderers are not leaked.
    shutdown();
    // Written as a negated comparison so that NaN falls back to the default too, as do zero and
    // negative sizes.
    if (!(windowSize.width >= 1) || !(windowSize.height >= 1)) {
        windowSize = kDefaultSize;
    }
    const int w = static_cast<int>(windowSize.width);
    const int h = static_cast<int>(windowSize.height);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl_ = surface_ != nullptr ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (sdl_ == nullptr) {
        log(LogPriority::Error, kTag, "cannot create a %dx%d software renderer (%s)", w, h,
            SDL_GetError());
        // Frees the surface when only the renderer failed.
        shutdown();
        return false;
    }
    // The whole-pixel size, after truncation: 800.7 becomes 800.
    size_ = {static_cast<float>(w), static_cast<float>(h)};
    renderer_ = std::make_unique<SdlRenderer>(sdl_, surface_);
    Director::instance().attach(*this, size_, renderer_.get());
    return true;
}

void OffscreenPlatform::shutdown() {
    // The director was given a raw pointer to the renderer, so it is detached before that is
    // destroyed.
    Director::instance().detach(*this);
    renderer_.reset();
    if (sdl_ != nullptr) {
        SDL_DestroyRenderer(sdl_);
        sdl_ = nullptr;
    }
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
}

double OffscreenPlatform::now() {
    return Director::instance().time();
}

bool OffscreenPlatform::saveFrame(const std::string& pngPath) {
    if (renderer_ == nullptr || renderer_->framesDrawn() == 0) {
        log(LogPriority::Warn, kTag, "no frame drawn yet; %s not written", pngPath.c_str());
        return false;
    }
    if (IMG_SavePNG(surface_, pngPath.c_str()) != 0) {
        log(LogPriority::Warn, kTag, "cannot save %s (%s)", pngPath.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

Color4B OffscreenPlatform::pixel(int x, int y) const {
    if (surface_ == nullptr || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) {
        return {0, 0, 0, 255};
    }
    // Rows are pitch bytes apart, which may exceed 4 * w, so the row is found in bytes before
    // indexing pixels.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) +
                                                      y * surface_->pitch);
    const Uint32 p = row[x];
    // ARGB8888 keeps alpha in the top byte: 0xFF336699 gives red 51, green 102, blue 153, alpha
    // 255.
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
}

} // namespace engine
