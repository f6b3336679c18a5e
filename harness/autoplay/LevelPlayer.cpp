// Reading the scene and queueing moves for the level players (see LevelPlayer.h).
#include "harness/autoplay/LevelPlayer.h"

#include "harness/Script.h"

#include "app/SpriteRow.h"

#include "engine/nodes/Node.h"

#include <algorithm>
#include <array>

namespace harness {
namespace {

const engine::Node* findUnder(const engine::Node& node, std::string_view name) {
    for (const auto& child : node.children()) {
        if (child->name() == name) {
            return child.get();
        }
        // A child's whole subtree is searched before its next sibling, so a match deep under the
        // first child wins over a direct child that comes later.
        if (const engine::Node* found = findUnder(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

void pushTouch(std::vector<ScriptCommand>& out, ScriptCommand::Kind kind, engine::Vec2 p) {
    ScriptCommand c;
    c.kind = kind;
    c.point = p;
    out.push_back(c);
}

} // namespace

const engine::Node* SceneView::find(std::string_view name) const {
    return findUnder(layer_, name);
}

std::vector<const engine::Node*> SceneView::list(std::string_view member, int first) const {
    std::vector<const engine::Node*> found;
    // The loop has no upper bound and stops at the first missing index. With [1], [2] and [4] in
    // the scene and first = 1, only [1] and [2] come back; if [1] is missing, the list is empty.
    for (int i = first;; ++i) {
        const engine::Node* n = find(indexedName(std::string(member).c_str(), i));
        if (!n) {
            return found;
        }
        found.push_back(n);
    }
}

engine::Vec2 SceneView::inLayer(const engine::Node& node, engine::Vec2 parentPoint) const {
    const engine::Node* parent = node.parent();
    if (!parent || parent == &layer_) {
        return parentPoint;
    }
    // Going through world space takes in the transforms of the ancestors between the node and the
    // layer.
    return layer_.convertToNodeSpace(parent->convertToWorldSpace(parentPoint));
}

engine::Rect SceneView::box(const engine::Node& node) const {
    const engine::Rect b = node.boundingBox();
    if (b.isEmpty() || !node.parent() || node.parent() == &layer_) {
        return b;
    }
    // All four corners are converted, since a rotation on the way can turn any of them into the
    // leftmost or the topmost one.
    const std::array<engine::Vec2, 4> corners{
        inLayer(node, {b.minX(), b.minY()}), inLayer(node, {b.maxX(), b.minY()}),
        inLayer(node, {b.minX(), b.maxY()}), inLayer(node, {b.maxX(), b.maxY()})};
    engine::Vec2 lo = corners[0];
    engine::Vec2 hi = corners[0];
    for (const engine::Vec2& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

engine::Vec2 SceneView::centre(const engine::Node& node) const {
    const engine::Rect b = box(node);
    return {b.midX(), b.midY()};
}

bool idle(const engine::Node* n) {
    return n && n->numberOfRunningActions() == 0;
}

void Moves::down(engine::Vec2 p) {
    pushTouch(out_, ScriptCommand::Kind::Down, p);
}

void Moves::move(engine::Vec2 p) {
    pushTouch(out_, ScriptCommand::Kind::Move, p);
}

void Moves::up(engine::Vec2 p) {
    pushTouch(out_, ScriptCommand::Kind::Up, p);
}

void Moves::tap(engine::Vec2 p) {
    pushTouch(out_, ScriptCommand::Kind::Tap, p);
}

std::vector<engine::Vec2> evenPoints(engine::Vec2 from, engine::Vec2 to, int n) {
    // A count of 0 or less becomes 1, which avoids a division by zero and still yields `to`. From
    // x = 0 to x = 240 with n = 24 the points are 10, 20 ... 240; `from` is left out because
    // drag() has already pressed there.
    n = std::max(1, n);
    std::vector<engine::Vec2> points;
    for (int i = 1; i <= n; ++i) {
        points.push_back(from + (to - from) * (static_cast<float>(i) / static_cast<float>(n)));
    }
    return points;
}

void Moves::drag(engine::Vec2 from, engine::Vec2 to, int moves) {
    down(from);
    // The finger stays down, so a caller can chain moveThrough() before its up(). With 24 moves
    // the drag lasts 24 frames, 0.4 s.
    moveThrough(evenPoints(from, to, moves));
}

void Moves::moveThrough(const std::vector<engine::Vec2>& points) {
    for (const engine::Vec2& p : points) {
        // The wait comes before the move, so the first move falls a frame after the down, and
        // chained legs keep the same spacing.
        waitFrame();
        move(p);
    }
}

void Moves::wait(double seconds) {
    ScriptCommand c;
    c.kind = ScriptCommand::Kind::Wait;
    c.seconds = seconds;
    out_.push_back(c);
}

void Moves::waitFrame() {
    wait(1.0 / 60.0);
}

void Moves::shot(const std::string& label) {
    // Calling an empty std::function would throw, and the constructor's default is an empty one.
    if (shots_) {
        shots_(out_, label);
    }
}

} // namespace harness
