// Coordinates: design size from the window, exact-fit mapping between view pixels and design
// units, node-to-parent transforms (anchor, rotation clockwise, scale per axis, layers placed by
// their lower-left corner) and conversions through the whole chain.
#include "EngineTestSupport.h"

#include "engine/input/Touch.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"

using namespace engine;
using namespace enginetest;

// The tests follow a point through each mapping in turn: window shape to design size, view pixels
// to design units, node to parent, and node to world. The first two depend on the director's
// current view, so a test installs a view before it asks for sizes or converts. Most mappings are
// checked in both directions with the same pair of points, which catches an inverse that does not
// match its forward transform.
class Coordinates : public EngineTest {};

namespace {

// Compares each axis within 0.001, since the transforms go through floating-point trigonometry and
// division; what names the failing case.
void expectNear(Vec2 actual, Vec2 expected, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

} // namespace

TEST_F(Coordinates, DesignSizeFollowsTheWindowShape) {
    struct Case {
        Size frame, design;
    };
    const Case cases[] = {
        {{1280, 720}, {1024, 768}},
        {{2048, 1536}, {1024, 768}},
        {{720, 1280}, {768, 1024}},
        {{800, 800}, {768, 1024}}, // a square window is portrait
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Director::designSizeFor(c.frame), c.design);
        // Installing a view has to refresh the director's design size by the same rule as the
        // static function; winSize() is a second name for that result.
        director().setView(std::make_unique<View>("t", c.frame));
        EXPECT_EQ(director().designSize(), c.design);
        EXPECT_EQ(director().winSize(), c.design);
    }
}

TEST_F(Coordinates, ExactFitMapsViewPixelsToDesignUnits) {
    struct Case {
        Size frame;
        Vec2 view, design;
    };
    // Each axis scales on its own and y is flipped. For the 1000 x 500 window, x is 250 * 1024 /
    // 1000 = 256 and y is 768 - 125 * 768 / 500 = 576.
    const Case cases[] = {
        {{1280, 720}, {0, 0}, {0, 768}},       {{1280, 720}, {1280, 720}, {1024, 0}},
        {{1280, 720}, {640, 360}, {512, 384}}, {{2048, 1536}, {1024, 0}, {512, 768}},
        {{720, 1280}, {360, 1280}, {384, 0}},  {{1000, 500}, {250, 125}, {256, 576}},
    };
    for (const Case& c : cases) {
        director().setView(std::make_unique<View>("t", c.frame));
        expectNear(director().convertToGL(c.view), c.design);
        expectNear(director().convertToUI(c.design), c.view);
    }
}

TEST_F(Coordinates, TouchLocationIsInDesignUnits) {
    director().setView(std::make_unique<View>("t", Size(2048, 1536)));
    Touch t(3, Vec2(512, 1536));
    EXPECT_EQ(t.id(), 3);
    EXPECT_EQ(t.locationInView(), Vec2(512, 1536));
    // At half scale x becomes 256, and the bottom pixel row edge 1536 becomes y = 0.
    expectNear(t.location(), Vec2(256, 0));
}

TEST_F(Coordinates, LayerPositionNamesTheLowerLeftCornerAndScalesAboutTheCentre) {
    Scene* scene = runScene();
    Layer* layer = scene->addChild(std::make_unique<Layer>());
    EXPECT_EQ(layer->contentSize(), Size(1024, 768));
    EXPECT_EQ(layer->anchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(layer->ignoresAnchorForPosition());
    expectNear(layer->convertToWorldSpace(Vec2(0, 0)), Vec2(0, 0), "unscaled corner");
    layer->setScaleX(0.8f);
    // The layer scales about x = 512: 512 + (-128 - 512) * 0.8 = 0. Content must therefore reach
    // 128 units past each side to fill the screen.
    expectNear(layer->convertToWorldSpace(Vec2(-128, 0)), Vec2(0, 0), "left edge");
    expectNear(layer->convertToWorldSpace(Vec2(1152, 768)), Vec2(1024, 768), "right edge");
    expectNear(layer->convertToNodeSpace(Vec2(1024, 384)), Vec2(1152, 384), "back");
}

TEST_F(Coordinates, NodeTransformIsTranslateRotateClockwiseScaleAnchor) {
    struct Case {
        Vec2 pos, anchor;
        Size size;
        float sx, sy, rot;
        Vec2 local, parent;
    };
    // The anchor point is subtracted first, then scale, rotation and position apply. In the second
    // row the corner lies (-20, -10) from the anchor, which scales to (-40, -30) and lands on (60,
    // 70). In the last row (1, 0) scales to (2, 0) and turns to (0, -2); rotating first would give
    // (0, -1).
    const Case cases[] = {
        {{100, 100}, {0.5f, 0.5f}, {40, 20}, 1, 1, 0, {0, 0}, {80, 90}},
        {{100, 100}, {0.5f, 0.5f}, {40, 20}, 2, 3, 0, {0, 0}, {60, 70}},
        {{0, 0}, {0, 0}, {10, 10}, 1, 1, 90, {10, 0}, {0, -10}}, // clockwise on screen
        {{0, 0}, {0, 0}, {10, 10}, 1, 1, -90, {10, 0}, {0, 10}},
        {{50, 50}, {0.5f, 0.5f}, {20, 20}, 1, 1, 180, {20, 20}, {40, 40}},
        {{0, 0}, {0, 0}, {10, 10}, 2, 1, 90, {1, 0}, {0, -2}}, // scale before rotation
    };
    for (const Case& c : cases) {
        Node n;
        n.setPosition(c.pos);
        n.setAnchorPoint(c.anchor);
        n.setContentSize(c.size);
        n.setScale(c.sx, c.sy);
        n.setRotation(c.rot);
        expectNear(n.nodeToParentTransform().apply(c.local), c.parent);
        expectNear(n.parentToNodeTransform().apply(c.parent), c.local);
    }
}

TEST_F(Coordinates, ConversionsUseTheWholeChainIncludingTheScenesOwnScale) {
    writePng("box.png", 100, 50);
    Scene* scene = runScene();
    Layer* layer = scene->addChild(std::make_unique<Layer>());
    Sprite* s = layer->addChild(Sprite::create("box.png"));
    s->setPosition(512, 384);
    // The banner shrink: the running scene squeezed vertically about its centre.
    scene->setScaleY(0.5f);
    expectNear(s->convertToWorldSpace(Vec2(50, 25)), Vec2(512, 384));
    // Local y 75 is 50 above the sprite's centre, and the scene's scale halves that to 25, so 384
    // becomes 409.
    expectNear(s->convertToWorldSpace(Vec2(50, 75)), Vec2(512, 409));
    expectNear(s->convertToNodeSpace(Vec2(512, 409)), Vec2(50, 75));
    // Going back divides by the scale: 384 + (0 - 384) / 0.5 = -384.
    expectNear(layer->convertToNodeSpace(Vec2(0, 0)), Vec2(0, -384));
}

TEST_F(Coordinates, ColourLayersArePlacedByTheirLowerLeftCorner) {
    LayerColor c(Color4B{0, 0, 0, 128}, Size(100, 50));
    EXPECT_EQ(c.anchorPoint(), Vec2(0, 0));
    c.setPosition(10, 20);
    EXPECT_EQ(c.boundingBox(), Rect(10, 20, 100, 50));
    c.setScale(2.0f);
    // With the anchor at (0, 0) the lower-left corner stays fixed and the growth goes up and to
    // the right.
    EXPECT_EQ(c.boundingBox(), Rect(10, 20, 200, 100));
    EXPECT_EQ(c.color(), (Color4B{0, 0, 0, 128}));
}

TEST_F(Coordinates, LayersAndScenesTakeThePortraitDesignSize) {
    director().setView(std::make_unique<View>("t", Size(720, 1280)));
    // Both are constructed after the view is set, because they take their size from the director's
    // design size.
    EXPECT_EQ(Scene().contentSize(), Size(768, 1024));
    EXPECT_EQ(Layer().contentSize(), Size(768, 1024));
}
