// Smoke: a scene with a sprite runs, an action moves it, a timer fires.
#include "EngineTestSupport.h"

#include "engine/actions/Actions.h"
#include "engine/nodes/Sprite.h"

using namespace engine;
using namespace enginetest;

// Runs a sprite, loaded from an image the test writes first, through a move and a one-shot timer
// driven by the same frame steps.
class Smoke : public EngineTest {};

TEST_F(Smoke, SpriteMovesAndTimerFires) {
    writePng("smoke.png", 30, 20);
    Scene* scene = runScene();
    Sprite* s = scene->addChild(Sprite::create("smoke.png"));
    EXPECT_EQ(s->contentSize(), Size(30, 20));
    s->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    int fired = 0;
    s->scheduleOnce("t", 0.5f, [&] { ++fired; });
    // 30 frames are 0.5 s: the timer is due and the move is halfway, 30 of 60.
    step(30);
    EXPECT_EQ(fired, 1);
    EXPECT_NEAR(s->position().x, 30.0f, 1e-3);
    step(30);
    EXPECT_NEAR(s->position().x, 60.0f, 1e-4);
    EXPECT_EQ(s->numberOfRunningActions(), 0);
}
