// The autoplay's player of the cabin and the galley. It plays as a child who has played them:
// each loose item still lying about is carried into the dustbin's opening; then the tool that
// stands on the side panel is taken to its dirt: the brush and the sponge are rubbed over each
// piece until it is gone, the feather duster is brought to each cobweb and held there while it
// wobbles, the floor tool is put down once to see where its head lands and then rubbed with the
// head over each floor patch. It reads the scene only: names, pictures' boxes, scale, opacity
// and running actions.
#include "harness/autoplay/LevelPlayer.h"

#include "engine/nodes/Node.h"

#include <cmath>
#include <optional>

namespace harness {
namespace {

constexpr float kCarryAbove = 100.0f; // the level carries items and tools this far above the finger
constexpr int kCarryMoves = 24;
constexpr int kReachMoves = 16;
constexpr int kRubMoves = 56; // a few more than the 46 a piece needs
constexpr float kRubRadius = 8.0f;
constexpr double kSettle = 0.6;      // a dropped item sinks, a tool glides home
constexpr double kTapHold = 2.2;     // the duster's wobble holds touches for 2 s
constexpr float kFarAway = 5000.0f;  // the working area is parked off screen until first used
constexpr float kIntoTheBin = 20.0f; // how far below the bin's top edge an item is aimed

bool shown(const engine::Node* n) {
    return n && n->scaleX() > 0.0f;
}

class CabinPlayer : public LevelPlayer {
public:
    void play(const SceneView& scene, Moves& moves) override {
        takeShots(scene, moves);
        if (floorFinger_) {
            rubFloor(scene, moves);
            return;
        }
        const auto items = scene.list("dustbinItems");
        for (const engine::Node* item : items) {
            if (shown(item) && idle(item)) {
                carry(scene, moves, *item);
                return;
            }
        }
        const auto tools = scene.list("panelItems");
        for (int k = 1; k < static_cast<int>(tools.size()); ++k) {
            if (shown(tools[k]) && idle(tools[k])) {
                useTool(scene, moves, k, *tools[k]);
                return;
            }
        }
    }

    int progress(const SceneView& scene) const override {
        int done = 0;
        for (const engine::Node* item : scene.list("dustbinItems")) {
            done += !shown(item);
        }
        for (const engine::Node* d : scene.list("wallDusts")) {
            done += d->opacity() == 0;
        }
        for (const char* member : {"yellowDusts", "floorDusts"}) {
            for (const engine::Node* d : scene.list(member, 1)) {
                done += d->opacity() == 0;
            }
        }
        for (const engine::Node* d : scene.list("whiteDusts", 1)) {
            done += !shown(d);
        }
        // Rubbing lowers the dirt a little at a time: count that as progress too.
        int rubbed = 0;
        for (const char* member : {"wallDusts", "yellowDusts", "floorDusts"}) {
            for (const engine::Node* d : scene.list(member, member[0] == 'w' ? 0 : 1)) {
                rubbed += 255 - d->opacity();
            }
        }
        return done * 10000 + rubbed;
    }

    std::string awaiting(const SceneView& scene) const override {
        for (const engine::Node* item : scene.list("dustbinItems")) {
            if (shown(item)) {
                return "the loose items to go into the dustbin";
            }
        }
        const auto tools = scene.list("panelItems");
        static const char* const kWork[] = {
            "", "the wall dust to be brushed away", "the yellow stains to be sponged away",
            "the cobwebs to be dusted away", "the floor dirt to be cleaned away"};
        for (int k = 1; k < static_cast<int>(tools.size()) && k < 5; ++k) {
            if (shown(tools[k])) {
                return kWork[k];
            }
        }
        return "the next tool to come up";
    }

private:
    void carry(const SceneView& scene, Moves& moves, const engine::Node& item) {
        const engine::Node* bin = scene.find("panelItems[0]");
        if (!bin) {
            return;
        }
        const engine::Rect binBox = scene.box(*bin);
        const engine::Vec2 from = scene.centre(item);
        const engine::Vec2 to{binBox.midX(), binBox.maxY() - kIntoTheBin - kCarryAbove};
        moves.drag(from, to, kCarryMoves);
        moves.up(to);
        moves.wait(kSettle);
    }

    void useTool(const SceneView& scene, Moves& moves, int k, const engine::Node& tool) {
        const engine::Vec2 grip = scene.centre(tool);
        if (k == 4) {
            // Put the floor tool down and look where its head lands before rubbing.
            moves.down(grip);
            moves.waitFrame();
            moves.move(grip + engine::Vec2{0.0f, 2.0f});
            moves.wait(2.0 / 60.0); // the move reaches the level with a frame
            floorFinger_ = grip + engine::Vec2{0.0f, 2.0f};
            return;
        }
        if (k == 3) {
            for (const engine::Node* dust : scene.list("whiteDusts", 1)) {
                if (shown(dust) && idle(dust)) {
                    const engine::Vec2 at = scene.centre(*dust) - engine::Vec2{0, kCarryAbove};
                    moves.drag(grip, at, kReachMoves);
                    moves.wait(kTapHold);
                    moves.up(at);
                    moves.wait(kSettle);
                    return;
                }
            }
            return;
        }
        const auto dirt = k == 1 ? scene.list("wallDusts") : scene.list("yellowDusts", 1);
        for (const engine::Node* dust : dirt) {
            if (dust->opacity() > 0) {
                const engine::Vec2 at = scene.centre(*dust) - engine::Vec2{0, kCarryAbove};
                moves.drag(grip, at, kReachMoves);
                rubAround(moves, at);
                moves.up(at);
                moves.wait(kSettle);
                return;
            }
        }
    }

    void rubFloor(const SceneView& scene, Moves& moves) {
        const engine::Vec2 finger = *floorFinger_;
        const engine::Node* head = scene.find("floorHitBox");
        const engine::Vec2 offset = head ? head->position() - finger : engine::Vec2{};
        if (head && std::abs(offset.x) > kFarAway) {
            moves.waitFrame(); // the head has not come down yet
            return;
        }
        floorFinger_.reset();
        if (!head) {
            moves.up(finger);
            return;
        }
        for (const engine::Node* dust : scene.list("floorDusts", 1)) {
            if (dust->opacity() == 0) {
                continue;
            }
            const engine::Vec2 at = scene.centre(*dust) - offset;
            moves.moveThrough(evenPoints(finger, at, kReachMoves));
            rubAround(moves, at);
            moves.up(at);
            moves.wait(kSettle);
            return;
        }
        moves.up(finger);
    }

    static void rubAround(Moves& moves, engine::Vec2 at) {
        std::vector<engine::Vec2> circle;
        for (int i = 0; i < kRubMoves; ++i) {
            const float a = static_cast<float>(i) * 0.9f;
            circle.push_back(at + engine::Vec2{kRubRadius * std::cos(a), kRubRadius * std::sin(a)});
        }
        moves.moveThrough(circle);
    }

    void takeShots(const SceneView& scene, Moves& moves) {
        const auto allGone = [&](const char* member, int first, bool byScale) {
            const auto nodes = scene.list(member, first);
            for (const engine::Node* n : nodes) {
                if (byScale ? shown(n) : n->opacity() > 0) {
                    return false;
                }
            }
            return !nodes.empty();
        };
        const bool done[] = {allGone("dustbinItems", 0, true), allGone("wallDusts", 0, false),
                             allGone("yellowDusts", 1, false), allGone("whiteDusts", 1, true)};
        static const char* const kLabels[] = {"after the items", "after the wall dust",
                                              "after the yellow dust", "after the white dust"};
        for (int t = 0; t < 4; ++t) {
            if (done[t] && !shot_[t]) {
                shot_[t] = true;
                moves.wait(kSettle);
                moves.shot(kLabels[t]);
            }
        }
    }

    std::optional<engine::Vec2> floorFinger_; // the finger is down on the floor tool here
    bool shot_[4] = {};
};

} // namespace

std::unique_ptr<LevelPlayer> makeCabinPlayer() {
    return std::make_unique<CabinPlayer>();
}

} // namespace harness
