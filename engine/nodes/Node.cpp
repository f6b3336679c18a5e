// Node: hierarchy with stable z-order, transforms, boxes, space conversions, and the per-node
// entry points into the director's action manager, scheduler and event dispatcher.
// Removal detaches at once and hands the memory to the director, which frees it at frame end.
#include "engine/nodes/Node.h"

#include "engine/actions/Action.h"
#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <algorithm>

namespace engine {

// Keeps a tree of nodes whose child lists stay sorted by z-order, and places each node by
// combining its matrix with those of its ancestors. Entering sets running_ from the top down, and
// that flag decides whether a child added later enters at once. Removal runs onExit, then cancels
// the actions, timers and listeners of the subtree, and only then takes the node out of the list
// and retires it to the director. Handlers called on the way may change the same list, so a
// position found before a handler is not reused after it.
Node::Node() = default;

// For a node that went through removeChild this repeats the cleanup, which also covers whatever
// was registered on it between its removal and the end of the frame.
Node::~Node() {
    // A node destroyed without removal (its scene was dropped) must not leave anything behind
    // that points at it. Children clean up in their own destructors.
    Director& d = Director::instance();
    if (actionCount_ > 0) {
        d.actionManager().removeAllFor(this);
    }
    d.scheduler().unscheduleAllFor(this);
    d.eventDispatcher().removeEventListenersForNode(this);
}

// --- hierarchy -------------------------------------------------------------------------------

Node* Node::addChild(std::unique_ptr<Node> child, int localZOrder) {
    if (!child) {
        log(LogPriority::Warn, "Node", "addChild: null child ignored");
        return nullptr;
    }
    Node* raw = child.get();
    // Both fields are set before the insertion because sortInsert reads z_ to find the place, and
    // before onEnter so that a handler can already reach its parent.
    raw->parent_ = this;
    raw->z_ = localZOrder;
    sortInsert(std::move(child));
    // Under a parent that is not running the child waits, and the parent's own onEnter reaches it
    // later.
    if (running_ && !raw->running_) {
        raw->onEnter();
    }
    return raw;
}

// The binary search needs children_ to be sorted already. It finds the first sibling with a
// greater z, so equal values keep their order: adding z 0 to 0, 0, 5 puts the child at index 2.
void Node::sortInsert(std::unique_ptr<Node> child) {
    const int z = child->z_;
    auto pos =
        std::upper_bound(children_.begin(), children_.end(), z,
                         [](int value, const std::unique_ptr<Node>& n) { return value < n->z_; });
    children_.insert(pos, std::move(child));
}

// Setting the value a node already has still moves it: with A, B, C all at 0, A.setLocalZOrder(0)
// gives B, C, A.
void Node::setLocalZOrder(int z) {
    if (!parent_) {
        z_ = z;
        return;
    }
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const std::unique_ptr<Node>& n) { return n.get() == this; });
    if (!ENGINE_ASSERT(it != siblings.end(), "a node is missing from its parent's children")) {
        z_ = z;
        return;
    }
    // Ownership is taken first, as erasing a filled slot would destroy this very node. z_ changes
    // only while the node is out of the list, because a changed value in place would break the
    // order sortInsert searches by.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    z_ = z;
    parent_->sortInsert(std::move(self));
}

void Node::removeFromParent() {
    if (parent_) {
        parent_->removeChild(this);
    }
}

void Node::removeChild(Node* child) {
    // The removing_ test stops recursion when an onExit handler asks to remove the node that is
    // already leaving.
    if (!child || child->parent_ != this || child->removing_) {
        return;
    }
    child->removing_ = true;
    // The node is still in the list and has its parent here, so its onExit sees an intact tree.
    child->detachForRemoval();
    // onExit handlers may have reordered or removed siblings: look the child up afresh.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Node>& n) { return n.get() == child; });
    // A handler that called removeAllChildren has already taken the node out and retired it.
    if (it == children_.end()) {
        return;
    }
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    Director::instance().retire(std::move(owned));
}

void Node::removeAllChildren() {
    while (!children_.empty()) {
        Node* last = children_.back().get();
        // removeChild returns at once for such a node, so without this branch the list would not
        // shrink and the loop would not end.
        if (last->removing_) {
            // Being removed further up the stack; take it out here without a second detach.
            std::unique_ptr<Node> owned = std::move(children_.back());
            children_.pop_back();
            owned->parent_ = nullptr;
            Director::instance().retire(std::move(owned));
            continue;
        }
        removeChild(last);
    }
}

// Cleanup comes after onExit so that it also cancels anything the handler started. It runs for
// nodes that never entered too, since those can hold timers and actions as well.
void Node::detachForRemoval() {
    if (running_) {
        onExit();
    }
    cleanupSubtree();
}

void Node::cleanupSubtree() {
    Director& d = Director::instance();
    if (actionCount_ > 0) {
        d.actionManager().removeAllFor(this);
    }
    d.scheduler().unscheduleAllFor(this);
    d.eventDispatcher().removeEventListenersForNode(this);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i]->cleanupSubtree();
    }
}

Node* Node::childByName(const std::string& name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) {
            return c.get();
        }
    }
    return nullptr;
}

// Looks at direct children only and returns the first match in drawing order. Tags start at -1, so
// asking for -1 finds the first child without a tag of its own.
Node* Node::childByTag(int tag) const {
    for (const auto& c : children_) {
        if (c->tag_ == tag) {
            return c.get();
        }
    }
    return nullptr;
}

// --- geometry --------------------------------------------------------------------------------

AffineTransform Node::nodeToParentTransform() const {
    // With anchor (0.5, 0.5), size 100 x 40, position (10, 20) and scale 2, anchorInPoints is (50,
    // 20). If the anchor is ignored for position, the pivot is (60, 40) and the translation (-40,
    // 0); otherwise the pivot is (10, 20) and the translation (-90, -20).
    const Vec2 anchorInPoints(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
    const Vec2 pivot = ignoreAnchor_ ? position_ + anchorInPoints : position_;
    // translate(pivot) * rotate * scale * translate(-anchorInPoints), multiplied out.
    AffineTransform m = AffineTransform::rotationClockwise(rotation_);
    // Scaling whole columns applies the scale before the rotation, so it acts along the node's own
    // axes.
    m.a *= scaleX_;
    m.b *= scaleX_;
    m.c *= scaleY_;
    m.d *= scaleY_;
    // The translation is whatever makes the anchor point land exactly on the pivot.
    m.tx = pivot.x - (m.a * anchorInPoints.x + m.c * anchorInPoints.y);
    m.ty = pivot.y - (m.b * anchorInPoints.x + m.d * anchorInPoints.y);
    return m;
}

AffineTransform Node::parentToNodeTransform() const {
    return nodeToParentTransform().inverse();
}

// Each ancestor is multiplied on the left, as its map applies after those below it. Nothing is
// cached, so a call costs one matrix per level.
AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform m = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) {
        m = p->nodeToParentTransform() * m;
    }
    return m;
}

AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverse();
}

Rect Node::boundingBox() const {
    // Writing the size tests as a negated "greater than" also catches NaN and negative sizes.
    // Negative scales pass, as they mirror the node.
    if (scaleX_ == 0.0f || scaleY_ == 0.0f || !(contentSize_.width > 0.0f) ||
        !(contentSize_.height > 0.0f)) {
        // The game's way of making a node untouchable.
        return Rect(position_, Size());
    }
    return nodeToParentTransform().apply(Rect(Vec2(), contentSize_));
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

// --- actions ---------------------------------------------------------------------------------

Action* Node::runAction(std::unique_ptr<Action> action) {
    return Director::instance().actionManager().add(this, std::move(action));
}

void Node::stopAction(Action* action) {
    // Only the action is handed on, so the node this is called on plays no part in the choice.
    Director::instance().actionManager().remove(action);
}

void Node::stopAllActions() {
    if (actionCount_ > 0) {
        Director::instance().actionManager().removeAllFor(this);
    }
}

int Node::numberOfRunningActions() const {
    return actionCount_;
}

// --- timers ----------------------------------------------------------------------------------

void Node::scheduleOnce(const std::string& key, float delay, std::function<void()> fn) {
    Director::instance().scheduler().scheduleOnce(this, key, delay, std::move(fn));
}

void Node::schedule(const std::string& key, float interval, std::function<void()> fn) {
    Director::instance().scheduler().schedule(this, key, interval, std::move(fn));
}

void Node::unschedule(const std::string& key) {
    Director::instance().scheduler().unschedule(this, key);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::instance().scheduler().isScheduled(this, key);
}

// --- life cycle ------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the loop so that children added by a handler enter through addChild; the running_
    // test below then keeps them from entering twice. An override has to call this version, or the
    // subtree is not entered.
    running_ = true;
    // Index loop: a child's onEnter may add or remove siblings.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* c = children_[i].get();
        if (!c->running_) {
            c->onEnter();
        }
    }
}

void Node::onExit() {
    // Cleared first, so a child added by an exit handler does not enter a tree that is leaving.
    running_ = false;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Node* c = children_[i].get();
        if (c->running_) {
            c->onExit();
        }
    }
}

} // namespace engine
