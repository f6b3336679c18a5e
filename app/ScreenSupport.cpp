// The steps every screen shares (see ScreenSupport.h).
#include "app/ScreenSupport.h"

#include "app/Globals.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/input/Touch.h"

engine::Size designSize() {
    return engine::Director::instance().winSize();
}

bool isLandscape() {
    const engine::Size s = designSize();
    // Equal sides count as portrait.
    return s.width > s.height;
}

// The scale is set, not multiplied, so a second call on the same layer leaves it at 0.8. The other
// axis keeps its scale.
float applyTallScreen(engine::Node* layer) {
    if (!isIphone5) {
        return 0.0f;
    }
    if (isLandscape()) {
        layer->setScaleX(kTallScreenSqueeze);
    } else {
        layer->setScaleY(kTallScreenSqueeze);
    }
    return kTallScreenInset;
}

engine::Vec2 touchToLayer(const engine::Touch* touch, const engine::Node* layer) {
    return layer->convertToNodeSpace(touch->location());
}

bool hits(const engine::Node* node, engine::Vec2 point) {
    return node->boundingBox().containsPoint(point);
}

bool meets(const engine::Node* a, const engine::Node* b) {
    return a->boundingBox().intersectsRect(b->boundingBox());
}

// The caller owns the counter; the line shows its value before the increment, so a counter
// starting at 0 logs pos[0] first.
void logTouchPosition(int& touchLogCount, engine::Vec2 point) {
    engine::log(engine::LogPriority::Debug, kGameLogTag, "pos[%d]=Vec2(%0.2f,%0.2f);",
                touchLogCount, static_cast<double>(point.x), static_cast<double>(point.y));
    ++touchLogCount;
}

void replaceSceneWith(SceneFactory factory, float fadeSeconds) {
    // The new scene is built before the director is asked for anything, so a failure cannot
    // disturb the running one. A null factory takes the same path as a failed build.
    auto scene = factory ? factory() : nullptr;
    if (!scene) {
        engine::log(engine::LogPriority::Error, kGameLogTag,
                    "a screen failed to build; staying on the current one");
        return;
    }
    engine::Director::instance().replaceScene(std::move(scene), fadeSeconds);
}
