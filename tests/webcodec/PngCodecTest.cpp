// The browser build's PNG codec (platform/web/PngCodec), natively: every kind of PNG decodes to
// the pixels the desktop's image library gives for the same file (the desktop atlas's path:
// SDL_image, then ARGB8888), damaged or hostile files are refused with a reason, and what the
// encoder writes reads back unchanged. The fixtures are small pictures made with ImageMagick from
// one of the game's pictures, one for each colour type, bit depth and interlacing.
#include "platform/web/PngCodec.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(PLANECARE_SOURCE_DIR) + "/tests/webcodec/fixtures/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool decode(const std::string& bytes, engine::RgbaImage& out, std::string& why) {
    return engine::decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out,
                             why);
}

// What the desktop's atlas gets: SDL_image's picture converted to ARGB8888, as R, G, B, A bytes.
engine::RgbaImage desktopDecode(const std::string& path) {
    engine::RgbaImage out;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        return out;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (s == nullptr) {
        return out;
    }
    out.width = s->w;
    out.height = s->h;
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 p = row[x];
            for (const int shift : {16, 8, 0, 24}) {
                out.pixels.push_back(static_cast<std::uint8_t>(p >> shift));
            }
        }
    }
    SDL_FreeSurface(s);
    return out;
}

class PngCodecKinds : public ::testing::TestWithParam<const char*> {};

TEST_P(PngCodecKinds, DecodesToTheDesktopsPixels) {
    const std::string path = kFixtures + GetParam();
    engine::RgbaImage web;
    std::string why;
    ASSERT_TRUE(decode(readFile(path), web, why)) << why;
    const engine::RgbaImage desktop = desktopDecode(path);
    ASSERT_EQ(web.width, desktop.width);
    ASSERT_EQ(web.height, desktop.height);
    ASSERT_EQ(web.pixels.size(), static_cast<size_t>(web.width * web.height * 4));
    int differing = 0;
    for (size_t i = 0; i < web.pixels.size(); i += 4) {
        // A fully transparent pixel's colour is not part of the picture.
        const bool hidden = web.pixels[i + 3] == 0 && desktop.pixels[i + 3] == 0;
        for (size_t k = 0; k < 4 && !hidden; ++k) {
            if (web.pixels[i + k] != desktop.pixels[i + k]) {
                ++differing;
                break;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PngCodecKinds,
                         ::testing::Values("rgba8.png", "rgba8-interlaced.png",
                                           "rgb8-interlaced.png", "rgb8-trns.png", "rgb16.png",
                                           "rgba16.png", "palette8.png", "palette4.png",
                                           "grey1.png", "grey2.png", "greyalpha8.png"));

TEST(PngCodec, RefusesDamagedFilesWithAReason) {
    const std::string good = readFile(kFixtures + "rgba8.png");
    ASSERT_GT(good.size(), 100u);
    // A byte of the picture data changed (its chunk's CRC no longer matches).
    std::string badData = good;
    const size_t idat = good.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    badData[idat + 10] = static_cast<char>(badData[idat + 10] ^ 0x5a);
    // The same in a text chunk: skipped, as libpng skips it.
    std::string badText = good;
    const size_t text = good.find("tEXt");
    // IHDR's width made 0x7f000018, its CRC made to match.
    std::string huge = good;
    huge[16] = '\x7f';
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
    for (int i = 0; i < 4; ++i) {
        huge[static_cast<size_t>(29 + i)] = static_cast<char>(crc >> (24 - 8 * i));
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"not a PNG", "GIF89a and then some more bytes of something else"},
        {"cut after the header", good.substr(0, 40)},
        {"cut in the data", good.substr(0, good.size() / 2)},
        {"damaged data", badData},
        {"too large", huge},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        engine::RgbaImage out;
        std::string why;
        EXPECT_FALSE(decode(bytes, out, why));
        EXPECT_FALSE(why.empty());
    }
    if (text != std::string::npos) {
        badText[text + 6] = static_cast<char>(badText[text + 6] ^ 0x5a);
        engine::RgbaImage out;
        std::string why;
        EXPECT_TRUE(decode(badText, out, why)) << why;
    }
}

TEST(PngCodec, WhatItWritesReadsBackTheSame) {
    engine::RgbaImage image;
    image.width = 7;
    image.height = 5;
    for (int i = 0; i < image.width * image.height * 4; ++i) {
        image.pixels.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
    engine::RgbaImage back;
    std::string why;
    ASSERT_TRUE(decode(engine::encodePng(image), back, why)) << why;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.pixels, image.pixels);
}

} // namespace
