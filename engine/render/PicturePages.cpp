// PicturePages: read, decode, prepare and place each picture, and keep the pages (see
// PicturePages.h). Needs Assets and RegularFile (what may be read and decoded), PngCodec and the
// log (tag "render").
#include "engine/render/PicturePages.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"
#include "engine/render/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

constexpr const char* kSoftDotKey = "<soft dot>";

std::uint8_t* pixelAt(PixelImage& img, int x, int y) {
    return img.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                                static_cast<std::size_t>(x)) *
                                   4;
}

bool hasNoTransparentPixel(const PixelImage& img) {
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) {
        if (img.pixels[i] != 0xff) {
            return false;
        }
    }
    return true;
}

// Gives fully transparent pixels the average colour of their visible neighbours (alpha stays 0),
// so that a filtered sample across the outline blends towards the picture's own colour. The
// colour bytes are averaged one by one, whatever their order.
void bleedColour(PixelImage& img) {
    const PixelImage src = img;
    const int w = img.width, h = img.height;
    auto px = [&](int x, int y) {
        return src.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                    static_cast<std::size_t>(x)) *
                                       4;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (px(x, y)[3] != 0) {
                continue;
            }
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || px(nx, ny)[3] == 0) {
                        continue;
                    }
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += px(nx, ny)[k];
                    }
                    ++n;
                }
            }
            if (n > 0) {
                std::uint8_t* out = pixelAt(img, x, y);
                for (int k = 0; k < 3; ++k) {
                    out[k] = static_cast<std::uint8_t>(sum[k] / n);
                }
            }
        }
    }
}

// The picture with its outermost pixels repeated one pixel outwards, so that filtering at the
// quad's edge samples the picture and not its neighbour on the page.
PixelImage framed(const PixelImage& s) {
    PixelImage f;
    f.width = s.width + 2;
    f.height = s.height + 2;
    f.pixels.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4);
    const std::size_t row = static_cast<std::size_t>(s.width) * 4;
    for (int y = 0; y < f.height; ++y) {
        const int sy = std::clamp(y - 1, 0, s.height - 1);
        const std::uint8_t* src = s.pixels.data() + static_cast<std::size_t>(sy) * row;
        std::uint8_t* dst = pixelAt(f, 0, y);
        std::memcpy(dst + 4, src, row);
        std::memcpy(dst, src, 4);
        std::memcpy(dst + 4 + row, src + row - 4, 4);
    }
    return f;
}

} // namespace

PicturePages::~PicturePages() {
    dropAllPages();
}

bool PicturePages::setScale(float x, float y) {
    if (!(x > 0) || !(y > 0) || (x == scaleX_ && y == scaleY_)) {
        return false;
    }
    scaleX_ = x;
    scaleY_ = y;
    dropAllPages();
    // Failures stay failures: they are not read (nor logged) again.
    std::erase_if(byKey_, [](const auto& entry) { return entry.second != nullptr; });
    hasSoftDot_ = false;
    return true;
}

PixelRect PicturePages::loadSize(int w, int h, Size drawn) const {
    if (!(scaleX_ > 0) || !(scaleY_ > 0)) {
        return {0, 0, w, h};
    }
    const auto side = [](int decoded, float scale, float wanted) {
        const float atScale = static_cast<float>(decoded) * scale;
        const float made =
            wanted > 0 ? std::clamp(wanted, 0.5f * atScale, 2.0f * atScale) : atScale;
        return std::clamp(static_cast<int>(std::lround(made)), 1,
                          static_cast<int>(kMaxPictureSide));
    };
    return {0, 0, side(w, scaleX_, drawn.width), side(h, scaleY_, drawn.height)};
}

const PagedPicture* PicturePages::picture(const std::string& path, Size drawn) {
    if (const auto known = lookUp(path)) {
        return *known;
    }
    std::string bytes;
    if (!readPicture(path, bytes)) {
        return refuse(path);
    }
    return decodeAndAdd(path, bytes, true, drawn);
}

const PagedPicture* PicturePages::remake(const std::string& path, Size drawn) {
    const auto known = lookUp(path);
    if (!known || *known == nullptr) {
        return picture(path, drawn);
    }
    const PagedPicture& pic = **known;
    const std::optional<Size> decoded = Assets::pictureSize(path);
    if (!decoded) {
        return *known;
    }
    const PixelRect size =
        loadSize(static_cast<int>(decoded->width), static_cast<int>(decoded->height), drawn);
    std::string bytes;
    if ((size.w == pic.rect.w && size.h == pic.rect.h) || !readPicture(path, bytes)) {
        return *known;
    }
    release(path);
    return decodeAndAdd(path, bytes, true, drawn);
}

const PagedPicture* PicturePages::pictureFromMemory(const std::string& key,
                                                    const std::string& bytes) {
    if (const auto known = lookUp(key)) {
        return *known;
    }
    if (!decodable(bytes, key)) {
        return refuse(key);
    }
    return decodeAndAdd(key, bytes, false, {});
}

const PagedPicture* PicturePages::decodeAndAdd(const std::string& key, const std::string& bytes,
                                               bool file, Size drawn) {
    // A file's key is its path; the key of a picture from memory says what it is.
    const char* noun = file ? "picture " : "";
    PixelImage decoded;
    std::string why;
    if (!decodePng(bytes, textures_.pixelOrder(), decoded, why)) {
        log(LogPriority::Warn, "render", "cannot decode %s%s (%s)%s", noun, key.c_str(),
            why.c_str(), file ? "; drawing a magenta box" : "");
        return refuse(key);
    }
    if (!why.empty()) {
        log(LogPriority::Warn, "render", "%s%s is damaged but drawn (%s)", noun, key.c_str(),
            why.c_str());
    }
    const PixelRect size = loadSize(decoded.width, decoded.height, drawn);
    if (size.w != decoded.width || size.h != decoded.height) {
        decoded = resample(decoded, size.w, size.h);
    }
    return add(key, std::move(decoded));
}

const PagedPicture* PicturePages::add(const std::string& key, PixelImage s) {
    if (s.width <= 0 || s.height <= 0) {
        return refuse(key);
    }
    const bool opaque = hasNoTransparentPixel(s);
    if (!opaque) {
        bleedColour(s);
    }
    const std::optional<Placement> at = place(key, s.width, s.height);
    if (!at) {
        return refuse(key);
    }
    if (at->shared) {
        // The picture with its edge repeated one pixel outwards, uploaded in one piece.
        const PixelImage f = framed(s);
        textures_.updateTexture(at->page,
                                {at->rect.x - 1, at->rect.y - 1, at->rect.w + 2, at->rect.h + 2},
                                f.pixels.data());
    } else {
        textures_.updateTexture(at->page, at->rect, s.pixels.data());
    }
    return remember(key, *at, opaque);
}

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
    pic.width = r.w;
    pic.height = r.h;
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
    if (!textures_.createTexture(number, w, h)) {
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
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(kWhiteSize * kWhiteSize * 4),
                                          0xff);
    textures_.updateTexture(index, patch, white.data());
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
        textures_.freeTexture(page);
    }
    p = Page{};
}

void PicturePages::dropAllPages() {
    for (int i = 0; i < pageCount(); ++i) {
        dropPage(i);
    }
}

bool PicturePages::release(const std::string& key) {
    const auto it = byKey_.find(key);
    if (it == byKey_.end() || it->second == nullptr) {
        return false;
    }
    const int number = it->second->page;
    Page& page = pages_[static_cast<std::size_t>(number)];
    --page.pictures;
    if (page.shared) {
        page.freeSlots.push_back(it->second->slot);
    }
    byKey_.erase(it);
    if (page.live && page.pictures <= 0) {
        dropPage(number);
    }
    return true;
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
        PixelImage dot;
        dot.width = dot.height = kSoftDotSize;
        dot.pixels.resize(static_cast<std::size_t>(kSoftDotSize * kSoftDotSize * 4));
        for (int y = 0; y < kSoftDotSize; ++y) {
            for (int x = 0; x < kSoftDotSize; ++x) {
                std::uint8_t* p = pixelAt(dot, x, y);
                p[0] = p[1] = p[2] = 255;
                p[3] = softDotAlpha(x, y);
            }
        }
        if (const PagedPicture* p = add(kSoftDotKey, std::move(dot))) {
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
