// Hint arrows (see HintArrow.h).
#include "levels/common/HintArrow.h"

#include "app/Helpers.h"
#include "engine/actions/Actions.h"
#include "engine/nodes/Sprite.h"
#include "levels/common/Park.h"

namespace {

constexpr const char* kHintPicture = "Indication1.png";

} // namespace

// RotateBy is relative, so each full turn ends at the angle it began from and the repeat shows no
// jump.
std::unique_ptr<engine::Action> turnForever(float seconds) {
    return engine::RepeatForever::create(engine::RotateBy::create(seconds, 360.0f));
}

engine::Sprite* createParkedHint(engine::Node* level, int z, const std::string& name,
                                 float turnSeconds) {
    // The turn runs from creation, even while parked, so showing the arrow later takes no more
    // than a new position.
    engine::Sprite* hint = createSprite(level, kHintPicture, kParked, z, name);
    hint->runAction(turnForever(turnSeconds));
    return hint;
}

engine::Sprite* createHintOn(engine::Sprite* target, int z, const std::string& name,
                             float turnSeconds) {
    const engine::Size size = target->contentSize();
    // The position is in the target's own space, so the arrow moves and scales with it.
    engine::Sprite* hint =
        createSprite(target, kHintPicture, {size.width / 2, size.height / 2}, z, name);
    hint->setOpacity(0);
    // With 0 seconds the arrow stands still and no endless turn of zero length is started.
    if (turnSeconds > 0.0f) {
        hint->runAction(turnForever(turnSeconds));
    }
    return hint;
}
