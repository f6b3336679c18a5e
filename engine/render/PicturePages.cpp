// PicturePages: which picture stands where on which page (see PicturePages.h). Needs Assets and
// RegularFile (what may be read and decoded) and the log (tag "render").
#include "engine/render/PicturePages.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr const char* kSoftDotKey = "<soft dot>";

} // namespace

std::optional<const PagedPicture*> PicturePages::lookUp(const std::string& key) const {
    const auto it = byKey_.find(key);
    if (it == byKey_.end()) {
        return std::nullopt;
    }
    return it->second.get();
}

const PagedPicture* PicturePages::refuse(const std::string& key) {
    byKey_[key] = nullptr;
    return nullptr;
}

bool PicturePages::decodable(const std::string& bytes, const std::string& key) {
    const char* why = "";
    if (!readPngHeader(bytes, why)) {
        log(LogPriority::Warn, "render", "cannot decode picture %s (%s)", key.c_str(), why);
        return false;
    }
    return true;
}

bool PicturePages::readPicture(const std::string& path, std::string& bytes) {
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

std::uint8_t PicturePages::softDotAlpha(int x, int y) {
    const float c = kSoftDotSize * 0.5f;
    const float dx = (static_cast<float>(x) + 0.5f - c) / c;
    const float dy = (static_cast<float>(y) + 0.5f - c) / c;
    const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
    return static_cast<std::uint8_t>(std::lround(t * t * 255.0f));
}

int PicturePages::textureCount() const {
    return static_cast<int>(
        std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.live; }));
}

std::size_t PicturePages::textureBytes() const {
    std::size_t bytes = 0;
    for (const Page& p : pages_) {
        if (p.live) {
            bytes += static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4;
        }
    }
    return bytes;
}

PagedPicture PicturePages::regionOf(int page, const PixelRect& r) const {
    const auto w = static_cast<float>(pageWidth(page));
    const auto h = static_cast<float>(pageHeight(page));
    PagedPicture pic;
    pic.page = page;
    pic.rect = r;
    pic.u0 = static_cast<float>(r.x) / w;
    pic.v0 = static_cast<float>(r.y) / h;
    pic.u1 = static_cast<float>(r.x + r.w) / w;
    pic.v1 = static_cast<float>(r.y + r.h) / h;
    return pic;
}

const PagedPicture* PicturePages::remember(const std::string& key, const Placement& at,
                                           bool opaque) {
    auto& entry = byKey_[key];
    entry = std::make_unique<PagedPicture>(regionOf(at.page, at.rect));
    entry->slot = at.slot;
    entry->opaque = opaque;
    ++pages_[static_cast<std::size_t>(at.page)].pictures;
    return entry.get();
}

int PicturePages::newPage(int w, int h, bool shared) {
    // A page released earlier leaves its number free.
    const auto released =
        std::find_if(pages_.begin(), pages_.end(), [](const Page& p) { return !p.live; });
    const int number = static_cast<int>(released - pages_.begin());
    if (!makeTexture(number, w, h)) {
        return -1;
    }
    Page page;
    page.live = true;
    page.w = w;
    page.h = h;
    page.shared = shared;
    if (released == pages_.end()) {
        pages_.push_back(std::move(page));
    } else {
        *released = std::move(page);
    }
    return number;
}

std::optional<PicturePages::Placement> PicturePages::place(const std::string& key, int w, int h) {
    if (w >= kSharedLimit || h >= kSharedLimit) {
        const int page = newPage(w, h, false);
        if (page < 0) {
            return std::nullopt;
        }
        const PixelRect whole{0, 0, w, h};
        return Placement{.page = page, .shared = false, .rect = whole, .slot = whole};
    }
    const int slotW = w + 2 * kPadding;
    const int slotH = h + 2 * kPadding;
    PixelRect slot;
    int pageIndex = -1;
    for (int i = 0; i < pageCount() && pageIndex < 0; ++i) {
        Page& p = pages_[static_cast<std::size_t>(i)];
        if (p.live && p.shared && packOnPage(p, slotW, slotH, slot)) {
            pageIndex = i;
        }
    }
    if (pageIndex < 0) {
        pageIndex = newSharedPage();
        if (pageIndex < 0 ||
            !packOnPage(pages_[static_cast<std::size_t>(pageIndex)], slotW, slotH, slot)) {
            log(LogPriority::Warn, "render", "no room for picture %s", key.c_str());
            return std::nullopt;
        }
    }
    return Placement{.page = pageIndex,
                     .shared = true,
                     .rect = {slot.x + kPadding, slot.y + kPadding, w, h},
                     .slot = slot};
}

int PicturePages::newSharedPage() {
    const int index = newPage(kPageSize, kPageSize, true);
    if (index < 0) {
        return -1;
    }
    Page& page = pages_[static_cast<std::size_t>(index)];
    PixelRect patch;
    packOnPage(page, kWhiteSize, kWhiteSize, patch);
    fillWhite(index, patch);
    // Only the inner texels: filtering at the edge of the patch must still read pure white.
    page.white = regionOf(index, {patch.x + 2, patch.y + 2, kWhiteSize - 4, kWhiteSize - 4});
    page.white.opaque = true;
    page.hasWhite = true;
    return index;
}

bool PicturePages::packOnPage(Page& page, int w, int h, PixelRect& slot) {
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
        const int top =
            page.shelves.empty() ? 0 : page.shelves.back().y + page.shelves.back().height;
        if (top + h <= kPageSize) {
            page.shelves.push_back({top, h, 0});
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

void PicturePages::dropPage(int page) {
    Page& p = pages_[static_cast<std::size_t>(page)];
    if (p.live) {
        freeTexture(page);
    }
    p = Page{};
}

void PicturePages::dropAllPages() {
    for (int i = 0; i < pageCount(); ++i) {
        dropPage(i);
    }
}

void PicturePages::keepOnly(const std::unordered_set<std::string>& keep) {
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        const PagedPicture* pic = it->second.get();
        if (pic == nullptr || it->first == kSoftDotKey || keep.count(it->first) != 0) {
            ++it;
            continue;
        }
        Page& page = pages_[static_cast<std::size_t>(pic->page)];
        --page.pictures;
        if (page.shared) {
            page.freeSlots.push_back(pic->slot);
        }
        it = byKey_.erase(it);
    }
    for (int i = 0; i < pageCount(); ++i) {
        const Page& p = pages_[static_cast<std::size_t>(i)];
        if (p.live && p.pictures <= 0) {
            dropPage(i);
        }
    }
}

const PagedPicture* PicturePages::whitePatch(int page) {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    const Page& p = pages_[static_cast<std::size_t>(page)];
    return p.live && p.hasWhite ? &p.white : nullptr;
}

const PagedPicture* PicturePages::anyWhitePatch() {
    for (int i = 0; i < pageCount(); ++i) {
        if (const PagedPicture* white = whitePatch(i)) {
            return white;
        }
    }
    return whitePatch(newSharedPage());
}

const PagedPicture& PicturePages::softDot() {
    if (!hasSoftDot_) {
        hasSoftDot_ = true;
        if (const PagedPicture* p = addSoftDot(kSoftDotKey)) {
            softDot_ = *p;
        } else if (const PagedPicture* white = anyWhitePatch()) {
            softDot_ = *white;
        } else {
            softDot_.page = 0;
        }
    }
    return softDot_;
}

} // namespace engine
