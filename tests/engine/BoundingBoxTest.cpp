// Bounding boxes and hit tests: the box in the parent's space, empty boxes for scale 0 or size 0,
// edge-inclusive containment, touching rectangles meeting, and what does not change the box.
#include "EngineTestSupport.h"

#include "engine/nodes/Sprite.h"

using namespace engine;
using namespace enginetest;

// Each test places a 40 x 20 sprite with item(), changes some property and compares boundingBox(),
// or feeds literal rectangles to containsPoint() and intersectsRect(). SetUp() writes the picture
// before each test because item() loads it by name, and its size gives the expected numbers:
// centred on (100, 100), the box runs from (80, 90) to (120, 110). No sprite here is put in a
// scene, so the box depends on the sprite's own properties alone.
class BoundingBoxes : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        writePng("item.png", 40, 20);
    }
    std::unique_ptr<Sprite> item(Vec2 at) {
        auto s = Sprite::create("item.png");
        s->setPosition(at);
        return s;
    }
};

TEST_F(BoundingBoxes, BoxIsTheContentRectInTheParentsSpace) {
    auto s = item({100, 100});
    EXPECT_EQ(s->boundingBox(), Rect(80, 90, 40, 20));
    s->setScale(2.0f);
    // Scaling works about the centre anchor: the half extents double to 40 and 20, so the origin
    // moves to (60, 80) while (100, 100) stays put.
    EXPECT_EQ(s->boundingBox(), Rect(60, 80, 80, 40));
    s->setScale(1.0f);
    s->setRotation(90);
    const Rect r = s->boundingBox();
    // A quarter turn swaps the half extents to 10 and 20, giving the minimum corner (90, 80). Sine
    // and cosine are inexact in floating point, hence the tolerance.
    EXPECT_NEAR(r.minX(), 90, 1e-4);
    EXPECT_NEAR(r.minY(), 80, 1e-4);
    EXPECT_NEAR(r.size.width, 20, 1e-4);
    EXPECT_NEAR(r.size.height, 40, 1e-4);
}

TEST_F(BoundingBoxes, ScaleZeroOrSizeZeroGivesAnEmptyUntouchableBox) {
    struct Case {
        const char* what;
        float sx, sy;
        Size size;
    };
    const Case cases[] = {
        {"scale 0", 0, 0, {40, 20}}, {"x scale 0", 0, 1, {40, 20}}, {"y scale 0", 1, 0, {40, 20}},
        {"width 0", 1, 1, {0, 20}},  {"height 0", 1, 1, {40, 0}},   {"size 0", 1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        auto s = item({100, 100});
        s->setScale(c.sx, c.sy);
        s->setContentSize(c.size);
        const Rect box = s->boundingBox();
        EXPECT_TRUE(box.isEmpty()) << c.what;
        EXPECT_FALSE(box.containsPoint(Vec2(100, 100))) << c.what;
        // Edges count as inside, so a bare comparison would accept the origin of a zero-size box;
        // emptiness has to rule it out first.
        EXPECT_FALSE(box.containsPoint(box.origin)) << c.what;
        EXPECT_FALSE(box.intersectsRect(Rect(0, 0, 1000, 1000))) << c.what;
        EXPECT_FALSE(Rect(0, 0, 1000, 1000).intersectsRect(box)) << c.what;
    }
    EXPECT_FALSE(Rect(0, 0, 0, 0).containsPoint(Vec2(0, 0)));
    // A negative width is empty too and is not turned round: (4, 6) would lie inside if -3 meant x
    // from 2 to 5.
    EXPECT_FALSE(Rect(5, 5, -3, 4).containsPoint(Vec2(4, 6)));
}

TEST_F(BoundingBoxes, ContainsIncludesTheEdges) {
    const Rect box = item({100, 100})->boundingBox();
    struct Case {
        Vec2 p;
        bool inside;
    };
    const Case cases[] = {
        {{80, 90}, true},       {{120, 110}, true},      {{80, 110}, true},
        {{100, 90}, true},      {{100, 100}, true},      {{120.01f, 100}, false},
        {{79.99f, 100}, false}, {{100, 110.01f}, false}, {{100, 89.99f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST_F(BoundingBoxes, RectanglesMeetWhenTheyOverlapOrTouch) {
    const Rect a(0, 0, 10, 10);
    struct Case {
        Rect b;
        bool meet;
    };
    // Rectangle a ends at 10 on both axes, so {10, 10, 1, 1} shares just one corner with it, while
    // {0, -6, 5, 5} stops at y = -1, one unit short.
    const Case cases[] = {
        {{5, 5, 10, 10}, true},   {{10, 0, 5, 5}, true},     {{0, 10, 5, 5}, true},
        {{10, 10, 1, 1}, true},   {{-5, -5, 5, 5}, true},    {{2, 2, 1, 1}, true},
        {{-5, -5, 30, 30}, true}, {{10.5f, 0, 5, 5}, false}, {{0, -6, 5, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.intersectsRect(c.b), c.meet) << c.b.minX() << "," << c.b.minY();
        EXPECT_EQ(c.b.intersectsRect(a), c.meet);
    }
}

TEST_F(BoundingBoxes, InvisibleOrTransparentNodesAreStillHit) {
    auto s = item({100, 100});
    const Rect before = s->boundingBox();
    s->setVisible(false);
    EXPECT_EQ(s->boundingBox(), before);
    EXPECT_TRUE(s->boundingBox().containsPoint(Vec2(100, 100)));
    s->setOpacity(0);
    EXPECT_TRUE(s->boundingBox().containsPoint(Vec2(100, 100)));
}

TEST_F(BoundingBoxes, ChildrenDoNotWidenTheBoxAndFlipDoesNotChangeIt) {
    auto s = item({100, 100});
    Sprite* child = s->addChild(item({500, 500}));
    (void)child;
    EXPECT_EQ(s->boundingBox(), Rect(80, 90, 40, 20));
    s->setFlippedX(true);
    EXPECT_TRUE(s->isFlippedX());
    // The flip is kept apart from the scale, so code reading scaleX() sees no sign change.
    EXPECT_EQ(s->scaleX(), 1.0f);
    EXPECT_EQ(s->boundingBox(), Rect(80, 90, 40, 20));
}

TEST_F(BoundingBoxes, NegativeScaleMirrorsButKeepsTheBox) {
    auto s = item({100, 100});
    // Mirroring swaps the left and right corners, so the box must take the minimum and maximum of
    // the transformed corners, or its width would be -40.
    s->setScaleX(-1.0f);
    EXPECT_EQ(s->boundingBox(), Rect(80, 90, 40, 20));
}
