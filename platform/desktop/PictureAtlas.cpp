// PictureAtlas: decode once, bleed colour into transparent pixels, pack onto pages and upload into
// the renderer's page textures. Needs SDL2 and SDL2_image (PNG), Assets and RegularFile (what may
// be decoded), the log (tag "render").
#include "platform/desktop/PictureAtlas.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;
constexpr int kSoftDotSize = 32;

Uint32* row(SDL_Surface* s, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
}

// Gives fully transparent pixels the average colour of their visible neighbours (alpha stays 0),
// so that a filtered sample across the outline blends towards the picture's own colour.
void bleedColour(SDL_Surface* s) {
    const int w = s->w;
    const int h = s->h;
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
                    if ((p >> 24) == 0) {
                        continue;
                    }
                    r += (p >> 16) & 0xff;
                    g += (p >> 8) & 0xff;
                    b += p & 0xff;
                    ++n;
                }
            }
            if (n > 0) {
                out[x] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
            }
        }
    }
}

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
    for (int y = r.y; y < r.y + r.h; ++y) {
        Uint32* p = row(page, y);
        p[r.x - 1] = p[r.x];
        p[r.x + r.w] = p[r.x + r.w - 1];
    }
    const size_t bytes = static_cast<size_t>(r.w + 2) * 4;
    std::memcpy(row(page, r.y - 1) + r.x - 1, row(page, r.y) + r.x - 1, bytes);
    std::memcpy(row(page, r.y + r.h) + r.x - 1, row(page, r.y + r.h - 1) + r.x - 1, bytes);
}

SDL_Surface* makeSoftDot() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSoftDotSize, kSoftDotSize, 32, kFormat);
    if (s == nullptr) {
        return nullptr;
    }
    const float c = kSoftDotSize * 0.5f;
    for (int y = 0; y < kSoftDotSize; ++y) {
        Uint32* p = row(s, y);
        for (int x = 0; x < kSoftDotSize; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - c) / c;
            const float dy = (static_cast<float>(y) + 0.5f - c) / c;
            const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const auto a = static_cast<Uint32>(std::lround(t * t * 255.0f));
            p[x] = (a << 24) | 0x00ffffffu;
        }
    }
    return s;
}

// Only a PNG within the size limits is decoded: a bigger one would take seconds and gigabytes.
bool decodable(const std::string& bytes, const std::string& key) {
    const char* why = "";
    if (!readPngHeader(bytes, why)) {
        log(LogPriority::Warn, "render", "cannot decode picture %s (%s)", key.c_str(), why);
        return false;
    }
    return true;
}

// The file's bytes, read only when it is a regular file whose header Assets accepted (which
// logs the refusal, once for the sprite's size and the drawing alike).
bool readPicture(const std::string& path, std::string& bytes) {
    if (!Assets::pictureSize(path)) {
        return false;
    }
    RegularFile file(path);
    if (!file.readAll(kMaxPictureFileBytes, bytes)) {
        log(LogPriority::Warn, "render", "cannot read picture %s (%s); drawing a magenta box",
            path.c_str(), file.problem().c_str());
        return false;
    }
    return decodable(bytes, path);
}

SDL_Surface* decodePng(const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return rw != nullptr ? IMG_LoadTyped_RW(rw, 1, "PNG") : nullptr;
}

constexpr const char* kSoftDotKey = "<soft dot>";

} // namespace

PictureAtlas::PictureAtlas(SDL_Renderer* sdl) : sdl_(sdl) {
    SDL_RendererInfo info{};
    if (sdl != nullptr && SDL_GetRendererInfo(sdl, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
}

PictureAtlas::~PictureAtlas() {
    for (Page& p : pages_) {
        dropPage(p);
    }
}

void PictureAtlas::dropPage(Page& p) {
    if (p.texture != nullptr) {
        SDL_DestroyTexture(p.texture);
    }
    p = Page{};
}

SDL_Texture* PictureAtlas::pageTexture(int page) const {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    return pages_[static_cast<size_t>(page)].texture;
}

int PictureAtlas::textureCount() const {
    int n = 0;
    for (const Page& p : pages_) {
        n += p.texture != nullptr ? 1 : 0;
    }
    return n;
}

std::size_t PictureAtlas::textureBytes() const {
    std::size_t bytes = 0;
    for (const Page& p : pages_) {
        if (p.texture != nullptr) {
            bytes += static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4;
        }
    }
    return bytes;
}

AtlasPicture PictureAtlas::regionOf(int page, const SDL_Rect& r) const {
    const float w = static_cast<float>(pageWidth(page));
    const float h = static_cast<float>(pageHeight(page));
    AtlasPicture p;
    p.page = page;
    p.rect = r;
    p.u0 = static_cast<float>(r.x) / w;
    p.v0 = static_cast<float>(r.y) / h;
    p.u1 = static_cast<float>(r.x + r.w) / w;
    p.v1 = static_cast<float>(r.y + r.h) / h;
    return p;
}

const AtlasPicture* PictureAtlas::remember(const std::string& key, int page, const SDL_Rect& rect,
                                           const SDL_Rect& slot, bool opaque) {
    auto& entry = byKey_[key];
    entry = std::make_unique<AtlasPicture>(regionOf(page, rect));
    entry->slot = slot;
    entry->opaque = opaque;
    ++pages_[static_cast<size_t>(page)].pictures;
    return entry.get();
}

const AtlasPicture* PictureAtlas::picture(const std::string& path) {
    auto it = byKey_.find(path);
    if (it != byKey_.end()) {
        return it->second.get();
    }
    std::string bytes;
    if (!readPicture(path, bytes)) {
        byKey_[path] = nullptr;
        return nullptr;
    }
    SDL_Surface* decoded = decodePng(bytes);
    if (decoded == nullptr) {
        log(LogPriority::Warn, "render", "cannot decode picture %s (%s); drawing a magenta box",
            path.c_str(), IMG_GetError());
        byKey_[path] = nullptr;
        return nullptr;
    }
    return add(path, decoded);
}

const AtlasPicture* PictureAtlas::pictureFromMemory(const std::string& key,
                                                    const std::string& bytes) {
    auto it = byKey_.find(key);
    if (it != byKey_.end()) {
        return it->second.get();
    }
    if (!decodable(bytes, key)) {
        byKey_[key] = nullptr;
        return nullptr;
    }
    SDL_Surface* decoded = decodePng(bytes);
    if (decoded == nullptr) {
        log(LogPriority::Warn, "render", "cannot decode embedded picture of %s (%s)", key.c_str(),
            IMG_GetError());
        byKey_[key] = nullptr;
        return nullptr;
    }
    return add(key, decoded);
}

int PictureAtlas::newPage(int w, int h, bool shared) {
    SDL_Texture* t = SDL_CreateTexture(sdl_, kFormat, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t == nullptr) {
        log(LogPriority::Error, "render", "cannot create a %dx%d texture (%s)", w, h,
            SDL_GetError());
        return -1;
    }
    // Linear on the GPU. SDL's software triangles sample the nearest texel whatever the mode,
    // and its linear stretch of upright quads makes whole offscreen runs twice as slow, for
    // pictures that would then differ from the turned ones.
    SDL_SetTextureScaleMode(t, software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    Page page;
    page.texture = t;
    page.w = w;
    page.h = h;
    page.shared = shared;
    // A page released earlier leaves its number free.
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].texture == nullptr) {
            pages_[i] = std::move(page);
            return static_cast<int>(i);
        }
    }
    pages_.push_back(std::move(page));
    return pageCount() - 1;
}

const AtlasPicture* PictureAtlas::add(const std::string& key, SDL_Surface* decoded) {
    SDL_Surface* s = SDL_ConvertSurfaceFormat(decoded, kFormat, 0);
    SDL_FreeSurface(decoded);
    if (s == nullptr || s->w <= 0 || s->h <= 0) {
        log(LogPriority::Warn, "render", "cannot convert picture %s (%s)", key.c_str(),
            SDL_GetError());
        SDL_FreeSurface(s);
        byKey_[key] = nullptr;
        return nullptr;
    }
    const bool opaque = hasNoTransparentPixel(s);
    if (!opaque) {
        bleedColour(s);
    }
    if (s->w >= kSharedLimit || s->h >= kSharedLimit) {
        const int page = newPage(s->w, s->h, false);
        if (page < 0) {
            SDL_FreeSurface(s);
            byKey_[key] = nullptr;
            return nullptr;
        }
        SDL_UpdateTexture(pages_[static_cast<size_t>(page)].texture, nullptr, s->pixels, s->pitch);
        const SDL_Rect whole{0, 0, s->w, s->h};
        SDL_FreeSurface(s);
        return remember(key, page, whole, whole, opaque);
    }
    const int w = s->w + 2 * kPadding;
    const int h = s->h + 2 * kPadding;
    SDL_Rect slot{};
    int pageIndex = -1;
    for (int i = 0; i < pageCount() && pageIndex < 0; ++i) {
        Page& p = pages_[static_cast<size_t>(i)];
        if (p.texture != nullptr && p.shared && packOnPage(p, w, h, slot)) {
            pageIndex = i;
        }
    }
    if (pageIndex < 0) {
        pageIndex = newSharedPage();
        if (pageIndex < 0 || !packOnPage(pages_[static_cast<size_t>(pageIndex)], w, h, slot)) {
            log(LogPriority::Warn, "render", "no room for picture %s", key.c_str());
            SDL_FreeSurface(s);
            byKey_[key] = nullptr;
            return nullptr;
        }
    }
    // The picture with its edge repeated one pixel outwards, uploaded in one piece.
    SDL_Surface* framed = SDL_CreateRGBSurfaceWithFormat(0, s->w + 2, s->h + 2, 32, kFormat);
    if (framed == nullptr) {
        SDL_FreeSurface(s);
        byKey_[key] = nullptr;
        return nullptr;
    }
    SDL_Rect inner{1, 1, s->w, s->h};
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(s, nullptr, framed, &inner);
    inner = {1, 1, s->w, s->h};
    extrude(framed, inner);
    const SDL_Rect rect{slot.x + kPadding, slot.y + kPadding, s->w, s->h};
    const SDL_Rect upload{rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2};
    SDL_UpdateTexture(pages_[static_cast<size_t>(pageIndex)].texture, &upload, framed->pixels,
                      framed->pitch);
    SDL_FreeSurface(framed);
    SDL_FreeSurface(s);
    return remember(key, pageIndex, rect, slot, opaque);
}

int PictureAtlas::newSharedPage() {
    const int index = newPage(kPageSize, kPageSize, true);
    if (index < 0) {
        return -1;
    }
    Page& page = pages_[static_cast<size_t>(index)];
    SDL_Rect at{};
    packOnPage(page, kWhiteSize, kWhiteSize, at);
    const std::vector<Uint32> white(kWhiteSize * kWhiteSize, 0xffffffffu);
    const SDL_Rect patch{at.x, at.y, kWhiteSize, kWhiteSize};
    SDL_UpdateTexture(page.texture, &patch, white.data(), kWhiteSize * 4);
    // Only the inner texels: filtering at the edge of the patch must still read pure white.
    page.white = regionOf(index, {at.x + 2, at.y + 2, kWhiteSize - 4, kWhiteSize - 4});
    page.white.opaque = true;
    return index;
}

bool PictureAtlas::packOnPage(Page& page, int w, int h, SDL_Rect& slot) {
    if (w > kPageSize || h > kPageSize) {
        return false;
    }
    // A slot freed by a released picture first (pictures come back at the same sizes), the
    // smallest that fits.
    auto freed = page.freeSlots.end();
    for (auto it = page.freeSlots.begin(); it != page.freeSlots.end(); ++it) {
        if (it->w >= w && it->h >= h &&
            (freed == page.freeSlots.end() || it->w * it->h < freed->w * freed->h)) {
            freed = it;
        }
    }
    if (freed != page.freeSlots.end()) {
        slot = *freed;
        page.freeSlots.erase(freed);
        return true;
    }
    // Best fit among the shelves not much taller than the picture; a new shelf before a
    // wasteful one; a wasteful one before none.
    auto bestShelf = [&](bool anyHeight) {
        Shelf* best = nullptr;
        for (Shelf& s : page.shelves) {
            const bool fits = h <= s.height && s.x + w <= kPageSize;
            if (fits && (anyHeight || s.height <= 2 * h) &&
                (best == nullptr || s.height < best->height)) {
                best = &s;
            }
        }
        return best;
    };
    Shelf* best = bestShelf(false);
    if (best == nullptr) {
        const int y = page.shelves.empty() ? 0 : page.shelves.back().y + page.shelves.back().height;
        if (y + h <= kPageSize) {
            page.shelves.push_back({y, h, 0});
            best = &page.shelves.back();
        } else {
            best = bestShelf(true);
        }
    }
    if (best == nullptr) {
        return false;
    }
    slot = {best->x, best->y, w, h};
    best->x += w;
    return true;
}

void PictureAtlas::keepOnly(const std::unordered_set<std::string>& keep) {
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        const AtlasPicture* pic = it->second.get();
        if (pic == nullptr || it->first == kSoftDotKey || keep.count(it->first) != 0) {
            ++it;
            continue;
        }
        Page& page = pages_[static_cast<size_t>(pic->page)];
        --page.pictures;
        if (page.shared) {
            page.freeSlots.push_back(pic->slot);
        }
        it = byKey_.erase(it);
    }
    for (Page& p : pages_) {
        if (p.texture != nullptr && p.pictures <= 0) {
            dropPage(p);
        }
    }
}

const AtlasPicture* PictureAtlas::whitePatch(int page) {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    const Page& p = pages_[static_cast<size_t>(page)];
    return p.texture != nullptr && p.white.rect.w > 0 ? &p.white : nullptr;
}

const AtlasPicture* PictureAtlas::anyWhitePatch() {
    for (int i = 0; i < pageCount(); ++i) {
        if (const AtlasPicture* white = whitePatch(i)) {
            return white;
        }
    }
    return whitePatch(newSharedPage());
}

const AtlasPicture& PictureAtlas::softDot() {
    if (!hasSoftDot_) {
        hasSoftDot_ = true;
        SDL_Surface* dot = makeSoftDot();
        const AtlasPicture* p = dot != nullptr ? add(kSoftDotKey, dot) : nullptr;
        if (p != nullptr) {
            softDot_ = *p;
        } else if (const AtlasPicture* white = anyWhitePatch()) {
            softDot_ = *white;
        } else {
            softDot_.page = 0;
        }
    }
    return softDot_;
}

} // namespace engine
