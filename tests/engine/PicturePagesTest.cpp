// The page keeping and pixel work every platform's pictures share: where pictures go on the
// pages, what keepOnly() gives back for later pictures, a page that cannot be made, and what is
// uploaded (the opaque test, the colour bled into transparent pixels, the repeated edge), the
// load size of pre-scaled pictures and the box filter that makes them. The pictures here are
// keys "WxH" of that size, added as pixels; the textures are only recorded.
#include "engine/render/PicturePages.h"
#include "engine/base/Log.h"
#include "engine/render/Resample.h"

#include "../engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using namespace engine;

namespace {

class CountedTextures : public PageTextures {
public:
    std::set<int> textures; // pages with a texture now
    int made = 0;
    bool canMake = true;
    struct Upload {
        int page;
        PixelRect rect;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Upload> uploads;

    bool createTexture(int page, int, int) override {
        if (!canMake) {
            return false;
        }
        ++made;
        return textures.insert(page).second;
    }
    void updateTexture(int page, const PixelRect& r, const std::uint8_t* pixels) override {
        uploads.push_back({page, r, {pixels, pixels + static_cast<std::size_t>(r.w * r.h * 4)}});
    }
    void freeTexture(int page) override { textures.erase(page); }
};

// A picture "WxH" of grey pixels, half transparent unless `opaque`.
const PagedPicture* picture(PicturePages& pages, const std::string& key, bool opaque = false) {
    int w = 0, h = 0;
    std::sscanf(key.c_str(), "%dx%d", &w, &h);
    PixelImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w * h * 4), opaque ? 0xff : 0x80);
    return pages.add(key, std::move(img));
}

void expectRect(const PixelRect& r, PixelRect expected) {
    EXPECT_EQ(r.x, expected.x);
    EXPECT_EQ(r.y, expected.y);
    EXPECT_EQ(r.w, expected.w);
    EXPECT_EQ(r.h, expected.h);
}

} // namespace

TEST(PicturePages, PicturesAskedForTogetherShareAPageMadeJustLargeEnough) {
    CountedTextures textures;
    PicturePages pages(textures, true); // made on the worker thread
    const std::string dir = enginetest::fixtureDir() + "/";
    for (const char* name : {"p10x10.png", "p12x12.png", "p20x30.png", "p600x20.png"}) {
        int w = 0, h = 0;
        std::sscanf(name, "p%dx%d", &w, &h);
        enginetest::writePng(name, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        pages.request(dir + name, {});
    }
    EXPECT_TRUE(pages.installReady(5.0));
    EXPECT_EQ(pages.pictureCount(), 4);

    const PagedPicture* big = pages.picture(dir + "p600x20.png");
    ASSERT_NE(big, nullptr);
    expectRect(big->rect, {0, 0, 600, 20});
    EXPECT_FLOAT_EQ(big->u1, 1.0f);
    EXPECT_EQ(pages.whitePatch(big->page), nullptr) << "a page of its own";

    // The white patch's shelf, then the tallest first: 20 x 30 and its padding on a shelf of
    // its own, 12 x 12 and 10 x 10 side by side on the next.
    const PagedPicture* tall = pages.picture(dir + "p20x30.png");
    const PagedPicture* small = pages.picture(dir + "p10x10.png");
    ASSERT_NE(tall, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->page, tall->page);
    expectRect(tall->slot, {0, 8, 24, 34});
    expectRect(small->rect, {18, 44, 10, 10});
    EXPECT_EQ(pages.pageWidth(small->page), 30);
    EXPECT_EQ(pages.pageHeight(small->page), 58);
    EXPECT_FLOAT_EQ(small->u0 * 30, 18) << "texture coordinates of that page";
    const PagedPicture* white = pages.whitePatch(small->page);
    ASSERT_NE(white, nullptr);
    expectRect(white->rect, {2, 2, 4, 4}); // the inner texels only
    EXPECT_TRUE(white->opaque);
    EXPECT_EQ(pages.textureBytes(), std::size_t{600 * 20 * 4 + 30 * 58 * 4});
    EXPECT_EQ(pages.picture(dir + "p10x10.png"), small) << "kept, not made again";
}

TEST(PicturePages, APictureAloneGoesWhereThereIsRoomElseOnAPageOfItsSize) {
    CountedTextures textures;
    PicturePages pages(textures);
    const PagedPicture* first = picture(pages, "12x12");
    EXPECT_EQ(pages.pageWidth(first->page), 16);
    EXPECT_EQ(pages.pageHeight(first->page), 24) << "its slot below its page's white patch";
    const PagedPicture* second = picture(pages, "10x10");
    EXPECT_NE(second->page, first->page) << "no room left on the first";
    const int firstPage = first->page;
    picture(pages, "600x20");
    const PagedPicture dot = pages.softDot();
    pages.keepOnly({"10x10"});
    EXPECT_EQ(pages.pictureCount(), 2) << "the soft dot stays";
    EXPECT_EQ(textures.textures.size(), 2u) << "the first page and the big picture's go";
    EXPECT_EQ(picture(pages, "700x30")->page, firstPage) << "a new page takes a freed number";
    EXPECT_EQ(pages.softDot().page, dot.page);
}

TEST(PicturePages, APageThatCannotBeMadeRefusesItsPictureOnce) {
    CountedTextures textures;
    PicturePages pages(textures);
    textures.canMake = false;
    EXPECT_EQ(picture(pages, "600x600"), nullptr);
    EXPECT_EQ(picture(pages, "10x10"), nullptr);
    textures.canMake = true;
    EXPECT_EQ(pages.pictureFromMemory("600x600", ""), nullptr) << "not tried again";
    EXPECT_EQ(textures.made, 0);
    EXPECT_NE(pages.anyWhitePatch(), nullptr) << "a shared page once one can be made";
    EXPECT_EQ(pages.textureCount(), 1);
}

TEST(PicturePages, UploadsBleedTransparentPixelsAndRepeatTheEdge) {
    CountedTextures textures;
    PicturePages pages(textures);
    // 2 x 1: a red pixel and a transparent black one.
    PixelImage img;
    img.width = 2;
    img.height = 1;
    img.pixels = {200, 10, 20, 255, 0, 0, 0, 0};
    const PagedPicture* pic = pages.add("red", img);
    ASSERT_NE(pic, nullptr);
    EXPECT_FALSE(pic->opaque);
    ASSERT_EQ(textures.uploads.size(), 2u) << "the white patch, then the picture";
    EXPECT_EQ(textures.uploads[0].pixels, std::vector<std::uint8_t>(8 * 8 * 4, 0xff));
    const CountedTextures::Upload& up = textures.uploads[1];
    expectRect(up.rect, {pic->rect.x - 1, pic->rect.y - 1, 4, 3});
    // Each row: the edge, red, red's colour at alpha 0, the edge again; three rows alike.
    const std::vector<std::uint8_t> row = {200, 10, 20, 255, 200, 10, 20, 255,
                                           200, 10, 20, 0,   200, 10, 20, 0};
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 3; ++y) {
        expected.insert(expected.end(), row.begin(), row.end());
    }
    EXPECT_EQ(up.pixels, expected);

    EXPECT_TRUE(picture(pages, "3x3", true)->opaque);
    const PagedPicture* own = picture(pages, "512x2", true);
    EXPECT_EQ(textures.uploads.back().rect.w, 512) << "a page of its own: no frame";
    EXPECT_EQ(pages.whitePatch(own->page), nullptr);
}

TEST(PicturePages, PreScaledPicturesGetTheirDrawnSizeWithinBounds) {
    CountedTextures textures;
    PicturePages pages(textures);
    EXPECT_EQ(pages.loadSize(40, 20, {90, 15}).w, 40) << "decoded size until a scale is set";
    EXPECT_TRUE(pages.setScale(1.25f, 0.9375f));
    const struct {
        const char* name;
        Size drawn;
        int w, h;
    } cases[] = {
        {"not known: the output's scale", {0, 0}, 50, 19},
        {"its drawn size", {44.4f, 15}, 44, 15},
        {"growing in from nothing: half", {1, 1}, 25, 9},
        {"zoomed far in: twice", {400, 400}, 100, 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelRect r = pages.loadSize(40, 20, c.drawn);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
    picture(pages, "10x10");
    EXPECT_FALSE(pages.setScale(1.25f, 0.9375f)) << "the same scale keeps them";
    EXPECT_TRUE(pages.setScale(1.5f, 1.5f));
    EXPECT_EQ(pages.pictureCount(), 0) << "another scale: made anew as they are asked for";
    EXPECT_TRUE(textures.textures.empty());
}

// The pictures' memory budget (80 MB here, at one texel per unit): a picture that would take the
// pages past it, or more than an eighth of it alone, is made smaller, and one that does not fit
// even at a sixteenth of its size is not drawn; each says so in one line, however often it is
// made.
TEST(PicturePages, PicturesPastTheMemoryBudgetAreMadeSmallerOrNotAtAllOneLineEach) {
    CountedTextures textures;
    PicturePages pages(textures);
    ASSERT_EQ(pages.budgetBytes(), PicturePages::kBudgetBytes);
    const auto flat = [](int side) {
        PixelImage img;
        img.width = img.height = side;
        img.pixels.assign(static_cast<std::size_t>(side) * side * 4, 0xff);
        return encodePng(img);
    };
    const std::string big = flat(3000);  // 34 MB: more than an eighth of the budget
    const std::string page = flat(1600); // 10 MB: an eighth of it
    clearLogHistory();
    const auto linesAbout = [](const std::string& key) {
        int n = 0;
        for (const std::string& line : logHistory()) {
            n += line.find("picture " + key + " ") != std::string::npos ? 1 : 0;
        }
        return n;
    };
    const PagedPicture* first = pages.pictureFromMemory("big", big);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect.w, 1500) << "half of it fits an eighth of the budget";
    EXPECT_EQ(linesAbout("big"), 1);
    // Pictures of 1600 x 1600 until the budget has no room for one even at a
    // sixteenth of its size: the first ones as they are, then smaller ones, then none.
    int asIs = 0, smaller = 0;
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i) {
        const std::string key = "p" + std::to_string(i);
        SCOPED_TRACE(key);
        const PagedPicture* p = pages.pictureFromMemory(key, page);
        EXPECT_LE(pages.textureBytes(), pages.budgetBytes());
        if (p == nullptr) {
            EXPECT_EQ(linesAbout(key), 1) << "drawn as the magenta box";
            refused = true;
            continue;
        }
        (p->rect.w == 1600 ? asIs : smaller) += 1;
        EXPECT_EQ(linesAbout(key), p->rect.w == 1600 ? 0 : 1);
        EXPECT_TRUE(p->rect.w >= 100 && 1600 % p->rect.w == 0) << "halved, at most four times";
    }
    EXPECT_EQ(asIs, 7) << "7 x 9.8 MB and the 8.6 MB of the first within the 80";
    EXPECT_GE(smaller, 1);
    EXPECT_TRUE(refused);
    pages.keepOnly({});
    EXPECT_EQ(pages.pictureFromMemory("big", big)->rect.w, 1500);
    EXPECT_EQ(linesAbout("big"), 1) << "said once";
    const std::string many = [&] {
        std::string lines;
        for (const std::string& line : logHistory()) {
            lines += line + "\n";
        }
        return lines;
    }();
    EXPECT_NE(many.find("memory budget (80 MB)"), std::string::npos) << many;
}

TEST(Resample, AveragesTheAreaEachPixelCoversWithoutDarkFringes) {
    const auto image = [](int w, std::vector<std::uint8_t> px) {
        PixelImage img;
        img.width = w;
        img.height = 1;
        img.pixels = std::move(px);
        return img;
    };
    // Growing, only the texel borders blend; shrinking, each pixel is the mean of its area.
    EXPECT_EQ(resample(image(2, {200, 0, 0, 255, 0, 0, 200, 255}), 4, 1).pixels,
              (std::vector<std::uint8_t>{200, 0, 0, 255, 200, 0, 0, 255, 0, 0, 200, 255, 0, 0, 200,
                                         255}));
    EXPECT_EQ(resample(image(3, {90, 0, 0, 255, 0, 90, 0, 255, 0, 0, 90, 255}), 2, 1).pixels,
              (std::vector<std::uint8_t>{60, 30, 0, 255, 0, 30, 60, 255}));
    // A transparent pixel lends no colour: the edge is red at half opacity, not dark red.
    EXPECT_EQ(resample(image(2, {200, 0, 0, 255, 0, 0, 0, 0}), 1, 1).pixels,
              (std::vector<std::uint8_t>{200, 0, 0, 128}));
}
