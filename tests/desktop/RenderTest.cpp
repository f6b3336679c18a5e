// What the desktop renderer draws, read back pixel by pixel from the offscreen platform: sprite
// transforms, opacity, z-order and visibility, colour layers, particles, the fade, placeholders
// for pictures that cannot be read, the exact-fit mapping and how quads batch into calls.
// A 1024 x 768 image maps design units 1:1 onto pixels (y flipped), so probes are design points.
#include "DesktopTestSupport.h"

#include "../Bounded.h"
#include "../HostileFiles.h"
#include "engine/base/Assets.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/FrameDrawer.h"
#include "platform/desktop/OffscreenPlatform.h"
#include "platform/desktop/SdlRenderer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include <sys/stat.h>

using namespace engine;
using desktoptest::makeTempDir;
using desktoptest::writePlist;
using desktoptest::writePng;
using desktoptest::writeSolidPng;

namespace {

constexpr std::uint32_t kRed = 0xffff0000u;
constexpr std::uint32_t kBlue = 0xff0000ffu;
constexpr std::uint32_t kGreen = 0xff00ff00u;
constexpr std::uint32_t kWhite = 0xffffffffu;
constexpr Color4B kWhiteLayer{255, 255, 255, 255};

std::string gDir;

// One letter per colour so that a row of probes reads as a word: R(ed) B(lue) G(reen) W(hite)
// K (black) M(agenta), '?' for anything else.
char classify(Color4B c) {
    auto hi = [](int v) { return v > 200; };
    auto lo = [](int v) { return v < 60; };
    if (hi(c.r) && lo(c.g) && lo(c.b))
        return 'R';
    if (lo(c.r) && lo(c.g) && hi(c.b))
        return 'B';
    if (lo(c.r) && hi(c.g) && lo(c.b))
        return 'G';
    if (hi(c.r) && lo(c.g) && hi(c.b))
        return 'M';
    if (hi(c.r) && hi(c.g) && hi(c.b))
        return 'W';
    if (c.r < 25 && c.g < 25 && c.b < 25)
        return 'K';
    return '?';
}

std::string particleEntries(const char* colour, int blendDst, const char* texture = nullptr) {
    std::string e = "<key>maxParticles</key><integer>40</integer>\n"
                    "<key>particleLifespan</key><real>2</real>\n"
                    "<key>speed</key><real>0</real>\n"
                    "<key>startParticleSize</key><real>24</real>\n"
                    "<key>finishParticleSize</key><real>24</real>\n"
                    "<key>blendFuncSource</key><integer>770</integer>\n"
                    "<key>blendFuncDestination</key><integer>" +
                    std::to_string(blendDst) + "</integer>\n";
    const char* channels[] = {"Red", "Green", "Blue"};
    for (int i = 0; i < 3; ++i) {
        const char v = colour[i];
        for (const char* when : {"start", "finish"}) {
            e += std::string("<key>") + when + "Color" + channels[i] + "</key><real>" + v +
                 "</real>\n";
        }
    }
    e += "<key>startColorAlpha</key><real>1</real><key>finishColorAlpha</key><real>1</real>\n";
    if (texture != nullptr) {
        e += std::string("<key>textureFileName</key><string>") + texture + "</string>\n";
    }
    return e;
}

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gDir = makeTempDir("render");
        writePng(gDir + "/halves.png", 40, 20, [](int x, int) { return x < 20 ? kRed : kBlue; });
        writeSolidPng(gDir + "/green.png", 30, 30, kGreen);
        writeSolidPng(gDir + "/white.png", 16, 16, kWhite);
        writeSolidPng(gDir + "/big.png", 600, 600, kGreen);
        for (int i = 0; i < 20; ++i) {
            writeSolidPng(gDir + "/pic" + std::to_string(i) + ".png", 20 + i, 30 - i,
                          0xff000000u | static_cast<std::uint32_t>(i * 0x0a0b0c));
        }
        // A picture whose header reads well but whose body does not decode.
        writeSolidPng(gDir + "/tmp.png", 50, 50, kRed);
        std::ifstream in(gDir + "/tmp.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        desktoptest::writeText(gDir + "/broken.png", bytes.substr(0, 33) + "no picture here");
        // 1.6 MB that decode to 20000 x 20000 (seconds and gigabytes), a header claiming
        // 100000 x 100000 (a 40 GB surface), one just over the limit, and a FIFO (an open of it
        // waits for a writer).
        desktoptest::writeText(gDir + "/huge.png", hostile::transparentPng(20000, 20000));
        desktoptest::writeText(gDir + "/vast.png", hostile::transparentPng(100000, 100000, false));
        desktoptest::writeText(gDir + "/wide.png", hostile::transparentPng(4097, 1));
        ::mkfifo((gDir + "/fifo.png").c_str(), 0600);
        writePlist(gDir + "/red_add.plist", particleEntries("100", 1));
        writePlist(gDir + "/blue_normal.plist", particleEntries("001", 771));
        writePlist(gDir + "/green_textured.plist", particleEntries("111", 771, "green.png"));
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(gDir, ignored);
    }

    void SetUp() override {
        Director::instance().reset();
        Assets::setRoot(gDir);
        ASSERT_TRUE(platform_.init({1024, 768}));
        // One pixel a design unit: the picture fills the whole image (the platform would show
        // its landscape picture between bars in a 4:3 image).
        Director::instance().onFrameResized({1024, 768});
        auto s = Scene::create();
        scene_ = s.get();
        Director::instance().runWithScene(std::move(s));
    }
    void TearDown() override {
        Director::instance().reset();
        platform_.shutdown();
    }

    template <class T> T* add(std::unique_ptr<T> node, Vec2 at, int z = 0, Node* parent = nullptr) {
        node->setPosition(at);
        return (parent != nullptr ? parent : scene_)->addChild(std::move(node), z);
    }
    Sprite* sprite(const char* file, Vec2 at, int z = 0, Node* parent = nullptr) {
        return add(Sprite::create(file), at, z, parent);
    }
    void whiteBackground() { add(LayerColor::create(kWhiteLayer, {1024, 768}), {0, 0}, -10); }
    void draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            platform_.frame(1.0f / 60.0f);
        }
    }
    // Design point -> pixel (1:1, y flipped; the probe takes the pixel the point lies in).
    Color4B at(Vec2 p) const {
        return platform_.pixel(static_cast<int>(p.x), static_cast<int>(768.0f - p.y));
    }
    std::string read(const std::vector<Vec2>& probes) const {
        std::string s;
        for (Vec2 p : probes) {
            s += classify(at(p));
        }
        return s;
    }

    OffscreenPlatform platform_;
    Scene* scene_ = nullptr;
};

struct TransformCase {
    const char* name;
    Vec2 anchor;
    Vec2 scale;
    float rotation;
    bool flip;
    std::vector<Vec2> probes;
    std::string expected;
};

// halves.png is 40 x 20, red on the left half, blue on the right, placed at (200, 200).
TEST_F(RenderTest, SpriteLandsWhereItsTransformPutsIt) {
    const std::vector<TransformCase> cases = {
        {"centre anchor",
         {0.5f, 0.5f},
         {1, 1},
         0,
         false,
         {{190, 200}, {210, 200}, {175, 200}, {225, 200}, {200, 213}, {200, 187}},
         "RBKKKK"},
        {"corner anchor",
         {0, 0},
         {1, 1},
         0,
         false,
         {{205, 210}, {235, 210}, {195, 210}, {210, 196}, {245, 210}},
         "RBKKK"},
        {"scale per axis",
         {0.5f, 0.5f},
         {2, 0.5f},
         0,
         false,
         {{165, 200}, {235, 200}, {155, 200}, {200, 207}},
         "RBKK"},
        {"clockwise quarter turn",
         {0.5f, 0.5f},
         {1, 1},
         90,
         false,
         {{200, 215}, {200, 185}, {214, 200}, {186, 200}},
         "RBKK"},
        {"flip x", {0.5f, 0.5f}, {1, 1}, 0, true, {{190, 200}, {210, 200}}, "BR"},
        {"negative x scale", {0.5f, 0.5f}, {-1, 1}, 0, false, {{190, 200}, {210, 200}}, "BR"},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* s = sprite("halves.png", {200, 200});
        s->setAnchorPoint(c.anchor);
        s->setScale(c.scale.x, c.scale.y);
        s->setRotation(c.rotation);
        s->setFlippedX(c.flip);
        draw();
        EXPECT_EQ(read(c.probes), c.expected);
        s->removeFromParent();
    }
}

TEST_F(RenderTest, WindowPixelsFollowTheExactFit) {
    struct Case {
        Size window;
        Vec2 design;
        std::vector<Vec2> pixels; // probes in window pixels
        std::string expected;
    };
    const std::vector<Case> cases = {
        // x * 1.25, 720 - y * 0.9375: the sprite spans x 615..665 and y 351..369.
        {{1280, 720}, {512, 384}, {{625, 360}, {655, 360}, {610, 360}, {640, 348}}, "RBKK"},
        // A square image shows the landscape picture 800 x 450 from y 175: x * 0.78125,
        // 175 + (768 - y) * 0.5859: the sprite spans x 384..416 and y 394..406.
        {{800, 800}, {512, 384}, {{390, 400}, {410, 400}, {378, 400}, {400, 390}}, "RBKK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.width);
        ASSERT_TRUE(platform_.init(c.window));
        EXPECT_EQ(Director::instance().designSize(), Size(1024, 768));
        Sprite* s = sprite("halves.png", c.design);
        draw();
        std::string got;
        for (Vec2 p : c.pixels) {
            got += classify(platform_.pixel(static_cast<int>(p.x), static_cast<int>(p.y)));
        }
        EXPECT_EQ(got, c.expected);
        s->removeFromParent();
    }
}

TEST_F(RenderTest, OpacityBlendsAndStaysTheNodesOwn) {
    Sprite* grey = sprite("white.png", {100, 100});
    grey->setOpacity(128);
    // An invisible-by-opacity parent still shows its opaque child.
    Sprite* parent = sprite("halves.png", {300, 300});
    parent->setOpacity(0);
    sprite("white.png", {20, 10}, 0, parent);
    draw();
    const Color4B half = at({100, 100});
    EXPECT_NEAR(half.r, 128, 3);
    EXPECT_NEAR(half.g, 128, 3);
    EXPECT_NEAR(half.b, 128, 3);
    EXPECT_EQ(read({{300, 300}, {285, 300}, {315, 300}}), "WKK");
}

TEST_F(RenderTest, ZOrderAndVisibilityDecideWhatShows) {
    // green.png (30 x 30) centred on the parent's centre: it sticks out above and below.
    const std::vector<Vec2> probes = {{290, 300}, {300, 312}};
    struct Case {
        const char* name;
        int childZ;
        bool parentVisible, childVisible;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"negative z draws behind the parent's picture", -1, true, true, "RG"},
        {"positive z draws in front", 1, true, true, "GG"},
        {"z 0 draws after the parent", 0, true, true, "GG"},
        {"an invisible parent hides its subtree", 1, false, true, "KK"},
        {"an invisible child hides only itself", 1, true, false, "RK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* parent = sprite("halves.png", {300, 300});
        Sprite* child = sprite("green.png", {20, 10}, c.childZ, parent);
        parent->setVisible(c.parentVisible);
        child->setVisible(c.childVisible);
        draw();
        EXPECT_EQ(read(probes), c.expected);
        parent->removeFromParent();
    }
    // Siblings: the higher z-order wins whatever the order of adding.
    sprite("green.png", {500, 500}, 2);
    sprite("halves.png", {500, 500}, 1);
    draw();
    EXPECT_EQ(read({{495, 500}}), "G");
}

TEST_F(RenderTest, ColourLayerCoversItsRectangle) {
    add(LayerColor::create({0, 255, 0, 255}, {100, 50}), {300, 400});
    draw();
    EXPECT_EQ(read({{301, 401}, {398, 448}, {350, 425}, {297, 425}, {350, 453}, {403, 425}}),
              "GGGKKK");
}

TEST_F(RenderTest, FadeGoesThroughBlack) {
    whiteBackground();
    auto next = Scene::create();
    next->addChild(LayerColor::create(kWhiteLayer, {1024, 768}));
    Director::instance().replaceScene(std::move(next), 1.0f);
    draw(15); // a quarter: the old scene under half black
    EXPECT_NEAR(at({512, 384}).r, 128, 6);
    draw(15); // the middle
    EXPECT_LT(at({512, 384}).r, 8);
    draw(15); // three quarters: the new scene under half black
    EXPECT_NEAR(at({512, 384}).r, 128, 6);
    draw(20);
    EXPECT_EQ(read({{512, 384}}), "W");
}

TEST_F(RenderTest, EmitterDrawsItsParticles) {
    struct Case {
        const char* plist;
        bool onWhite;
        char expected;
    };
    const std::vector<Case> cases = {
        {"red_add.plist", false, 'R'},       // soft dot, additive over black
        {"blue_normal.plist", true, 'B'},    // soft dot, normal blend over white
        {"green_textured.plist", true, 'G'}, // its own picture, white particles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plist);
        Director::instance().reset();
        auto s = Scene::create();
        scene_ = s.get();
        Director::instance().runWithScene(std::move(s));
        if (c.onWhite) {
            whiteBackground();
        }
        ParticleSystem* ps = add(ParticleSystem::create(c.plist), {500, 300});
        ASSERT_TRUE(ps->isValid());
        draw(30);
        ASSERT_FALSE(ps->particles().empty());
        EXPECT_EQ(classify(at({500, 300})), c.expected);
        EXPECT_EQ(classify(at({540, 300})), c.onWhite ? 'W' : 'K');
    }
}

TEST_F(RenderTest, UnreadablePictureDrawsMagentaOfItsSize) {
    struct Case {
        const char* file;
        float half; // half the box: 64 x 64 when the size is unknown, else the header's
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"missing.png", 32, "missing.png"}, {"broken.png", 25, "cannot decode picture"},
        {"huge.png", 32, "huge.png"},       {"vast.png", 32, "vast.png"},
        {"wide.png", 32, "wide.png"},       {"fifo.png", 32, "fifo.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        clearLogHistory();
        const bounded::Watchdog watchdog;
        Sprite* s = sprite(c.file, {600, 400});
        draw(2);
        EXPECT_EQ(read({{600, 400}, {600 + c.half - 3, 400}, {600 + c.half + 3, 400}}), "MMK");
        EXPECT_EQ(desktoptest::countLogLines(c.logged), 1);
        s->removeFromParent();
    }
    EXPECT_LT(bounded::peakMemoryMb(), bounded::kMemoryMb);
}

TEST_F(RenderTest, AParticlePictureTooLargeOrNotAFileGivesTheSoftDot) {
    for (const char* texture : {"huge.png", "fifo.png"}) {
        SCOPED_TRACE(texture);
        const std::string plist = gDir + "/textured_" + std::string(texture) + ".plist";
        writePlist(plist, particleEntries("100", 1, texture));
        const bounded::Watchdog watchdog;
        clearLogHistory();
        auto* ps = add(ParticleSystem::create(plist), {500, 300});
        draw(30);
        ASSERT_FALSE(ps->particles().empty());
        EXPECT_EQ(read({{500, 300}, {540, 300}}), "RK") << "the soft red dot";
        EXPECT_EQ(desktoptest::countLogLines(texture), 1);
        ps->removeFromParent();
    }
    EXPECT_LT(bounded::peakMemoryMb(), bounded::kMemoryMb);
}

TEST_F(RenderTest, QuadsOfOnePageAndBlendShareOneCall) {
    SdlRenderer* r = platform_.renderer();
    add(LayerColor::create({10, 20, 30, 255}, {1024, 768}), {0, 0});
    for (int i = 0; i < 100; ++i) {
        Sprite* s = sprite(
            ("pic" + std::to_string(i % 20) + ".png").c_str(),
            {static_cast<float>(40 + (i % 10) * 90), static_cast<float>(60 + (i / 10) * 70)});
        s->setRotation(static_cast<float>(i * 7));
        s->setOpacity(static_cast<std::uint8_t>(100 + i));
    }
    draw();
    EXPECT_EQ(r->quads(), 101);
    EXPECT_EQ(r->geometryCalls(), 1);

    // An additive emitter and a picture of its own page each break the batch once.
    add(ParticleSystem::create("red_add.plist"), {500, 300});
    sprite("pic3.png", {100, 100});
    sprite("big.png", {512, 384});
    sprite("pic4.png", {100, 100});
    draw(10);
    EXPECT_EQ(r->geometryCalls(), 5);
}

// SDL's software triangle filler overflows for big triangles sampling far into a page; the
// renderer splits such quads. The picture below is packed near the far corner of its page.
TEST_F(RenderTest, BigTurnedPicturesFromFarInAPageDrawRight) {
    for (int i = 0; i < 34; ++i) {
        const std::string name = "fill" + std::to_string(i) + ".png";
        writeSolidPng(gDir + "/" + name, 300, 300, kGreen);
        sprite(name.c_str(), {-1000, -1000}); // off screen: packed, not drawn
    }
    writePng(gDir + "/farhalves.png", 300, 300, [](int x, int) { return x < 150 ? kRed : kBlue; });
    Sprite* s = sprite("farhalves.png", {512, 384});
    s->setScale(2);
    for (float rotation : {30.0f, 90.0f, 200.0f, 270.0f}) {
        SCOPED_TRACE(rotation);
        s->setRotation(rotation);
        draw();
        EXPECT_EQ(read({s->convertToWorldSpace({60, 150}), s->convertToWorldSpace({240, 150})}),
                  "RB");
    }
}

// One copy of each picture, for as long as a running scene names it: at a scene change the
// pictures only the old scene used go (their textures with them) once it is no longer drawn,
// before the new scene's come, and coming back takes no more room.
TEST_F(RenderTest, PicturesNoRunningSceneUsesGoAfterTheFade) {
    SdlRenderer* r = platform_.renderer();
    auto sceneWith = [](std::vector<const char*> files) {
        auto s = Scene::create();
        float x = 100;
        for (const char* f : files) {
            auto sp = Sprite::create(f);
            sp->setPosition(x += 120, 300);
            s->addChild(std::move(sp));
        }
        return s;
    };
    const auto pictures = [] { return Director::instance().drawer()->pictures().pictureCount(); };
    Director::instance().replaceScene(sceneWith({"big.png", "pic1.png", "pic2.png"}));
    draw();
    EXPECT_EQ(pictures(), 3);
    EXPECT_EQ(r->textures(), 2); // big.png's own and one shared page
    const std::size_t menuBytes = r->textureBytes();
    // big.png's page, and one just large enough for the two small ones and its white patch.
    EXPECT_EQ(menuBytes, std::size_t{600 * 600 * 4 + 51 * 41 * 4});

    Director::instance().replaceScene(sceneWith({"pic3.png", "pic4.png"}), 1.0f);
    draw(20); // the fade's first half: the old scene's pictures only
    EXPECT_EQ(pictures(), 3);
    draw(45);
    EXPECT_EQ(pictures(), 2);
    EXPECT_EQ(r->textures(), 1) << "big.png's texture went";

    for (int trip = 0; trip < 5; ++trip) {
        Director::instance().replaceScene(sceneWith({"big.png", "pic1.png", "pic2.png"}), 0.5f);
        draw(40);
        EXPECT_EQ(r->textureBytes(), menuBytes);
        Director::instance().replaceScene(sceneWith({"pic3.png", "pic4.png"}), 0.5f);
        draw(40);
        EXPECT_EQ(r->textures(), 1);
    }
    EXPECT_EQ(read({{340, 300}}), "?"); // pic4 drawn (its own colour)
}

// Drawing only what changed (as in a window of the software renderer): each frame's pixels are
// those of the same frame drawn whole, whatever moves, turns, grows (SDL's scaled blits, here
// beside and under a still one that is scaled too), fades, flips, comes, goes or changes places.
TEST_F(RenderTest, DrawingOnlyWhatChangedGivesTheWholeFramesPixels) {
    SdlRenderer* r = platform_.renderer();
    r->setDrawOnlyChanges(true);
    ASSERT_TRUE(r->drawsOnlyChanges());
    const auto pixels = [this] {
        std::vector<Uint32> p(1024 * 768);
        SDL_RenderReadPixels(platform_.sdlRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, p.data(),
                             1024 * 4);
        return p;
    };
    struct Case {
        const char* name;
        std::function<void(Sprite*, int frame)> step;
    };
    const std::vector<Case> cases = {
        {"moves", [](Sprite* s, int f) { s->setPosition(300.0f + 7.3f * f, 300.0f + 2.1f * f); }},
        {"turns", [](Sprite* s, int f) { s->setRotation(11.0f * f); }},
        {"grows", [](Sprite* s, int f) { s->setScale(1.0f + 0.07f * f); }},
        {"fades", [](Sprite* s, int f) { s->setOpacity(static_cast<std::uint8_t>(255 - 6 * f)); }},
        {"flips", [](Sprite* s, int f) { s->setFlippedX(f % 4 < 2); }},
        {"comes and goes", [](Sprite* s, int f) { s->setVisible(f % 6 < 3); }},
        {"changes places", [](Sprite* s, int f) { s->setLocalZOrder(f % 8 < 4 ? -1 : 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = Scene::create();
        scene_ = scene.get();
        Director::instance().replaceScene(std::move(scene));
        whiteBackground();
        sprite("halves.png", {330, 310})->setScale(2.5f);
        sprite("green.png", {380, 330})->setRotation(30);
        Sprite* s = sprite("halves.png", {300, 300});
        add(ParticleSystem::create("blue_normal.plist"), {700, 500});
        int partial = 0;
        for (int f = 0; f < 40; ++f) {
            c.step(s, f);
            draw();
            partial += r->drawnArea() < 1024 * 768 ? 1 : 0;
            const std::vector<Uint32> drawn = pixels();
            r->redrawAll();
            Director::instance().drawFrame();
            ASSERT_EQ(drawn, pixels()) << "frame " << f;
        }
        EXPECT_GT(partial, 30);
    }
}

TEST_F(RenderTest, AFrameLikeTheLastDrawsNothingAndAChangeIsDrawn) {
    SdlRenderer* r = platform_.renderer();
    r->setDrawOnlyChanges(true);
    whiteBackground();
    Sprite* s = sprite("green.png", {200, 200});
    draw(3);
    EXPECT_EQ(r->drawnArea(), 0);
    EXPECT_EQ(read({{200, 200}, {600, 500}}), "GW");
    s->setPosition(600, 500);
    draw();
    EXPECT_GT(r->drawnArea(), 0);
    EXPECT_LT(r->drawnArea(), 1024 * 768 / 10);
    EXPECT_EQ(read({{200, 200}, {600, 500}}), "WG");
    draw();
    EXPECT_EQ(r->drawnArea(), 0);
}

TEST_F(RenderTest, SavesTheLastFrameAsPng) {
    const std::string path = gDir + "/frame.png";
    EXPECT_FALSE(platform_.saveFrame(path)); // nothing drawn yet
    whiteBackground();
    sprite("halves.png", {512, 384})->setScale(4);
    add(ParticleSystem::create("red_add.plist"), {200, 600});
    draw(40);
    ASSERT_TRUE(platform_.saveFrame(path));
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 1024);
    EXPECT_EQ(png->h, 768);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(*reinterpret_cast<Uint32*>(static_cast<Uint8*>(png->pixels) + 384 * png->pitch +
                                          480 * png->format->BytesPerPixel),
               png->format, &r, &g, &b);
    EXPECT_EQ(classify({r, g, b, 255}), 'R');
    SDL_FreeSurface(png);
}

} // namespace
