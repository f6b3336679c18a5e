// Node: the scene-graph element. Position, anchor, content size, scale per axis, rotation,
// opacity, visibility, tag, name, z-order with stable ties, owned children, transforms, bounding
// box and space conversions; plus the per-node entry points to actions, timers and listeners.
// Parents own their children (std::unique_ptr); everyone else holds plain pointers.
// Removal detaches at once (actions stopped, timers cancelled, listeners removed) and frees the
// memory at the end of the current frame, so a callback may remove the node it runs on.
#pragma once

#include "engine/math/Transform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Action;

class Node {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::unique_ptr<Node> create() { return std::make_unique<Node>(); }

    // Kind of node for dumps: "Node", "Sprite", "Layer", "LayerColor", "Scene", "Particles", or a
    // screen's class name.
    virtual std::string typeName() const { return "Node"; }

    // --- hierarchy ---------------------------------------------------------------------------
    // Adds the child (drawn after the children of the same z-order) and returns it.
    Node* addChild(std::unique_ptr<Node> child, int localZOrder = 0);
    template <class T> T* addChild(std::unique_ptr<T> child, int localZOrder = 0) {
        T* raw = child.get();
        addChild(std::unique_ptr<Node>(std::move(child)), localZOrder);
        return raw;
    }
    // Detaches this node (and its subtree) from its parent; freed at the end of the frame.
    void removeFromParent();
    void removeChild(Node* child);
    void removeAllChildren();
    Node* parent() const { return parent_; }
    // Children in drawing order (ascending z-order, ties in order of addition or last reorder).
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    Node* childByName(const std::string& name) const;
    Node* childByTag(int tag) const;

    // --- properties --------------------------------------------------------------------------
    Vec2 position() const { return position_; }
    void setPosition(Vec2 p) { position_ = p; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    Vec2 anchorPoint() const { return anchor_; }
    void setAnchorPoint(Vec2 a) { anchor_ = a; }
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size s) { contentSize_ = s; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // The uniform scale; when x and y differ, the x scale.
    float scale() const { return scaleX_; }
    void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) {
        scaleX_ = sx;
        scaleY_ = sy;
    }
    void setScaleX(float s) { scaleX_ = s; }
    void setScaleY(float s) { scaleY_ = s; }
    // Degrees, clockwise positive as on screen.
    float rotation() const { return rotation_; }
    void setRotation(float degrees) { rotation_ = degrees; }
    // 0..255, the node's own (does not multiply into children).
    std::uint8_t opacity() const { return opacity_; }
    void setOpacity(std::uint8_t o) { opacity_ = o; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    int localZOrder() const { return z_; }
    // Moves the node in front of its siblings that share the new value.
    void setLocalZOrder(int z);
    // Layers and scenes: position names the lower-left corner; scale and rotation still pivot
    // about the anchor.
    bool ignoresAnchorForPosition() const { return ignoreAnchor_; }
    void setIgnoreAnchorForPosition(bool v) { ignoreAnchor_ = v; }

    // --- geometry ----------------------------------------------------------------------------
    AffineTransform nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    // Box of (0, 0, w, h) in the parent's space; empty for scale 0 or size 0.
    Rect boundingBox() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;

    // --- actions -----------------------------------------------------------------------------
    // Starts at the next step. Returns the action (owned by the engine) for stopAction.
    Action* runAction(std::unique_ptr<Action> action);
    void stopAction(Action* action);
    void stopAllActions();
    // Actions started on this node and not finished; a sequence counts as one.
    int numberOfRunningActions() const;

    // --- timers (keys are per node) ----------------------------------------------------------
    void scheduleOnce(const std::string& key, float delay, std::function<void()> fn);
    // First call after one interval, then every interval, at most once a frame.
    void schedule(const std::string& key, float interval, std::function<void()> fn);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;

    // --- life cycle --------------------------------------------------------------------------
    // True while the node is part of the running scene (timers, actions and listeners live).
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();

private:
    friend class ActionManager;
    friend class Director;
    void detachForRemoval();
    // Stops actions, timers and listeners of this node and its whole subtree.
    void cleanupSubtree();
    void sortInsert(std::unique_ptr<Node> child);

    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    std::uint8_t opacity_ = 255;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool running_ = false;
    int tag_ = -1;
    bool removing_ = false;
    int z_ = 0;
    // Live entries in the action manager, so that nodes without actions skip its scan.
    int actionCount_ = 0;
    std::string name_;
};

} // namespace engine
