// The engine's draw list without pixels: what a frame turns into (quads in drawing order, in
// window pixels), how quads batch into commands by page and blend mode, what is culled before
// its picture is even looked up, plain rectangles as fills, pre-scaled pictures on whole pixels,
// and the fade's black on top. The pictures come from a table: each name sits on a page of its
// own choosing, made at the size it is first drawn at.
// A 1024 x 768 output maps design units 1:1 onto pixels with y flipped.
#include "EngineTestSupport.h"

#include "engine/actions/Actions.h"
#include "engine/director/View.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/DrawListBuilder.h"
#include "engine/render/PicturePages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace engine;
using namespace enginetest;

namespace {

// Pages by picture name (the file part); white patches on the pages listed in `white`.
class TablePictures : public PictureSource {
public:
    std::map<std::string, int> pageOf = {
        {"a.png", 0}, {"b.png", 0}, {"c.png", 1}, {"opaque.png", 3}};
    std::map<int, PictureRegion> white = {{0, {0, 0.5f, 0.5f, 0.5f, 0.5f}}};
    std::vector<std::string> asked;

    const PictureRegion* picture(const std::string& path, Size drawn) override {
        const std::string name = path.substr(path.find_last_of('/') + 1);
        asked.push_back(name);
        auto it = pageOf.find(name);
        if (it == pageOf.end()) {
            return nullptr;
        }
        auto& r = regions_[name];
        r = {it->second, 0.0f, 0.0f, 0.25f, 0.5f, name == "opaque.png"};
        // Made at the drawn size, as pre-scaled pages make them (the texels' count rounded).
        r.width = static_cast<int>(std::lround(drawn.width));
        r.height = static_cast<int>(std::lround(drawn.height));
        return &r;
    }
    const PictureRegion* remake(const std::string& path, Size drawn) override {
        remade.push_back(drawn);
        return picture(path, drawn);
    }
    std::vector<Size> remade;
    void request(const std::string& path, Size drawn) override {
        requested.push_back(path.substr(path.find_last_of('/') + 1));
        picture(path, drawn);
    }
    bool installReady(double) override { return --pending < 0; }
    bool coming(const std::string& path) const override {
        return comingNames.count(path.substr(path.find_last_of('/') + 1)) != 0;
    }
    std::set<std::string> comingNames; // asked for and still being made
    std::vector<std::string> requested;
    int pending = 0; // calls of installReady that say the pictures are still coming
    void keepOnly(const std::unordered_set<std::string>& keep) override {
        kept.clear();
        for (const std::string& k : keep) {
            kept.insert(k.substr(k.find_last_of('/') + 1));
        }
        ++keeps;
    }
    std::set<std::string> kept;
    int keeps = 0;
    const PictureRegion* pictureFromMemory(const std::string&, const std::string&) override {
        return nullptr;
    }
    const PictureRegion& softDot() override { return dot_; }
    const PictureRegion* whitePatch(int page) override {
        auto it = white.find(page);
        return it != white.end() ? &it->second : nullptr;
    }
    const PictureRegion* anyWhitePatch() override { return whitePatch(0); }

private:
    std::map<std::string, PictureRegion> regions_;
    PictureRegion dot_{2, 0, 0, 1, 1};
};

class DrawListTest : public EngineTest {
protected:
    static void SetUpTestSuite() {
        writePng("a.png", 40, 20);
        writePng("b.png", 10, 10);
        writePng("c.png", 30, 30);
        writePng("missing_from_pages.png", 16, 8);
        writePng("opaque.png", 64, 64);
        writeFile("sparks.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                  "<key>maxParticles</key><integer>5</integer>"
                                  "<key>particleLifespan</key><real>0.5</real>"
                                  "<key>startParticleSize</key><real>8</real>"
                                  "<key>startColorAlpha</key><real>1</real>"
                                  "<key>finishColorAlpha</key><real>1</real>"
                                  "<key>blendFuncSource</key><integer>770</integer>"
                                  "<key>blendFuncDestination</key><integer>1</integer>"
                                  "</dict></plist>");
    }
    void SetUp() override {
        EngineTest::SetUp();
        scene_ = runScene();
    }

    Sprite* sprite(const char* file, Vec2 at, int z = 0, Node* parent = nullptr) {
        auto s = Sprite::create(file);
        s->setPosition(at);
        return (parent != nullptr ? parent : scene_)->addChild(std::move(s), z);
    }
    const DrawList& build() {
        builder_.build(director(), 1024, 768, pictures_, list_);
        return list_;
    }
    // Each command as "page:blend:quads", FillRect as "fill".
    std::string commands() const {
        std::string s;
        for (const DrawCommand& c : list_.commands) {
            if (!s.empty()) {
                s += ' ';
            }
            if (c.kind == DrawCommand::Kind::FillRect) {
                s += "fill";
                continue;
            }
            const char* blend = c.blend == DrawBlend::Additive ? ":add:"
                                : c.blend == DrawBlend::Opaque ? ":opaque:"
                                                               : ":n:";
            s += std::to_string(c.page) + blend + std::to_string(c.vertexCount / 4);
        }
        return s;
    }
    // The centre of every quad in drawing order, in design units (y up again).
    std::vector<Vec2> centres() const {
        std::vector<Vec2> out;
        for (const DrawCommand& c : list_.commands) {
            for (int q = 0; q < c.vertexCount / 4; ++q) {
                const DrawVertex* v = &list_.vertices[static_cast<size_t>(c.firstVertex + 4 * q)];
                out.push_back({(v[0].x + v[2].x) / 2, 768 - (v[0].y + v[2].y) / 2});
            }
        }
        return out;
    }

    Scene* scene_ = nullptr;
    TablePictures pictures_;
    DrawListBuilder builder_;
    DrawList list_;
};

TEST_F(DrawListTest, QuadsFollowTheTreeInDrawingOrder) {
    Sprite* parent = sprite("a.png", {100, 100}, 1);
    sprite("b.png", {0, 0}, -1, parent);  // behind its parent: parent's space, bottom-left
    sprite("b.png", {40, 20}, 1, parent); // in front, at the parent's top-right corner
    sprite("b.png", {500, 500}, 0);       // a sibling of lower z draws before the parent
    build();
    const std::vector<Vec2> expected = {{500, 500}, {80, 90}, {100, 100}, {120, 110}};
    EXPECT_EQ(centres(), expected);
    EXPECT_EQ(commands(), "0:n:4");
    EXPECT_EQ(list_.quads, 4);

    // Corners: bottom-left, bottom-right, top-right, top-left of the picture, in window pixels,
    // with the picture's texture coordinates (v0 at the top).
    const DrawVertex* v = &list_.vertices[8];
    EXPECT_EQ((std::vector<float>{v[0].x, v[0].y, v[2].x, v[2].y}),
              (std::vector<float>{80, 678, 120, 658}));
    EXPECT_EQ((std::vector<float>{v[0].u, v[0].v, v[2].u, v[2].v}),
              (std::vector<float>{0, 0.5f, 0.25f, 0}));
    EXPECT_EQ((std::vector<int>(list_.indices.begin() + 12, list_.indices.begin() + 18)),
              (std::vector<int>{8, 9, 11, 9, 10, 11}));

    parent->setFlippedX(true);
    build();
    v = &list_.vertices[8];
    EXPECT_EQ((std::vector<float>{v[0].u, v[2].u}), (std::vector<float>{0.25f, 0}));
}

TEST_F(DrawListTest, BatchesBreakOnPageAndBlendOnly) {
    struct Case {
        const char* name;
        std::vector<const char*> pictures;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one page, one call", {"a.png", "b.png", "a.png"}, "0:n:3"},
        {"each change of page a call", {"a.png", "c.png", "b.png"}, "0:n:1 1:n:1 0:n:1"},
        {"consecutive pages merge", {"c.png", "c.png", "a.png"}, "1:n:2 0:n:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Director::instance().reset();
        scene_ = runScene();
        float x = 100;
        for (const char* p : c.pictures) {
            sprite(p, {x += 50, 300});
        }
        build();
        EXPECT_EQ(commands(), c.expected);
    }

    // An additive emitter breaks the batch of its page; a colour layer uses the white patch of
    // the page being batched, or another page's when that page has none.
    Director::instance().reset();
    scene_ = runScene();
    sprite("a.png", {100, 100});
    auto ps = ParticleSystem::create("sparks.plist");
    ps->setPosition(300, 300);
    ASSERT_TRUE(ps->isValid());
    const ParticleSystem* sparks = scene_->addChild(std::move(ps));
    scene_->addChild(LayerColor::create({1, 2, 3, 255}, {50, 50}));
    sprite("c.png", {200, 200});
    scene_->addChild(LayerColor::create({1, 2, 3, 128}, {50, 50}));
    step(60);
    ASSERT_EQ(sparks->particles().size(), 5u);
    build();
    EXPECT_EQ(commands(), "0:n:1 2:add:5 0:n:1 1:n:1 0:n:1");
}

TEST_F(DrawListTest, WhatCannotShowIsDroppedBeforeItsPictureIsLookedUp) {
    struct Case {
        const char* name;
        Vec2 at;
        float scale;
        std::uint8_t opacity;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"parked far away", {100000, 100000}, 1, 255, false},
        {"just off the left edge", {-20.5f, 300}, 1, 255, false},
        {"just off the top edge", {300, 778.5f}, 1, 255, false},
        {"scale zero", {300, 300}, 0, 255, false},
        {"transparent", {300, 300}, 1, 0, false},
        {"crossing the right edge", {1030, 300}, 1, 255, true},
        {"crossing the bottom edge", {300, 0}, 1, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        builder_ = DrawListBuilder(); // forgets the pictures it has looked up
        build();                      // the scene's own pictures asked for as it comes
        pictures_.asked.clear();
        Sprite* s = sprite("a.png", c.at);
        s->setScale(c.scale);
        s->setOpacity(c.opacity);
        build();
        EXPECT_EQ(list_.quads, c.drawn ? 1 : 0);
        EXPECT_EQ(list_.commands.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(pictures_.asked.size(), c.drawn ? 1u : 0u);
        s->removeFromParent();
        step();
    }
    // An unreadable picture or one the pages do not have: a magenta box of the node's size.
    sprite("missing_from_pages.png", {300, 300});
    build();
    ASSERT_EQ(commands(), "0:n:1");
    EXPECT_EQ(list_.vertices[0].colour, (Color4B{255, 0, 255, 255}));
    EXPECT_EQ(list_.vertices[2].x - list_.vertices[0].x, 16);
}

TEST_F(DrawListTest, UprightPicturesCrossingTheEdgeAreCutToItWithTheirTextureCoordinates) {
    // a.png is 40 x 20 with u 0..0.25, v 0..0.5; at x = 10 its left half lies off screen.
    Sprite* s = sprite("a.png", {10, 300});
    build();
    const DrawVertex* v = list_.vertices.data();
    EXPECT_EQ((std::vector<float>{v[0].x, v[1].x, v[0].u, v[1].u}),
              (std::vector<float>{0, 30, 0.0625f, 0.25f}));
    EXPECT_EQ((std::vector<float>{v[0].y, v[2].y, v[0].v, v[2].v}),
              (std::vector<float>{478, 458, 0.5f, 0}))
        << "untouched where it is inside";
    s->setFlippedX(true); // the texture runs the other way: still the part on screen
    build();
    v = list_.vertices.data();
    EXPECT_EQ((std::vector<float>{v[0].x, v[0].u, v[1].u}), (std::vector<float>{0, 0.1875f, 0}));
    s->setFlippedX(false);
    s->setRotation(30); // turned: left to SDL's triangles
    build();
    EXPECT_LT(std::min(list_.vertices[0].x, list_.vertices[3].x), 0);
}

TEST_F(DrawListTest, PreScaledPicturesAreMadeAtTheirDrawnSizeAndCoverWholePixels) {
    builder_.setOptions({.preScaledPictures = true});
    // a.png is 40 x 20 design units; drawn 1.5 times as wide at a fractional place.
    Sprite* s = sprite("a.png", {100.3f, 300.4f});
    s->setScaleX(1.5f);
    build();
    ASSERT_EQ(pictures_.asked.front(), "a.png");
    const DrawVertex* v = list_.vertices.data();
    EXPECT_EQ((std::vector<float>{v[0].x, v[1].x, v[3].y, v[0].y}),
              (std::vector<float>{70, 130, 458, 478}))
        << "moved to whole pixels, exactly its 60 x 20 texels";

    // Turned, it goes as it is; drawn at another size for a while, it is made at that size once.
    s->setRotation(30);
    build();
    EXPECT_NE(list_.vertices[0].x, std::round(list_.vertices[0].x));
    s->setRotation(0);
    for (const float scale : {1.5f, 1.2f, 1.1f, 1.05f, 1.0f}) { // a scale animation settling
        s->setScaleX(scale);
        build();
    }
    EXPECT_TRUE(pictures_.remade.empty()) << "not while the size changes";
    for (int frame = 0; frame < DrawListBuilder::kSettledDrawings + 1; ++frame) {
        build();
    }
    ASSERT_EQ(pictures_.remade.size(), 1u);
    EXPECT_EQ(pictures_.remade[0].width, 40);
    build();
    v = list_.vertices.data();
    EXPECT_EQ(v[1].x - v[0].x, 40) << "copied at its new size";
}

TEST_F(DrawListTest, AnAnimationsFramesComeAheadAndTheFrameBeforeShowsWhileOneIsMade) {
    Sprite* s = sprite("a.png", {300, 300});
    build();
    s->runAction(Animate::create({"a.png", "c.png"}, 0.1f));
    pictures_.comingNames = {"c.png"};
    step();
    build();
    EXPECT_NE(std::find(pictures_.requested.begin(), pictures_.requested.end(), "c.png"),
              pictures_.requested.end())
        << "the next frame asked for as the animation starts";
    step(6); // the second frame is due, and not made yet
    build();
    EXPECT_EQ(commands(), "0:n:1") << "a.png's page: the frame before, not a wait";
    pictures_.comingNames.clear();
    build();
    EXPECT_EQ(commands(), "1:n:1");
}

TEST_F(DrawListTest, UprightPlainRectanglesBecomeFillsWhenAsked) {
    scene_->addChild(LayerColor::create({0, 255, 0, 255}, {100, 50}))->setPosition(300, 400);
    auto turned = LayerColor::create({0, 0, 255, 255}, {100, 50});
    turned->setRotation(30);
    scene_->addChild(std::move(turned));
    sprite("a.png", {100, 100});
    builder_.setOptions({.fillUprightRects = true});
    build();
    EXPECT_EQ(commands(), "fill 0:n:2");
    const DrawCommand& f = list_.commands[0];
    EXPECT_EQ((std::vector<float>{f.x, f.y, f.w, f.h}), (std::vector<float>{300, 318, 100, 50}));
    EXPECT_EQ(f.colour, (Color4B{0, 255, 0, 255}));
    EXPECT_EQ(list_.quads, 3);

    builder_.setOptions({});
    build();
    EXPECT_EQ(commands(), "0:n:3");
}

TEST_F(DrawListTest, WithBarsThePictureFillsTheViewportOnlyAndNothingShowsOnTheBars) {
    // A 600 x 800 window showing the landscape design between bars (scaled 600/1024).
    director().setView(std::make_unique<View>("t", Size(1024, 768)));
    director().onFrameResized({600, 800}, View::centredArea({600, 800}, {1024, 768}));
    sprite("a.png", {512, 384});      // the centre
    sprite("b.png", {512, 768 + 40}); // above the design: on the bar
    sprite("c.png", {-10, 384});      // across the left edge
    builder_.build(director(), 600, 800, pictures_, list_);
    EXPECT_TRUE(list_.clipped());
    EXPECT_EQ((std::vector<float>{list_.clipX, list_.clipY, list_.clipW, list_.clipH}),
              (std::vector<float>{0, 175, 600, 450}));
    ASSERT_EQ(list_.quads, 2);
    const DrawVertex* v = list_.vertices.data();
    EXPECT_NEAR((v[0].x + v[2].x) / 2, 300, 1e-3);
    EXPECT_NEAR((v[0].y + v[2].y) / 2, 400, 1e-3);
    EXPECT_NEAR(v[2].x - v[0].x, 40 * 600.0f / 1024, 1e-3); // uniform: 40 x 20 stays 2:1
    EXPECT_NEAR(v[0].y - v[2].y, 20 * 450.0f / 768, 1e-3);

    // The same view drawn on an output of twice the pixels (a high-density screen).
    builder_.build(director(), 1200, 1600, pictures_, list_);
    EXPECT_EQ((std::vector<float>{list_.clipX, list_.clipY, list_.clipW, list_.clipH}),
              (std::vector<float>{0, 350, 1200, 900}));
}

TEST_F(DrawListTest, PicturesWithoutTransparentPixelsGoUnblendedAtFullOpacity) {
    Sprite* bg = sprite("opaque.png", {512, 384}, -1);
    sprite("a.png", {100, 100});
    build();
    EXPECT_EQ(commands(), "3:opaque:1 0:n:1");
    bg->setOpacity(200); // faded, it blends again
    build();
    EXPECT_EQ(commands(), "3:n:1 0:n:1");
}

TEST_F(DrawListTest, TheOldScenesPicturesGoBeforeTheNewOnesComeUnderFullBlack) {
    sprite("c.png", {100, 100});
    build();
    EXPECT_EQ(pictures_.keeps, 1); // the first scene runs alone: nothing else to keep
    auto next = Scene::create();
    for (auto [file, at] : {std::pair{"a.png", Vec2(300, 300)}, {"b.png", Vec2(100000, 100000)}}) {
        auto s = Sprite::create(file);
        s->setPosition(at);
        next->addChild(std::move(s));
    }
    director().replaceScene(std::move(next), 1.0f);
    pictures_.requested.clear();
    step();
    build(); // the fade's first half: only the old scene
    EXPECT_TRUE(pictures_.requested.empty());
    EXPECT_EQ(pictures_.keeps, 1) << "nothing goes while the old scene still shows";
    EXPECT_EQ(centres().front(), Vec2(100, 100));

    pictures_.pending = 2; // coming in two frames
    step(30);
    build(); // the second half: the old pictures go, then the new ones are asked for together
    EXPECT_EQ(pictures_.keeps, 2);
    EXPECT_EQ(pictures_.kept, (std::set<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(pictures_.requested, (std::vector<std::string>{"a.png", "b.png"}))
        << "the parked one too";
    EXPECT_EQ(list_.quads, 1) << "held under full black while they come";
    EXPECT_EQ(list_.vertices.back().colour.a, 255);
    step();
    build();
    EXPECT_EQ(list_.quads, 1);
    step();
    build(); // there: the rest of the fade from full black
    const float reveal = director().transitionBlackAlpha();
    EXPECT_EQ(centres().front(), Vec2(300, 300));
    EXPECT_EQ(list_.vertices.back().colour.a, 255);
    step(15);
    build();
    EXPECT_NEAR(list_.vertices.back().colour.a, 255.0f * director().transitionBlackAlpha() / reveal,
                1.0f);
    step(30);
    build();
    EXPECT_EQ(pictures_.keeps, 3);
    EXPECT_EQ(commands(), "0:n:1");
}

TEST_F(DrawListTest, TheStatisticsLineGoesInTheCornerOnTopOfEverything) {
    sprite("a.png", {512, 384});
    director().setDisplayStats(true);
    builder_.setOptions({.fillUprightRects = true});
    build();
    EXPECT_EQ(list_.quads, 1) << "the line does not count itself";
    ASSERT_GT(list_.commands.size(), 10u);
    const DrawCommand& box = list_.commands[1];
    EXPECT_EQ(box.kind, DrawCommand::Kind::FillRect);
    EXPECT_EQ((std::vector<float>{box.x, box.y}), (std::vector<float>{0, 0}));
    EXPECT_EQ(box.colour.a, 160);
    for (size_t i = 2; i < list_.commands.size(); ++i) {
        const DrawCommand& cell = list_.commands[i];
        EXPECT_EQ(cell.colour, (Color4B{255, 255, 255, 255}));
        EXPECT_TRUE(cell.x + cell.w <= box.w && cell.y + cell.h <= box.h) << i;
    }
    director().setDisplayStats(false);
    build();
    EXPECT_EQ(commands(), "0:n:1");
}

TEST_F(DrawListTest, TheStatisticsLineReadsInItsOwnFont) {
    FrameStats s;
    s.frameMs = 3.25;
    s.render = {4, 701, 3, 43515904};
    char line[96];
    statsoverlay::format(s, line, sizeof line);
    EXPECT_STREQ(line, "FRAME 3.2 MS  CALLS 4  QUADS 701  TEX 3  41.5 MB");
    for (const char* p = line; *p != '\0'; ++p) {
        EXPECT_TRUE(*p == ' ' || statsoverlay::glyph(*p) != nullptr) << *p;
    }
    int cells = 0;
    statsoverlay::forEachCell("1", 10, 20, 2, [&](float x, float y, float w, float h) {
        ++cells;
        EXPECT_TRUE(x >= 10 && x < 16 && y >= 20 && y < 30 && w == 2 && h == 2);
    });
    EXPECT_EQ(cells, 1 + 2 + 1 + 1 + 3); // the one's five rows
}

TEST_F(DrawListTest, TheFadeGoesOnTopOfTheSceneItShows) {
    sprite("c.png", {100, 100});
    auto next = Scene::create();
    auto s = Sprite::create("b.png");
    s->setPosition(700, 700);
    next->addChild(std::move(s));
    director().replaceScene(std::move(next), 1.0f);
    step(15); // a quarter: the old scene under half black
    build();
    EXPECT_EQ(commands(), "1:n:1 0:n:1");
    EXPECT_EQ(centres().front(), Vec2(100, 100));
    EXPECT_EQ(centres().back(), Vec2(512, 384));
    EXPECT_NEAR(list_.vertices.back().colour.a, 128, 1);
    step(30); // three quarters: the new scene
    build();
    EXPECT_EQ(centres().front(), Vec2(700, 700));
    step(30);
    build();
    EXPECT_EQ(commands(), "0:n:1");
}

} // namespace

// The pages themselves (no worker threads: a picture made a frame), pictures made at their drawn
// size. A picture drawn larger for a while is made anew while two animations' frames are made
// too, so that its new version waits among them long enough to be asked for again; every frame
// draws it from the place the pages hold for it now, and it is made anew once.
TEST_F(DrawListTest, APictureMadeAnewWhileItIsDrawnIsAlwaysDrawnFromItsPlaceNow) {
    struct Textures : PageTextures {
        std::vector<PixelRect> uploads;
        bool createTexture(int, int, int) override { return true; }
        void updateTexture(int, const PixelRect& r, const std::uint8_t*) override {
            uploads.push_back(r);
        }
        void freeTexture(int) override {}
    } textures;
    PicturePages pages(textures);
    pages.setScale(1, 1);
    builder_.setOptions({.preScaledPictures = true});
    const auto frames = [](char letter) {
        std::vector<std::string> names;
        for (int i = 0; i < 12; ++i) {
            names.push_back(std::string(1, letter) + std::to_string(i) + ".png");
            writePng(names.back(), 10, 10);
        }
        return names;
    };
    Sprite* grown = sprite("a.png", {100.3f, 100.4f}); // 40 x 20
    Sprite* first = sprite("b.png", {500, 300});
    Sprite* second = sprite("b.png", {700, 300});
    const std::string path = Assets::fullPath("a.png");
    const auto frame = [&] {
        step();
        builder_.build(director(), 1024, 768, pages, list_);
        const PagedPicture* now = pages.picture(path, {});
        ASSERT_NE(now, nullptr);
        const DrawVertex& v = list_.vertices.front(); // a.png's bottom-left corner
        ASSERT_EQ(list_.commands.front().page, now->page);
        ASSERT_EQ((std::vector<float>{v.u, v.v}), (std::vector<float>{now->u0, now->v1}));
    };
    frame();
    grown->setScale(1.5f);
    first->runAction(RepeatForever::create(Animate::create(frames('f'), 1.0f)));
    for (int i = 0; i < DrawListBuilder::kSettledDrawings + 2; ++i) {
        frame(); // made anew from here on, behind the first animation's frames
    }
    second->runAction(RepeatForever::create(Animate::create(frames('g'), 1.0f)));
    for (int i = 0; i < 60 && !HasFatalFailure(); ++i) {
        frame();
    }
    const DrawVertex* v = list_.vertices.data();
    EXPECT_EQ((std::vector<float>{v[0].x, v[1].x, v[3].y, v[0].y}),
              (std::vector<float>{70, 130, 653, 683}))
        << "copied at its new size, 60 x 30";
    EXPECT_EQ(std::count_if(textures.uploads.begin(), textures.uploads.end(),
                            [](const PixelRect& r) { return r.w == 62 && r.h == 32; }),
              1)
        << "made anew once (framed on its shared page)";
    EXPECT_EQ(pages.pictureCount(), 2 + 24) << "every frame of both animations came";
}
