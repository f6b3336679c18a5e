// The autoplay's player of the hidden objects: it takes the magnifier from its rest and carries
// it, a little above the finger, over the faint object it has spotted, the lowest-numbered one
// not yet found; after each find it waits for the pause to end and takes a shot, and during the
// first pause one more (the object flying to the panel while touches wait).
#include "harness/autoplay/LevelPlayer.h"

#include "engine/nodes/Node.h"

#include <algorithm>

namespace harness {
namespace {

constexpr std::uint8_t kFound = 255;
constexpr float kAboveFinger = 100.0f; // the magnifier floats this far above the finger
constexpr int kDragMoves = 24;
constexpr double kIntoThePause = 1.0; // after the finger lifts

class HiddenPlayer : public LevelPlayer {
public:
    void play(const SceneView& scene, Moves& moves) override {
        const int found = foundCount(scene);
        if (found > shotsTaken_) {
            shotsTaken_ = found;
            moves.shot("after find " + std::to_string(found));
        }
        const engine::Node* magnifier = scene.find("magnifier");
        if (!magnifier || magnifier->numberOfRunningActions() > 0) {
            return; // still flying home
        }
        for (const engine::Node* object : scene.list("hiddenItems", 1)) {
            if (object->opacity() == kFound) {
                continue;
            }
            const engine::Vec2 from = scene.centre(*magnifier);
            const engine::Vec2 spot = scene.inLayer(*object, object->position());
            const engine::Vec2 to{spot.x, spot.y - kAboveFinger};
            moves.drag(from, to, kDragMoves);
            moves.up(to);
            if (found == 0) {
                moves.wait(kIntoThePause);
                moves.shot("the first find");
            }
            return;
        }
    }

    int progress(const SceneView& scene) const override { return foundCount(scene); }

    std::string awaiting(const SceneView& scene) const override {
        return "object " + std::to_string(foundCount(scene) + 1) + " of 5 to be found";
    }

private:
    static int foundCount(const SceneView& scene) {
        const std::vector<const engine::Node*> objects = scene.list("hiddenItems", 1);
        return static_cast<int>(
            std::count_if(objects.begin(), objects.end(),
                          [](const engine::Node* o) { return o->opacity() == kFound; }));
    }

    int shotsTaken_ = 0;
};

} // namespace

std::unique_ptr<LevelPlayer> makeHiddenPlayer() {
    return std::make_unique<HiddenPlayer>();
}

} // namespace harness
