// The page keeping both platforms' picture sources share, without pixels: where pictures go on
// the pages, what keepOnly() gives back for later pictures, and a page that cannot be made. The
// pictures here are keys "WxH" of that size; the textures are only counted.
#include "engine/render/PicturePages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace engine;

namespace {

class CountedPages : public PicturePages {
public:
    ~CountedPages() override { dropAllPages(); }

    const PagedPicture* picture(const std::string& key) override {
        if (const auto known = lookUp(key)) {
            return *known;
        }
        int w = 0, h = 0;
        if (std::sscanf(key.c_str(), "%dx%d", &w, &h) != 2) {
            return refuse(key);
        }
        const auto at = place(key, w, h);
        return at ? remember(key, *at, false) : refuse(key);
    }
    const PagedPicture* pictureFromMemory(const std::string& key, const std::string&) override {
        return picture(key);
    }

    std::set<int> textures; // pages with a texture now
    int made = 0;
    bool canMake = true;

private:
    bool makeTexture(int page, int, int) override {
        if (!canMake) {
            return false;
        }
        ++made;
        return textures.insert(page).second;
    }
    void freeTexture(int page) override { textures.erase(page); }
    void fillWhite(int, const PixelRect&) override {}
    const PagedPicture* addSoftDot(const std::string& key) override {
        const auto at = place(key, kSoftDotSize, kSoftDotSize);
        return at ? remember(key, *at, false) : nullptr;
    }
};

void expectRect(const PixelRect& r, PixelRect expected) {
    EXPECT_EQ(r.x, expected.x);
    EXPECT_EQ(r.y, expected.y);
    EXPECT_EQ(r.w, expected.w);
    EXPECT_EQ(r.h, expected.h);
}

} // namespace

TEST(PicturePages, SmallPicturesShareAPageWithItsWhitePatchAndBigOnesGetTheirOwn) {
    CountedPages pages;
    const PagedPicture* small = pages.picture("10x10");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->page, 0);
    // The white patch took the first shelf (8 high); the picture and its padding start the next.
    expectRect(small->slot, {0, 8, 14, 14});
    expectRect(small->rect, {2, 10, 10, 10});
    EXPECT_FLOAT_EQ(small->u0, 2.0f / 2048);
    EXPECT_FLOAT_EQ(small->v1, 20.0f / 2048);
    const PagedPicture* white = pages.whitePatch(0);
    ASSERT_NE(white, nullptr);
    expectRect(white->rect, {2, 2, 4, 4}); // the inner texels only
    EXPECT_TRUE(white->opaque);

    const PagedPicture* big = pages.picture("600x20");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->page, 1);
    expectRect(big->rect, {0, 0, 600, 20});
    EXPECT_FLOAT_EQ(big->u1, 1.0f);
    EXPECT_EQ(pages.whitePatch(1), nullptr);
    EXPECT_EQ(pages.picture("12x12")->page, 0) << "back on the shared page";

    EXPECT_EQ(pages.textureCount(), 2);
    EXPECT_EQ(pages.textureBytes(), std::size_t{2048 * 2048 * 4 + 600 * 20 * 4});
    EXPECT_EQ(pages.pictureCount(), 3);
    EXPECT_EQ(pages.picture("10x10"), small) << "kept, not placed again";
}

TEST(PicturePages, WhatKeepOnlyDropsMakesRoomForLaterPictures) {
    CountedPages pages;
    const PixelRect freed = pages.picture("12x12")->slot;
    pages.picture("10x10");
    pages.picture("600x20");
    const PagedPicture dot = pages.softDot();
    pages.keepOnly({"10x10"});
    EXPECT_EQ(pages.textures, (std::set<int>{0})) << "the big picture's page goes";
    EXPECT_EQ(pages.pictureCount(), 2) << "the soft dot stays";

    // A picture of the same size or smaller takes the freed slot; a new page the freed number.
    expectRect(pages.picture("11x11")->slot, freed);
    EXPECT_EQ(pages.picture("700x30")->page, 1);
    EXPECT_EQ(pages.softDot().page, dot.page);

    pages.keepOnly({});
    EXPECT_EQ(pages.textures, (std::set<int>{0})) << "the soft dot's page stays";
}

TEST(PicturePages, APageThatCannotBeMadeRefusesItsPictureOnce) {
    CountedPages pages;
    pages.canMake = false;
    EXPECT_EQ(pages.picture("600x600"), nullptr);
    EXPECT_EQ(pages.picture("10x10"), nullptr);
    pages.canMake = true;
    EXPECT_EQ(pages.picture("600x600"), nullptr) << "not tried again";
    EXPECT_EQ(pages.made, 0);
    EXPECT_NE(pages.anyWhitePatch(), nullptr) << "a shared page once one can be made";
    EXPECT_EQ(pages.textureCount(), 1);
}
