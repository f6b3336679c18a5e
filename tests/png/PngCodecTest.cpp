// The engine's PNG codec (engine/render/PngCodec, on libpng), for the desktop and the browser
// alike: every kind of PNG decodes to the pixels SDL_image gave for the same file (the desktop's
// path before: SDL_image, then ARGB8888), in either byte order; damaged or hostile files are
// refused with libpng's reason and nothing on stderr; what the encoder writes reads back
// unchanged. The fixtures are small pictures made with ImageMagick from one of the game's
// pictures, one for each colour type, bit depth and interlacing.
#include "engine/render/PngCodec.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = std::string(PLANECARE_SOURCE_DIR) + "/tests/png/fixtures/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes with stderr captured: libpng's own messages must never reach it.
bool decode(const std::string& bytes, engine::PixelImage& out, std::string& why,
            engine::PixelOrder order = engine::PixelOrder::Rgba) {
    ::testing::internal::CaptureStderr();
    const bool ok = engine::decodePng(bytes, order, out, why);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    return ok;
}

// What the desktop's atlas gets: SDL_image's picture converted to ARGB8888, as R, G, B, A bytes.
engine::PixelImage desktopDecode(const std::string& path) {
    engine::PixelImage out;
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

TEST_P(PngCodecKinds, DecodesToSdlImagesPixelsInEitherOrder) {
    const std::string path = kFixtures + GetParam();
    const engine::PixelImage before = desktopDecode(path);
    for (const engine::PixelOrder order : {engine::PixelOrder::Rgba, engine::PixelOrder::Bgra}) {
        SCOPED_TRACE(order == engine::PixelOrder::Rgba ? "RGBA" : "BGRA");
        engine::PixelImage decoded;
        std::string why;
        ASSERT_TRUE(decode(readFile(path), decoded, why, order)) << why;
        EXPECT_EQ(why, "") << "no warnings for a sound file";
        ASSERT_EQ(decoded.width, before.width);
        ASSERT_EQ(decoded.height, before.height);
        ASSERT_EQ(decoded.pixels.size(), static_cast<size_t>(decoded.width * decoded.height * 4));
        const std::array<size_t, 4> from = order == engine::PixelOrder::Rgba
                                               ? std::array<size_t, 4>{0, 1, 2, 3}
                                               : std::array<size_t, 4>{2, 1, 0, 3};
        int differing = 0;
        for (size_t i = 0; i < decoded.pixels.size(); i += 4) {
            // A fully transparent pixel's colour is not part of the picture.
            const bool hidden = decoded.pixels[i + 3] == 0 && before.pixels[i + 3] == 0;
            for (size_t k = 0; k < 4 && !hidden; ++k) {
                if (decoded.pixels[i + k] != before.pixels[i + from[k]]) {
                    ++differing;
                    break;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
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
        {"cut before the end", good.substr(0, good.size() - 8)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        engine::PixelImage out;
        std::string why;
        EXPECT_FALSE(decode(bytes, out, why));
        EXPECT_FALSE(why.empty());
    }
    // A damaged text chunk: skipped, and libpng's warning comes back for the log line.
    ASSERT_NE(text, std::string::npos);
    badText[text + 6] = static_cast<char>(badText[text + 6] ^ 0x5a);
    engine::PixelImage out;
    std::string why;
    EXPECT_TRUE(decode(badText, out, why)) << why;
    EXPECT_NE(why.find("CRC"), std::string::npos) << why;
}

// Shrinking while it decodes: each pixel the mean of its block on premultiplied alpha (so that
// transparent pixels lend no colour), the edge blocks cut short; an interlaced picture, decoded
// whole first, gives the same as its plain twin.
TEST(PngCodec, ShrinksWhileItDecodesToTheMeanOfEachBlock) {
    for (const char* file : {"rgba8.png", "rgba8-interlaced.png", "rgb8-trns.png"}) {
        for (const int by : {2, 3, 8}) {
            SCOPED_TRACE(std::string(file) + " by " + std::to_string(by));
            const std::string bytes = readFile(kFixtures + file);
            engine::PixelImage full, small;
            std::string why;
            ASSERT_TRUE(decode(bytes, full, why));
            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(engine::decodePng(bytes, engine::PixelOrder::Rgba, small, why, by));
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
            ASSERT_EQ(small.width, (full.width + by - 1) / by);
            ASSERT_EQ(small.height, (full.height + by - 1) / by);
            std::vector<std::uint8_t> expected;
            for (int oy = 0; oy < small.height; ++oy) {
                for (int ox = 0; ox < small.width; ++ox) {
                    std::uint64_t sum[4] = {}, n = 0;
                    for (int y = oy * by; y < std::min(full.height, (oy + 1) * by); ++y) {
                        for (int x = ox * by; x < std::min(full.width, (ox + 1) * by); ++x) {
                            const std::uint8_t* p =
                                &full.pixels[(static_cast<std::size_t>(y) * full.width + x) * 4];
                            for (int k = 0; k < 3; ++k) {
                                sum[k] += std::uint64_t{p[k]} * p[3];
                            }
                            sum[3] += p[3];
                            ++n;
                        }
                    }
                    for (int k = 0; k < 3; ++k) {
                        expected.push_back(static_cast<std::uint8_t>(
                            sum[3] == 0 ? 0 : (sum[k] + sum[3] / 2) / sum[3]));
                    }
                    expected.push_back(static_cast<std::uint8_t>((sum[3] + n / 2) / n));
                }
            }
            EXPECT_EQ(small.pixels, expected);
        }
    }
}

TEST(PngCodec, WhatItWritesReadsBackTheSame) {
    engine::PixelImage image;
    image.width = 7;
    image.height = 5;
    for (int i = 0; i < image.width * image.height * 4; ++i) {
        image.pixels.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
    engine::PixelImage back;
    std::string why;
    ASSERT_TRUE(decode(engine::encodePng(image), back, why)) << why;
    EXPECT_EQ(why, "");
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.pixels, image.pixels);
}

} // namespace
