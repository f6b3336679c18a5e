// The picture's area of a window: the largest area of the design's shape centred in any window,
// touches mapped through it both ways (a touch on a bar lands outside the design), and a resize
// that keeps the design size launch chose.
#include "EngineTestSupport.h"

#include "engine/director/View.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace engine;
using namespace enginetest;

class Viewport : public EngineTest {};

TEST_F(Viewport, ThePictureIsTheLargestAreaOfItsShapeCentredInTheWindow) {
    struct Case {
        Size frame, shape;
        Rect area;
    };
    const std::vector<Case> cases = {
        {{1024, 768}, {1024, 768}, {0, 0, 1024, 768}},     // same shape: no bars
        {{800, 600}, {1024, 768}, {0, 0, 800, 600}},       // same shape, smaller
        {{1280, 720}, {1024, 768}, {160, 0, 960, 720}},    // wide: bars left and right
        {{600, 800}, {1024, 768}, {0, 175, 600, 450}},     // tall: bars above and below
        {{800, 600}, {768, 1024}, {175, 0, 450, 600}},     // a portrait picture in a wide window
        {{1920, 1080}, {1024, 768}, {240, 0, 1440, 1080}}, // full screen
        {{0, 0}, {1024, 768}, {0, 0, 0, 0}},               // nothing to fit into
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        EXPECT_EQ(View::centredArea(c.frame, c.shape), c.area);
    }
}

TEST_F(Viewport, APlatformsPictureIsLandscapeWhateverTheWindowsShape) {
    struct Case {
        Size frame;
        Rect picture;
    };
    const std::vector<Case> cases = {
        {{1280, 720}, {0, 0, 1280, 720}},     // 16:9: no bars
        {{1024, 768}, {0, 96, 1024, 576}},    // 4:3: bars above and below
        {{720, 1280}, {0, 437.5f, 720, 405}}, // taller than wide: still landscape
        {{700, 700}, {0, 153.125f, 700, 393.75f}},
        {{2400, 1080}, {240, 0, 1920, 1080}}, // a long phone: bars left and right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        EXPECT_EQ(View::landscapePicture(c.frame), c.picture);
    }
    // A platform attaching a window taller than wide gets the landscape design size; a view that
    // fills its frame (another host's portrait view) keeps the portrait one.
    HeadlessPlatform platform;
    ASSERT_TRUE(platform.init({720, 1280}));
    EXPECT_EQ(director().view()->frameSize(), Size(720, 1280));
    EXPECT_EQ(director().view()->pictureSize(), Size(720, 405));
    EXPECT_EQ(director().designSize(), Size(1024, 768));
    platform.shutdown();
    director().setView(std::make_unique<View>("portrait host", Size(720, 1280)));
    EXPECT_EQ(director().designSize(), Size(768, 1024));
    director().setView(std::make_unique<View>("square host", Size(700, 700)));
    EXPECT_EQ(director().designSize(), Size(768, 1024)) << "a square view is portrait";
}

TEST_F(Viewport, TouchesMapThroughThePicturesAreaAndAResizeKeepsTheDesign) {
    director().setView(std::make_unique<View>("t", Size(1024, 768)));
    ASSERT_EQ(director().designSize(), Size(1024, 768));
    director().onFrameResized({600, 800}, View::centredArea({600, 800}, {1024, 768}));
    EXPECT_EQ(director().designSize(), Size(1024, 768)) << "no landscape screen turns portrait";
    const Rect bars = director().view()->viewport();
    EXPECT_EQ(bars, Rect(0, 175, 600, 450));
    struct Case {
        Vec2 view, design;
    };
    const std::vector<Case> cases = {
        {{0, 175}, {0, 768}},      // top-left corner of the picture
        {{600, 625}, {1024, 0}},   // bottom-right corner
        {{300, 400}, {512, 384}},  // centre
        {{300, 100}, {512, 896}},  // on the bar above: beyond the design's top
        {{300, 700}, {512, -128}}, // on the bar below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.x << "," << c.view.y);
        const Vec2 d = director().convertToGL(c.view);
        EXPECT_NEAR(d.x, c.design.x, 1e-3);
        EXPECT_NEAR(d.y, c.design.y, 1e-3);
        const Vec2 back = director().convertToUI(d);
        EXPECT_NEAR(back.x, c.view.x, 1e-3);
        EXPECT_NEAR(back.y, c.view.y, 1e-3);
    }
    // Without an area the picture fills the frame again.
    director().onFrameResized({800, 800});
    EXPECT_EQ(director().view()->viewport(), Rect(0, 0, 800, 800));
    EXPECT_EQ(director().designSize(), Size(1024, 768));
}
