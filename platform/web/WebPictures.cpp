// WebPictures: decode once, bleed colour into transparent pixels, pack onto pages, as the
// desktop's atlas does on its surfaces. Needs PngCodec and the log (tag "render").
#include "platform/web/WebPictures.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {
namespace {

constexpr int kSoftDotSize = 32;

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

// The picture's outermost pixels repeated one pixel outwards.
void extrude(RgbaImage& page, const PixelRect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::memcpy(at(page, r.x - 1, y), at(page, r.x, y), 4);
        std::memcpy(at(page, r.x + r.w, y), at(page, r.x + r.w - 1, y), 4);
    }
    const size_t bytes = static_cast<size_t>(r.w + 2) * 4;
    std::memcpy(at(page, r.x - 1, r.y - 1), at(page, r.x - 1, r.y), bytes);
    std::memcpy(at(page, r.x - 1, r.y + r.h), at(page, r.x - 1, r.y + r.h - 1), bytes);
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

} // namespace

WebPictures& WebPictures::instance() {
    static WebPictures pictures;
    return pictures;
}

PictureRegion WebPictures::regionOf(int page, const PixelRect& r) const {
    const RgbaImage& s = pages_[static_cast<size_t>(page)].image;
    const auto w = static_cast<float>(s.width);
    const auto h = static_cast<float>(s.height);
    PictureRegion p;
    p.page = page;
    p.u0 = static_cast<float>(r.x) / w;
    p.v0 = static_cast<float>(r.y) / h;
    p.u1 = static_cast<float>(r.x + r.w) / w;
    p.v1 = static_cast<float>(r.y + r.h) / h;
    return p;
}

const PictureRegion* WebPictures::remember(const std::string& key, int page,
                                           const PixelRect& rect) {
    auto& slot = byKey_[key];
    slot = std::make_unique<PictureRegion>(regionOf(page, rect));
    return slot.get();
}

const PictureRegion* WebPictures::picture(const std::string& path) {
    auto it = byKey_.find(path);
    if (it != byKey_.end()) {
        return it->second.get();
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RgbaImage decoded;
    std::string why = "missing or unreadable file";
    if (!in.bad() && !bytes.empty() &&
        decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), decoded,
                  why)) {
        return add(path, std::move(decoded));
    }
    log(LogPriority::Warn, "render", "cannot decode picture %s (%s); drawing a magenta box",
        path.c_str(), why.c_str());
    byKey_[path] = nullptr;
    return nullptr;
}

const PictureRegion* WebPictures::pictureFromMemory(const std::string& key,
                                                    const std::string& bytes) {
    auto it = byKey_.find(key);
    if (it != byKey_.end()) {
        return it->second.get();
    }
    RgbaImage decoded;
    std::string why;
    if (decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), decoded,
                  why)) {
        return add(key, std::move(decoded));
    }
    log(LogPriority::Warn, "render", "cannot decode embedded picture of %s (%s)", key.c_str(),
        why.c_str());
    byKey_[key] = nullptr;
    return nullptr;
}

const PictureRegion* WebPictures::add(const std::string& key, RgbaImage s) {
    bleedColour(s);
    if (s.width >= kSharedLimit || s.height >= kSharedLimit) {
        Page page;
        const PixelRect whole{0, 0, s.width, s.height};
        page.image = std::move(s);
        page.additions.push_back(whole);
        pages_.push_back(std::move(page));
        return remember(key, pageCount() - 1, whole);
    }
    const int w = s.width + 2 * kPadding;
    const int h = s.height + 2 * kPadding;
    int x = 0, y = 0;
    int pageIndex = -1;
    for (int i = 0; i < pageCount() && pageIndex < 0; ++i) {
        if (pages_[static_cast<size_t>(i)].shared &&
            packOnPage(pages_[static_cast<size_t>(i)], w, h, x, y)) {
            pageIndex = i;
        }
    }
    if (pageIndex < 0) {
        pageIndex = newSharedPage();
        if (!packOnPage(pages_[static_cast<size_t>(pageIndex)], w, h, x, y)) {
            log(LogPriority::Warn, "render", "no room for picture %s", key.c_str());
            byKey_[key] = nullptr;
            return nullptr;
        }
    }
    Page& page = pages_[static_cast<size_t>(pageIndex)];
    const PixelRect dst{x + kPadding, y + kPadding, s.width, s.height};
    for (int row = 0; row < s.height; ++row) {
        std::memcpy(at(page.image, dst.x, dst.y + row), at(s, 0, row),
                    static_cast<size_t>(s.width) * 4);
    }
    extrude(page.image, dst);
    page.additions.push_back({dst.x - 1, dst.y - 1, dst.w + 2, dst.h + 2});
    return remember(key, pageIndex, dst);
}

int WebPictures::newSharedPage() {
    Page page;
    page.image.width = page.image.height = kPageSize;
    page.image.pixels.assign(static_cast<size_t>(kPageSize) * kPageSize * 4, 0);
    page.shared = true;
    int x = 0, y = 0;
    packOnPage(page, kWhiteSize, kWhiteSize, x, y);
    for (int row = 0; row < kWhiteSize; ++row) {
        std::memset(at(page.image, x, y + row), 0xff, static_cast<size_t>(kWhiteSize) * 4);
    }
    page.additions.push_back({x, y, kWhiteSize, kWhiteSize});
    pages_.push_back(std::move(page));
    const int index = pageCount() - 1;
    // Only the inner texels: filtering at the edge of the patch must still read pure white.
    pages_.back().white = regionOf(index, {x + 2, y + 2, kWhiteSize - 4, kWhiteSize - 4});
    pages_.back().hasWhite = true;
    return index;
}

bool WebPictures::packOnPage(Page& page, int w, int h, int& x, int& y) {
    if (w > kPageSize || h > kPageSize) {
        return false;
    }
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
    x = best->x;
    y = best->y;
    best->x += w;
    return true;
}

const PictureRegion* WebPictures::whitePatch(int page) {
    if (page < 0 || page >= pageCount()) {
        return nullptr;
    }
    const Page& p = pages_[static_cast<size_t>(page)];
    return p.hasWhite ? &p.white : nullptr;
}

const PictureRegion* WebPictures::anyWhitePatch() {
    for (int i = 0; i < pageCount(); ++i) {
        if (pages_[static_cast<size_t>(i)].shared) {
            return whitePatch(i);
        }
    }
    return whitePatch(newSharedPage());
}

const PictureRegion& WebPictures::softDot() {
    if (!hasSoftDot_) {
        hasSoftDot_ = true;
        const PictureRegion* p = add("<soft dot>", makeSoftDot());
        if (p != nullptr) {
            softDot_ = *p;
        } else if (const PictureRegion* white = anyWhitePatch()) {
            softDot_ = *white;
        } else {
            softDot_.page = 0;
        }
    }
    return softDot_;
}

} // namespace engine
