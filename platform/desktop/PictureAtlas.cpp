// PictureAtlas: decode once, bleed colour into transparent pixels, pack onto pages. It does not
// talk to any renderer. Needs SDL2 and SDL2_image (PNG), Assets and RegularFile (what may be
// decoded), the log (tag "render").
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

} // namespace

PictureAtlas& PictureAtlas::instance() {
    static PictureAtlas atlas;
    return atlas;
}

PictureAtlas::~PictureAtlas() {
    for (Page& p : pages_) {
        SDL_FreeSurface(p.surface);
    }
}

AtlasPicture PictureAtlas::regionOf(int page, const SDL_Rect& r) const {
    const SDL_Surface* s = pageSurface(page);
    const float w = static_cast<float>(s->w);
    const float h = static_cast<float>(s->h);
    AtlasPicture p;
    p.page = page;
    p.rect = r;
    p.u0 = static_cast<float>(r.x) / w;
    p.v0 = static_cast<float>(r.y) / h;
    p.u1 = static_cast<float>(r.x + r.w) / w;
    p.v1 = static_cast<float>(r.y + r.h) / h;
    return p;
}

const AtlasPicture* PictureAtlas::remember(const std::string& key, int page, const SDL_Rect& rect) {
    auto& slot = byKey_[key];
    slot = std::make_unique<AtlasPicture>(regionOf(page, rect));
    return slot.get();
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
    bleedColour(s);
    if (s->w >= kSharedLimit || s->h >= kSharedLimit) {
        Page page;
        page.surface = s;
        page.additions.push_back({0, 0, s->w, s->h});
        pages_.push_back(std::move(page));
        return remember(key, pageCount() - 1, {0, 0, s->w, s->h});
    }
    const int w = s->w + 2 * kPadding;
    const int h = s->h + 2 * kPadding;
    SDL_Point at{};
    int pageIndex = -1;
    for (int i = 0; i < pageCount() && pageIndex < 0; ++i) {
        if (pages_[static_cast<size_t>(i)].shared &&
            packOnPage(pages_[static_cast<size_t>(i)], w, h, at)) {
            pageIndex = i;
        }
    }
    if (pageIndex < 0) {
        pageIndex = newSharedPage();
        if (pageIndex < 0 || !packOnPage(pages_[static_cast<size_t>(pageIndex)], w, h, at)) {
            log(LogPriority::Warn, "render", "no room for picture %s", key.c_str());
            SDL_FreeSurface(s);
            byKey_[key] = nullptr;
            return nullptr;
        }
    }
    Page& page = pages_[static_cast<size_t>(pageIndex)];
    SDL_Rect dst{at.x + kPadding, at.y + kPadding, s->w, s->h};
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(s, nullptr, page.surface, &dst);
    SDL_FreeSurface(s);
    dst = {at.x + kPadding, at.y + kPadding, w - 2 * kPadding, h - 2 * kPadding};
    extrude(page.surface, dst);
    page.additions.push_back({dst.x - 1, dst.y - 1, dst.w + 2, dst.h + 2});
    return remember(key, pageIndex, dst);
}

int PictureAtlas::newSharedPage() {
    Page page;
    page.surface = SDL_CreateRGBSurfaceWithFormat(0, kPageSize, kPageSize, 32, kFormat);
    if (page.surface == nullptr) {
        log(LogPriority::Error, "render", "cannot create an atlas page (%s)", SDL_GetError());
        return -1;
    }
    page.shared = true;
    SDL_Point at{};
    packOnPage(page, kWhiteSize, kWhiteSize, at);
    SDL_Rect patch{at.x, at.y, kWhiteSize, kWhiteSize};
    SDL_FillRect(page.surface, &patch, 0xffffffffu);
    page.additions.push_back(patch);
    // Only the inner texels: filtering at the edge of the patch must still read pure white.
    pages_.push_back(std::move(page));
    const int index = pageCount() - 1;
    pages_.back().white = regionOf(index, {at.x + 2, at.y + 2, kWhiteSize - 4, kWhiteSize - 4});
    return index;
}

bool PictureAtlas::packOnPage(Page& page, int w, int h, SDL_Point& at) {
    if (w > kPageSize || h > kPageSize) {
        return false;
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
    at = {best->x, best->y};
    best->x += w;
    return true;
}

const AtlasPicture* PictureAtlas::whitePatch(int page) {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    const Page& p = pages_[static_cast<size_t>(page)];
    return p.white.rect.w > 0 ? &p.white : nullptr;
}

const AtlasPicture* PictureAtlas::anyWhitePatch() {
    for (int i = 0; i < pageCount(); ++i) {
        if (pages_[static_cast<size_t>(i)].shared) {
            return whitePatch(i);
        }
    }
    return whitePatch(newSharedPage());
}

const AtlasPicture& PictureAtlas::softDot() {
    if (!hasSoftDot_) {
        hasSoftDot_ = true;
        SDL_Surface* dot = makeSoftDot();
        const AtlasPicture* p = dot != nullptr ? add("<soft dot>", dot) : nullptr;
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
