// LevelPlayer: how the autoplay plays one level. A player knows the level's rules the way a child
// who has played it knows them, never its classes: it reads only the running scene (the tree the
// dump shows: node names, pictures, positions, boxes, opacity, scale, running actions) and answers
// with touches, which the autoplay sends through the same path as script lines. Nothing here may
// include a level header.
//
// The autoplay calls play() whenever nothing it queued is left, no fade runs and the level's
// touch listener is on (so holds are waited out for the player). The player queues the next few
// moves, usually one gesture (a tap, or a drag with its up); queueing nothing lets a little time
// pass before the next call. It finds the level done by itself: once the next button (or, in the
// last level, the menu button) pulses, the autoplay stops calling the player and moves on.
#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Node;
}

namespace harness {

struct ScriptCommand;

// The running screen's layer, read as the dump shows it. Positions and boxes of nodes are in
// their parent's space; for nodes added to the layer that is the layer's own space, the units of
// the moves. inLayer() converts a point of any node's parent space into the layer's.
class SceneView {
public:
    explicit SceneView(const engine::Node& layer, double time) : layer_(layer), time_(time) {}

    const engine::Node& layer() const { return layer_; }
    // Game seconds since launch.
    double time() const { return time_; }
    // The first node named `name` under the layer (depth first, in drawing order), or nullptr.
    const engine::Node* find(std::string_view name) const;
    // "member[0]", "member[1]", ... as long as they exist (arrays from 1: first = 1).
    std::vector<const engine::Node*> list(std::string_view member, int first = 0) const;
    // A point of `node`'s parent space in the layer's space.
    engine::Vec2 inLayer(const engine::Node& node, engine::Vec2 parentPoint) const;
    // The centre of the node's box, in the layer's space.
    engine::Vec2 centre(const engine::Node& node) const;
    // The node's box in the layer's space (the box of its corners there).
    engine::Rect box(const engine::Node& node) const;

private:
    const engine::Node& layer_;
    double time_;
};

// The node is there and runs no action: it has come to rest.
bool idle(const engine::Node* n);

// `n` points (at least one) evenly along the way from `from` to `to`, the last at `to`.
std::vector<engine::Vec2> evenPoints(engine::Vec2 from, engine::Vec2 to, int n);

// The touches a player sends, in the layer's units, as script lines would. A drag's moves come
// one frame apart, as a steady hand gives them.
class Moves {
public:
    // Appends the commands of a shot labelled `label` (nothing in runs without shots).
    using ShotMaker =
        std::function<void(std::vector<ScriptCommand>& out, const std::string& label)>;
    explicit Moves(std::vector<ScriptCommand>& out, ShotMaker shots = {})
        : out_(out), shots_(std::move(shots)) {}

    void down(engine::Vec2 p);
    void move(engine::Vec2 p);
    void up(engine::Vec2 p);
    // Down, then up one frame later.
    void tap(engine::Vec2 p);
    // Down at `from`, then `moves` moves evenly to `to`, one frame apart; no up.
    void drag(engine::Vec2 from, engine::Vec2 to, int moves);
    // With the finger down: one move to each point, one frame apart.
    void moveThrough(const std::vector<engine::Vec2>& points);
    void wait(double seconds);
    // One frame of 1/60 s.
    void waitFrame();
    // In runs that collect shots (./run.sh shots): a shot of this moment, named after the level
    // and `label` (a few words: "after the items"). Elsewhere nothing.
    void shot(const std::string& label);

    bool empty() const { return out_.empty(); }

private:
    std::vector<ScriptCommand>& out_;
    ShotMaker shots_;
};

class LevelPlayer {
public:
    virtual ~LevelPlayer() = default;
    // Queues the next moves for what the level shows now.
    virtual void play(const SceneView& scene, Moves& moves) = 0;
    // A number that grows as the level's work gets done (items put away, dirt cleaned, screws
    // out...). If it stays the same for 60 s of game time the run ends with exit 1, naming the
    // level and awaiting().
    virtual int progress(const SceneView& scene) const = 0;
    // What the player is waiting for now, in a few words ("the wall dust to fade").
    virtual std::string awaiting(const SceneView& scene) const = 0;
};

// The player named `player`, the name a level's row in the level table gives it ("cabin"), or
// nullptr when there is none.
std::unique_ptr<LevelPlayer> makePlayer(std::string_view player);

// One factory per level folder (harness/autoplay/*Player.cpp).
std::unique_ptr<LevelPlayer> makeCabinPlayer(); // the cabin and the galley
std::unique_ptr<LevelPlayer> makeHiddenPlayer();
std::unique_ptr<LevelPlayer> makeMealPlayer();
std::unique_ptr<LevelPlayer> makeCockpitPlayer();
std::unique_ptr<LevelPlayer> makeExteriorPlayer();

} // namespace harness
