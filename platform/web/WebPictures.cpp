// WebPictures: decode once, bleed colour into transparent pixels and upload into page textures
// where PicturePages places each picture, as the desktop's atlas does on its SDL textures. Needs
// PngCodec, WebGL 2 and the log (tag "render").
#include "platform/web/WebPictures.h"

#include "engine/base/Log.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace engine {
namespace {

// Address of the first of four RGBA bytes of pixel (x, y), with rows packed without gaps: in a
// picture 10 wide, (3, 2) is at byte (2 * 10 + 3) * 4 = 92. Nothing is range checked, so callers
// keep x and y inside the picture.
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
            // The mean is not weighted by alpha: a neighbour with alpha 1 counts as much as a
            // solid one. Two neighbours with red 200 and 101 give 301 / 2 = 150.
            unsigned r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Neighbours beyond the border are skipped, not wrapped, and the pixel itself
                    // drops out here because its own alpha is 0.
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || px(nx, ny)[3] == 0) {
                        continue;
                    }
                    r += px(nx, ny)[0];
                    g += px(nx, ny)[1];
                    b += px(nx, ny)[2];
                    ++n;
                }
            }
            // The colour reaches just one pixel outwards: a transparent pixel without a visible
            // neighbour keeps the colour it had, which also avoids dividing by zero. One pixel
            // matters because the pages are sampled with GL_LINEAR, which mixes adjacent colours
            // even where alpha is 0.
            if (n > 0) {
                std::uint8_t* out = at(img, x, y);
                out[0] = static_cast<std::uint8_t>(r / n);
                out[1] = static_cast<std::uint8_t>(g / n);
                out[2] = static_cast<std::uint8_t>(b / n);
            }
        }
    }
}

// Looks at each fourth byte, the alpha, and stops at the first that is not 255, so even 254 makes
// the picture count as not opaque.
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
    // A 2 x 1 picture A B becomes 4 x 3, with every row A A B B. The source must be at least 1 x
    // 1, since the clamp and the edge copies below need a pixel to repeat.
    RgbaImage f;
    f.width = s.width + 2;
    f.height = s.height + 2;
    f.pixels.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 4, 0);
    const size_t row = static_cast<size_t>(s.width) * 4;
    for (int y = 0; y < f.height; ++y) {
        // For a height of 3, y from 0 to 4 reads source rows 0, 0, 1, 2, 2. The corners follow
        // from this, as the first and last rows get their side pixels like the others.
        const int sy = std::clamp(y - 1, 0, s.height - 1);
        const std::uint8_t* src = s.pixels.data() + static_cast<size_t>(sy) * row;
        std::uint8_t* dst = at(f, 0, y);
        std::memcpy(dst + 4, src, row);
        std::memcpy(dst, src, 4);
        std::memcpy(dst + 4 + row, src + row - 4, 4);
    }
    return f;
}

// GL reads r.w * r.h * 4 bytes whatever size the image states, so the two must agree. The texture
// is left bound afterwards.
void upload(unsigned texture, const PixelRect& r, const RgbaImage& pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.pixels.data());
}

} // namespace

// Must happen here and not in the base destructor: by then textures_ is gone and virtual calls no
// longer reach freeTexture. The GL context has to be still current.
WebPictures::~WebPictures() {
    dropAllPages();
}

unsigned WebPictures::pageTexture(int page) const {
    if (page < 0 || page >= static_cast<int>(textures_.size())) {
        return 0;
    }
    return textures_[static_cast<size_t>(page)];
}

bool WebPictures::makeTexture(int page, int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage of a single level and fixed size: later uploads replace parts of it with
    // glTexSubImage2D, and the minifying filter above must be one that needs no mipmaps.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    if (t == 0 || glGetError() != GL_NO_ERROR) {
        log(LogPriority::Error, "render", "cannot create a %dx%d texture", w, h);
        if (t != 0) {
            glDeleteTextures(1, &t);
        }
        return false;
    }
    // Pages may arrive with gaps: page 3 on a list of one grows it to four, with 0 in the slots
    // between. On failure the list stays as it was.
    if (textures_.size() <= static_cast<size_t>(page)) {
        textures_.resize(static_cast<size_t>(page) + 1, 0);
    }
    textures_[static_cast<size_t>(page)] = t;
    return true;
}

// The slot is zeroed, not erased, so the numbers of the other pages stay valid. The page must
// already have a slot.
void WebPictures::freeTexture(int page) {
    const GLuint t = textures_[static_cast<size_t>(page)];
    glDeleteTextures(1, &t);
    textures_[static_cast<size_t>(page)] = 0;
}

void WebPictures::fillWhite(int page, const PixelRect& r) {
    RgbaImage white;
    white.width = r.w;
    white.height = r.h;
    white.pixels.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h) * 4, 0xff);
    upload(textures_[static_cast<size_t>(page)], r, white);
}

const PagedPicture* WebPictures::picture(const std::string& path) {
    // A path already answered for costs neither a read nor a decode.
    if (const auto known = lookUp(path)) {
        return *known;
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

const PagedPicture* WebPictures::pictureFromMemory(const std::string& key,
                                                   const std::string& bytes) {
    // Only the key is compared: once it is known, the bytes passed are ignored, so different
    // pictures need different keys.
    if (const auto known = lookUp(key)) {
        return *known;
    }
    // Checked on the still compressed bytes, before decodePng allocates room for the pixels.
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

const PagedPicture* WebPictures::add(const std::string& key, RgbaImage s) {
    // Bleeding comes before framing, so that the repeated edge carries the bled colours too. It
    // leaves alpha alone, so the opaque flag stays true to the pixels uploaded.
    const bool opaque = hasNoTransparentPixel(s);
    if (!opaque) {
        bleedColour(s);
    }
    // Has to precede the read of textures_ below, which makeTexture may have to extend for a new
    // page.
    const std::optional<Placement> at = place(key, s.width, s.height);
    if (!at) {
        return refuse(key);
    }
    const unsigned texture = textures_[static_cast<size_t>(at->page)];
    // The placed rectangle covers the picture without its frame: for 32 x 16 at (10, 20), the
    // upload is 34 x 18 at (9, 19). A shared picture therefore needs a free pixel on every side.
    if (at->shared) {
        // The picture with its edge repeated one pixel outwards, uploaded in one piece.
        upload(texture, {at->rect.x - 1, at->rect.y - 1, at->rect.w + 2, at->rect.h + 2},
               framed(s));
    } else {
        upload(texture, at->rect, s);
    }
    return remember(key, *at, opaque);
}

const PagedPicture* WebPictures::addSoftDot(const std::string& key) {
    RgbaImage s;
    s.width = s.height = kSoftDotSize;
    s.pixels.assign(static_cast<size_t>(kSoftDotSize * kSoftDotSize * 4), 0);
    for (int y = 0; y < kSoftDotSize; ++y) {
        for (int x = 0; x < kSoftDotSize; ++x) {
            std::uint8_t* p = at(s, x, y);
            // White even where alpha is 0, so the bleeding in add averages white with white and
            // changes nothing; only alpha shapes the dot.
            p[0] = p[1] = p[2] = 255;
            p[3] = softDotAlpha(x, y);
        }
    }
    return add(key, std::move(s));
}

} // namespace engine
