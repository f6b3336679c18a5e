// WebPictures: decode once, bleed colour into transparent pixels, pack and upload onto page
// textures, as the desktop's atlas does on its SDL textures. Needs PngCodec, WebGL 2, Assets'
// picture limits, RegularFile and the log (tag "render").
#include "platform/web/WebPictures.h"

#include "engine/base/Assets.h"
#include "engine/base/Log.h"
#include "engine/base/RegularFile.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

constexpr int kSoftDotSize = 32;
constexpr const char* kSoftDotKey = "<soft dot>";

std::uint8_t* at(RgbaImage& img, int x, int y) {
    return img.pixels.data() +
           (static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4;
}

// Fully transparent pixels get the average colour of their visible neighbours (alpha stays 0).
void bleedColour(RgbaImage& img) {
    const RgbaImage src = img;
    const int w = img.width, h = img.height;
    auto px = [&](int x, int y) {
        return src.pixels.data() +
               (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (px(x, y)[3] != 0) {
                continue;
            }
            unsigned r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || px(nx, ny)[3] == 0) {
                        continue;
                    }
                    r += px(nx, ny)[0];
                    g += px(nx, ny)[1];
                    b += px(nx, ny)[2];
                    ++n;
                }
            }
            if (n > 0) {
                std::uint8_t* out = at(img, x, y);
                out[0] = static_cast<std::uint8_t>(r / n);
                out[1] = static_cast<std::uint8_t>(g / n);
                out[2] = static_cast<std::uint8_t>(b / n);
            }
        }
    }
}

bool hasNoTransparentPixel(const RgbaImage& img) {
    for (size_t i = 3; i < img.pixels.size(); i += 4) {
        if (img.pixels[i] != 0xff) {
            return false;
        }
    }
    return true;
}

// The picture with its outermost pixels repeated one pixel outwards.
RgbaImage framed(const RgbaImage& s) {
    RgbaImage f;
    f.width = s.width + 2;
    f.height = s.height + 2;
    f.pixels.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4, 0);
    const size_t row = static_cast<size_t>(s.width) * 4;
    for (int y = 0; y < f.height; ++y) {
        const int sy = std::clamp(y - 1, 0, s.height - 1);
        const std::uint8_t* src = s.pixels.data() + static_cast<size_t>(sy) * row;
        std::uint8_t* dst = at(f, 0, y);
        std::memcpy(dst + 4, src, row);
        std::memcpy(dst, src, 4);
        std::memcpy(dst + 4 + row, src + row - 4, 4);
    }
    return f;
}

RgbaImage makeSoftDot() {
    RgbaImage s;
    s.width = s.height = kSoftDotSize;
    s.pixels.assign(static_cast<size_t>(kSoftDotSize * kSoftDotSize * 4), 0);
    const float c = kSoftDotSize * 0.5f;
    for (int y = 0; y < kSoftDotSize; ++y) {
        for (int x = 0; x < kSoftDotSize; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - c) / c;
            const float dy = (static_cast<float>(y) + 0.5f - c) / c;
            const float t = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            std::uint8_t* p = at(s, x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(t * t * 255.0f));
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

// The file's bytes, read only when it is a regular file whose header Assets accepted (which logs
// the refusal, once for the sprite's size and the drawing alike).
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

void upload(unsigned texture, const PixelRect& r, const RgbaImage& pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.pixels.data());
}

} // namespace

WebPictures::~WebPictures() {
    for (Page& p : pages_) {
        dropPage(p);
    }
}

void WebPictures::dropPage(Page& p) {
    if (p.texture != 0) {
        const GLuint t = p.texture;
        glDeleteTextures(1, &t);
    }
    p = Page{};
}

unsigned WebPictures::pageTexture(int page) const {
    if (page < 0 || page >= pageCount()) {
        return 0;
    }
    return pages_[static_cast<size_t>(page)].texture;
}

int WebPictures::textureCount() const {
    return static_cast<int>(
        std::count_if(pages_.begin(), pages_.end(), [](const Page& p) { return p.texture != 0; }));
}

std::size_t WebPictures::textureBytes() const {
    std::size_t bytes = 0;
    for (const Page& p : pages_) {
        if (p.texture != 0) {
            bytes += static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4;
        }
    }
    return bytes;
}

WebPicture WebPictures::regionOf(int page, const PixelRect& r) const {
    const Page& p = pages_[static_cast<size_t>(page)];
    const auto w = static_cast<float>(p.w);
    const auto h = static_cast<float>(p.h);
    WebPicture pic;
    pic.page = page;
    pic.u0 = static_cast<float>(r.x) / w;
    pic.v0 = static_cast<float>(r.y) / h;
    pic.u1 = static_cast<float>(r.x + r.w) / w;
    pic.v1 = static_cast<float>(r.y + r.h) / h;
    return pic;
}

const WebPicture* WebPictures::remember(const std::string& key, int page, const PixelRect& rect,
                                        const PixelRect& slot, bool opaque) {
    auto& entry = byKey_[key];
    entry = std::make_unique<WebPicture>(regionOf(page, rect));
    entry->slot = slot;
    entry->opaque = opaque;
    ++pages_[static_cast<size_t>(page)].pictures;
    return entry.get();
}

const WebPicture* WebPictures::refuse(const std::string& key) {
    byKey_[key] = nullptr;
    return nullptr;
}

const WebPicture* WebPictures::picture(const std::string& path) {
    auto it = byKey_.find(path);
    if (it != byKey_.end()) {
        return it->second.get();
    }
    std::string bytes;
    if (!readPicture(path, bytes)) {
        return refuse(path);
    }
    RgbaImage decoded;
    std::string why;
    if (!decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), decoded,
                   why)) {
        log(LogPriority::Warn, "render", "cannot decode picture %s (%s); drawing a magenta box",
            path.c_str(), why.c_str());
        return refuse(path);
    }
    return add(path, std::move(decoded));
}

const WebPicture* WebPictures::pictureFromMemory(const std::string& key, const std::string& bytes) {
    auto it = byKey_.find(key);
    if (it != byKey_.end()) {
        return it->second.get();
    }
    if (!decodable(bytes, key)) {
        return refuse(key);
    }
    RgbaImage decoded;
    std::string why;
    if (!decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), decoded,
                   why)) {
        log(LogPriority::Warn, "render", "cannot decode embedded picture of %s (%s)", key.c_str(),
            why.c_str());
        return refuse(key);
    }
    return add(key, std::move(decoded));
}

int WebPictures::newPage(int w, int h, bool shared) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    if (t == 0 || glGetError() != GL_NO_ERROR) {
        log(LogPriority::Error, "render", "cannot create a %dx%d texture", w, h);
        if (t != 0) {
            glDeleteTextures(1, &t);
        }
        return -1;
    }
    Page page;
    page.texture = t;
    page.w = w;
    page.h = h;
    page.shared = shared;
    // A page released earlier leaves its number free.
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].texture == 0) {
            pages_[i] = std::move(page);
            return static_cast<int>(i);
        }
    }
    pages_.push_back(std::move(page));
    return pageCount() - 1;
}

const WebPicture* WebPictures::add(const std::string& key, RgbaImage s) {
    const bool opaque = hasNoTransparentPixel(s);
    if (!opaque) {
        bleedColour(s);
    }
    if (s.width >= kSharedLimit || s.height >= kSharedLimit) {
        const int page = newPage(s.width, s.height, false);
        if (page < 0) {
            return refuse(key);
        }
        const PixelRect whole{0, 0, s.width, s.height};
        upload(pages_[static_cast<size_t>(page)].texture, whole, s);
        return remember(key, page, whole, whole, opaque);
    }
    const int w = s.width + 2 * kPadding;
    const int h = s.height + 2 * kPadding;
    PixelRect slot;
    int pageIndex = -1;
    for (int i = 0; i < pageCount() && pageIndex < 0; ++i) {
        Page& p = pages_[static_cast<size_t>(i)];
        if (p.texture != 0 && p.shared && packOnPage(p, w, h, slot)) {
            pageIndex = i;
        }
    }
    if (pageIndex < 0) {
        pageIndex = newSharedPage();
        if (pageIndex < 0 || !packOnPage(pages_[static_cast<size_t>(pageIndex)], w, h, slot)) {
            log(LogPriority::Warn, "render", "no room for picture %s", key.c_str());
            return refuse(key);
        }
    }
    // The picture with its edge repeated one pixel outwards, uploaded in one piece.
    const PixelRect rect{slot.x + kPadding, slot.y + kPadding, s.width, s.height};
    upload(pages_[static_cast<size_t>(pageIndex)].texture,
           {rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2}, framed(s));
    return remember(key, pageIndex, rect, slot, opaque);
}

int WebPictures::newSharedPage() {
    const int index = newPage(kPageSize, kPageSize, true);
    if (index < 0) {
        return -1;
    }
    Page& page = pages_[static_cast<size_t>(index)];
    PixelRect patch;
    packOnPage(page, kWhiteSize, kWhiteSize, patch);
    RgbaImage white;
    white.width = white.height = kWhiteSize;
    white.pixels.assign(static_cast<size_t>(kWhiteSize * kWhiteSize * 4), 0xff);
    upload(page.texture, patch, white);
    // Only the inner texels: filtering at the edge of the patch must still read pure white.
    page.white = regionOf(index, {patch.x + 2, patch.y + 2, kWhiteSize - 4, kWhiteSize - 4});
    page.white.opaque = true;
    page.hasWhite = true;
    return index;
}

bool WebPictures::packOnPage(Page& page, int w, int h, PixelRect& slot) {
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

void WebPictures::keepOnly(const std::unordered_set<std::string>& keep) {
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        const WebPicture* pic = it->second.get();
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
        if (p.texture != 0 && p.pictures <= 0) {
            dropPage(p);
        }
    }
}

const WebPicture* WebPictures::whitePatch(int page) {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    const Page& p = pages_[static_cast<size_t>(page)];
    return p.texture != 0 && p.hasWhite ? &p.white : nullptr;
}

const WebPicture* WebPictures::anyWhitePatch() {
    for (int i = 0; i < pageCount(); ++i) {
        if (const WebPicture* white = whitePatch(i)) {
            return white;
        }
    }
    return whitePatch(newSharedPage());
}

const WebPicture& WebPictures::softDot() {
    if (!hasSoftDot_) {
        hasSoftDot_ = true;
        const WebPicture* p = add(kSoftDotKey, makeSoftDot());
        if (p != nullptr) {
            softDot_ = *p;
        } else if (const WebPicture* white = anyWhitePatch()) {
            softDot_ = *white;
        } else {
            softDot_.page = 0;
        }
    }
    return softDot_;
}

} // namespace engine
