// PictureAtlas: decode once, bleed colour into transparent pixels and upload into the renderer's
// page textures where PicturePages places each picture. Needs SDL2 and SDL2_image (PNG) and the
// log (tag "render").
#include "platform/desktop/PictureAtlas.h"

#include "engine/base/Log.h"

#include <SDL_image.h>

#include <cstdint>
#include <cstring>

namespace engine {
namespace {

// Turns encoded picture bytes into regions of page textures. Both lookup methods first ask for a
// held answer, then decode and hand the surface to add(), which converts it, prepares its pixels,
// asks place() for a spot and uploads. The overridden texture methods maintain textures_, indexed
// by page number, and add() counts on its slot being filled once place() succeeds. The soft dot is
// drawn in code but joins the same path at add().
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;

// The pitch is in bytes and can exceed four times the width, so the step is made on a byte pointer
// before the cast. y is not checked.
Uint32* row(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

// Gives fully transparent pixels the average colour of their visible neighbours (alpha stays 0),
// so that a filtered sample across the outline blends towards the picture's own colour.
void bleedColour(SDL_Surface* s) {
    const int w = s->w;
    const int h = s->h;
    // A packed copy, w pixels a row without the surface's pitch: neighbours are read from here
    // while results go to the surface.
    std::vector<Uint32> src(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        std::memcpy(&src[static_cast<size_t>(y) * static_cast<size_t>(w)], row(s, y),
                    static_cast<size_t>(w) * 4);
    }
    auto at = [&](int x, int y) {
        return src[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    };
    for (int y = 0; y < h; ++y) {
        Uint32* out = row(s, y);
        for (int x = 0; x < w; ++x) {
            if ((at(x, y) >> 24) != 0) {
                continue;
            }
            unsigned r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        continue;
                    }
                    const Uint32 p = at(nx, ny);
                    // Filled pixels keep alpha 0 and are skipped here, so colour reaches exactly
                    // one pixel beyond the visible outline.
                    if ((p >> 24) == 0) {
                        continue;
                    }
                    r += (p >> 16) & 0xff;
                    g += (p >> 8) & 0xff;
                    b += p & 0xff;
                    ++n;
                }
            }
            // With no visible neighbour the pixel keeps its colour, and the division by zero is
            // avoided. Two neighbours with red 255 and 100 give 355 / 2 = 177. Leaving out the top
            // byte is what keeps alpha at 0.
            if (n > 0) {
                out[x] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
            }
        }
    }
}

// Stops at the first alpha below 255, so even 254 counts as transparent. The answer decides both
// whether add() bleeds the picture and whether it is remembered as opaque.
bool hasNoTransparentPixel(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const Uint32* p = row(s, y);
        for (int x = 0; x < s->w; ++x) {
            if ((p[x] >> 24) != 0xff) {
                return false;
            }
        }
    }
    return true;
}

// Repeats the picture's outermost pixels one pixel outwards, so that filtering at the quad's
// edge samples the picture and not its neighbour on the page.
void extrude(SDL_Surface* page, const SDL_Rect& r) {
    // Sides come first because the row copies below include the two new columns, which fills the
    // corners too. The page needs one free pixel all round r: for {1, 1, 4, 4} columns 0 and 5 are
    // written, then rows 0 and 5, six pixels each.
    for (int y = r.y; y < r.y + r.h; ++y) {
        Uint32* p = row(page, y);
        p[r.x - 1] = p[r.x];
        p[r.x + r.w] = p[r.x + r.w - 1];
    }
    const size_t bytes = static_cast<size_t>(r.w + 2) * 4;
    std::memcpy(row(page, r.y - 1) + r.x - 1, row(page, r.y) + r.x - 1, bytes);
    std::memcpy(row(page, r.y + r.h) + r.x - 1, row(page, r.y + r.h - 1) + r.x - 1, bytes);
}

SDL_Surface* decodePng(const std::string& bytes) {
    // SDL reads the bytes in place, so they must live until decoding ends. The 1 passed below
    // makes the loader close rw, on failure as well.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return rw != nullptr ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
}

SDL_Rect sdlRect(const PixelRect& r) {
    return {r.x, r.y, r.w, r.h};
}

} // namespace

PictureAtlas::PictureAtlas(SDL_Renderer* sdl) : sdl_(sdl) {
    SDL_RendererInfo info{};
    if (sdl != nullptr && SDL_GetRendererInfo(sdl, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
}

PictureAtlas::~PictureAtlas() {
    // Called here and not left to the base destructor: by then virtual calls would no longer reach
    // this class's freeTexture().
    dropAllPages();
}

SDL_Texture* PictureAtlas::pageTexture(int page) const {
    if (page < 0 || page >= static_cast<int>(textures_.size())) {
        return nullptr;
    }
    return textures_[static_cast<size_t>(page)];
}

bool PictureAtlas::makeTexture(int page, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t == nullptr) {
        log(LogPriority::Error, "render", "cannot create a %dx%d texture (%s)", w, h,
            SDL_GetError());
        return false;
    }
    // Linear on the GPU. SDL's software triangles sample the nearest texel whatever the mode,
    // and its linear stretch of upright quads makes whole offscreen runs twice as slow, for
    // pictures that would then differ from the turned ones.
    SDL_SetTextureScaleMode(t, software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Grows the table up to this page, with nullptr in any gap. A failed creation returns earlier
    // and leaves the table as it was.
    if (textures_.size() <= static_cast<size_t>(page)) {
        textures_.resize(static_cast<size_t>(page) + 1, nullptr);
    }
    textures_[static_cast<size_t>(page)] = t;
    return true;
}

void PictureAtlas::freeTexture(int page) {
    SDL_DestroyTexture(textures_[static_cast<size_t>(page)]);
    // The slot stays, so other pages keep their numbers, and pageTexture() gives nullptr for it
    // instead of a dangling pointer.
    textures_[static_cast<size_t>(page)] = nullptr;
}

void PictureAtlas::fillWhite(int page, const PixelRect& r) {
    const std::vector<Uint32> white(static_cast<size_t>(r.w) * static_cast<size_t>(r.h),
                                    0xffffffffu);
    const SDL_Rect patch = sdlRect(r);
    SDL_UpdateTexture(textures_[static_cast<size_t>(page)], &patch, white.data(), r.w * 4);
}

const PagedPicture* PictureAtlas::picture(const std::string& path) {
    // Tests whether an answer is held, not what it is: a held nullptr is returned without reading
    // or decoding again.
    if (const auto known = lookUp(path)) {
        return *known;
    }
    std::string bytes;
    if (!readPicture(path, bytes)) {
        return refuse(path);
    }
    SDL_Surface* decoded = decodePng(bytes);
    if (decoded == nullptr) {
        log(LogPriority::Warn, "render", "cannot decode picture %s (%s); drawing a magenta box",
            path.c_str(), IMG_GetError());
        return refuse(path);
    }
    return add(path, decoded);
}

const PagedPicture* PictureAtlas::pictureFromMemory(const std::string& key,
                                                    const std::string& bytes) {
    if (const auto known = lookUp(key)) {
        return *known;
    }
    if (!decodable(bytes, key)) {
        return refuse(key);
    }
    SDL_Surface* decoded = decodePng(bytes);
    if (decoded == nullptr) {
        log(LogPriority::Warn, "render", "cannot decode embedded picture of %s (%s)", key.c_str(),
            IMG_GetError());
        return refuse(key);
    }
    return add(key, decoded);
}

const PagedPicture* PictureAtlas::add(const std::string& key, SDL_Surface* decoded) {
    // The pixel code here assumes 32 bits with alpha in the top byte, so every picture is
    // converted. The decoded surface is freed at once, whether or not that worked.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(decoded, kFormat, 0);
    SDL_FreeSurface(decoded);
    if (s == nullptr || s->w <= 0 || s->h <= 0) {
        log(LogPriority::Warn, "render", "cannot convert picture %s (%s)", key.c_str(),
            SDL_GetError());
        SDL_FreeSurface(s);
        return refuse(key);
    }
    const bool opaque = hasNoTransparentPixel(s);
    if (!opaque) {
        bleedColour(s);
    }
    const std::optional<Placement> at = place(key, s->w, s->h);
    if (!at) {
        SDL_FreeSurface(s);
        return refuse(key);
    }
    // Read only after place(), since makeTexture() can resize textures_ or fill this slot.
    SDL_Texture* texture = textures_[static_cast<size_t>(at->page)];
    // A picture with a page to itself has no neighbour to keep out, so it needs no frame; the null
    // rectangle writes the whole texture.
    if (!at->shared) {
        SDL_UpdateTexture(texture, nullptr, s->pixels, s->pitch);
        SDL_FreeSurface(s);
        return remember(key, *at, opaque);
    }
    // The picture with its edge repeated one pixel outwards, uploaded in one piece.
    SDL_Surface* framed = SDL_CreateRGBSurfaceWithFormat(0, s->w + 2, s->h + 2, 32, kFormat);
    if (framed == nullptr) {
        SDL_FreeSurface(s);
        return refuse(key);
    }
    SDL_Rect inner{1, 1, s->w, s->h};
    // Copies colour and alpha unchanged. Blending would mix translucent pixels with the empty
    // frame and lose the colour bled into those with alpha 0.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(s, nullptr, framed, &inner);
    // SDL_BlitSurface writes the clipped rectangle back into its argument, so it is set again
    // before extrude() relies on it.
    inner = {1, 1, s->w, s->h};
    extrude(framed, inner);
    // The placed rectangle excludes the frame: a 10x10 picture at (20, 30) uploads 12x12 pixels at
    // (19, 29). Its placement must leave that pixel free on each side.
    const SDL_Rect upload{at->rect.x - 1, at->rect.y - 1, at->rect.w + 2, at->rect.h + 2};
    SDL_UpdateTexture(texture, &upload, framed->pixels, framed->pitch);
    SDL_FreeSurface(framed);
    SDL_FreeSurface(s);
    return remember(key, *at, opaque);
}

const PagedPicture* PictureAtlas::addSoftDot(const std::string& key) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSoftDotSize, kSoftDotSize, 32, kFormat);
    if (s == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < kSoftDotSize; ++y) {
        Uint32* p = row(s, y);
        for (int x = 0; x < kSoftDotSize; ++x) {
            // White everywhere, with only alpha shaping the dot, so its faint rim does not darken
            // when filtered.
            p[x] = (Uint32{softDotAlpha(x, y)} << 24) | 0x00ffffffu;
        }
    }
    // add() takes ownership of the surface and frees it on success and failure alike.
    return add(key, s);
}

} // namespace engine
