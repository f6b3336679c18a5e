// The autoplay's player of the meal: it carries each meal item, a little above the finger, from
// the tray to a passenger's waiting hands (the sweet up to the mouth), the next item to the next
// of the four passengers with their hands out, and takes a shot after each serving (and one as
// the first passenger is served).
#include "harness/autoplay/LevelPlayer.h"

#include "engine/nodes/Node.h"

#include <algorithm>
#include <array>

namespace harness {
namespace {

constexpr int kServed = 2;             // the tag of a served item
constexpr float kAboveFinger = 100.0f; // an item floats this far above the finger
constexpr int kDragMoves = 24;
constexpr int kSweet = 2;
constexpr float kMouthAboveHands = 35.0f; // where the sweet has to go
constexpr float kOverHeads = 600.0f;      // an item this high meets no serving place
constexpr double kIntoTheServing = 0.65;  // after the finger lifts: the passenger is served

// The passengers who hold out their hands, and where their hands are from their picture's
// position, as a child sees them.
struct Serving {
    const char* passenger;
    engine::Vec2 hands;
};
constexpr std::array<Serving, 4> kServings{{{"leftCharacters[3]", {-91, 172}},
                                            {"leftCharacters[2]", {16, 29}},
                                            {"rightCharacters[2]", {-20, 56}},
                                            {"rightCharacters[3]", {36, 148}}}};

class MealPlayer : public LevelPlayer {
public:
    void play(const SceneView& scene, Moves& moves) override {
        const int served = servedCount(scene);
        if (served > shotsTaken_) {
            shotsTaken_ = served;
            moves.shot("after serving " + std::to_string(served));
        }
        const std::vector<const engine::Node*> items = scene.list("mealItems", 1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const engine::Node* item = items[i];
            if (item->tag() == kServed) {
                continue;
            }
            if (item->numberOfRunningActions() > 0) {
                return; // sliding back to the tray
            }
            const Serving& to = kServings[static_cast<std::size_t>(served) % kServings.size()];
            const engine::Node* passenger = scene.find(to.passenger);
            if (!passenger) {
                return;
            }
            engine::Vec2 target = scene.inLayer(*passenger, passenger->position() + to.hands);
            if (static_cast<int>(i) + 1 == kSweet) {
                target.y += kMouthAboveHands;
            }
            // Up over the passengers' heads, across, then down onto the hands, so the item
            // passes no other serving place on the way.
            const engine::Vec2 from = scene.centre(*item);
            const engine::Vec2 finger{target.x, target.y - kAboveFinger};
            const float high = kOverHeads - kAboveFinger;
            moves.drag(from, {from.x, high}, kDragMoves / 3);
            moves.moveThrough(evenPoints({from.x, high}, {finger.x, high}, kDragMoves / 3));
            moves.moveThrough(evenPoints({finger.x, high}, finger, kDragMoves / 3));
            moves.up(finger);
            if (served == 0) {
                moves.wait(kIntoTheServing);
                moves.shot("a passenger served");
            }
            return;
        }
    }

    int progress(const SceneView& scene) const override { return servedCount(scene); }

    std::string awaiting(const SceneView& scene) const override {
        return "meal item " + std::to_string(servedCount(scene) + 1) + " of 5 to be served";
    }

private:
    static int servedCount(const SceneView& scene) {
        const std::vector<const engine::Node*> items = scene.list("mealItems", 1);
        return static_cast<int>(std::count_if(
            items.begin(), items.end(), [](const engine::Node* n) { return n->tag() == kServed; }));
    }

    int shotsTaken_ = 0;
};

} // namespace

std::unique_ptr<LevelPlayer> makeMealPlayer() {
    return std::make_unique<MealPlayer>();
}

} // namespace harness
