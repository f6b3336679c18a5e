// EventDispatcher: queues raw input and delivers it at the start of a frame, in arrival order,
// to listeners of nodes in the running scene, front-most node first (the reverse of drawing
// order). A single-touch listener follows one touch: from the began it claims to that touch's
// end or cancel, the began of any other id passes it by, so a second finger never reaches a
// screen busy with the first. Listeners removed during delivery are only marked and freed
// afterwards, so a callback may remove its own node, replace the scene or add listeners. Not
// thread-safe: the platform queues input on the main thread.
#include "engine/input/EventDispatcher.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

EventListener*
EventDispatcher::addEventListenerWithSceneGraphPriority(std::unique_ptr<EventListener> listener,
                                                        Node* node) {
    if (!listener || !node) {
        log(LogPriority::Warn, "Input", "addEventListener: %s ignored",
            listener ? "null node" : "null listener");
        return nullptr;
    }
    listener->node_ = node;
    listener->removed_ = false;
    EventListener* raw = listener.get();
    listeners_.push_back(std::move(listener));
    return raw;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    for (auto& l : listeners_) {
        if (l.get() == listener) {
            l->removed_ = true;
        }
    }
    purgeRemoved();
}

void EventDispatcher::removeEventListenersForNode(const Node* node) {
    bool any = false;
    for (auto& l : listeners_) {
        if (l->node_ == node) {
            l->removed_ = true;
            any = true;
        }
    }
    if (any) {
        purgeRemoved();
    }
}

void EventDispatcher::purgeRemoved() {
    if (dispatching_ > 0) {
        return;
    }
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(),
                       [](const std::unique_ptr<EventListener>& l) { return l->removed_; }),
        listeners_.end());
}

void EventDispatcher::queueTouch(TouchPhase phase, int id, Vec2 viewLocation) {
    Queued q;
    q.phase = phase;
    q.id = id;
    q.view = viewLocation;
    queue_.push_back(q);
}

void EventDispatcher::queueKeyReleased(int keyCode) {
    Queued q;
    q.isKey = true;
    q.key = keyCode;
    queue_.push_back(q);
}

void EventDispatcher::dispatchQueued() {
    if (queue_.empty()) {
        return;
    }
    // Input queued by a callback waits for the next frame.
    delivering_.swap(queue_);
    ++dispatching_;
    for (const Queued& q : delivering_) {
        if (!q.isKey) {
            countFinger(q);
        }
        if (!enabled_) {
            // Nothing is delivered, but a touch that ends now is over for its holder all the same.
            if (!q.isKey && isFinishing(q.phase)) {
                forget(q.id);
            }
            continue;
        }
        if (q.isKey) {
            deliverKey(q.key);
        } else {
            deliverTouch(q);
        }
    }
    --dispatching_;
    delivering_.clear();
    purgeRemoved();
}

void EventDispatcher::countFinger(const Queued& q) {
    if (q.phase == TouchPhase::Began) {
        fingersDown_.insert(q.id);
        ++touchesBegun_;
    } else if (isFinishing(q.phase)) {
        fingersDown_.erase(q.id);
    }
}

void EventDispatcher::collectInDrawOrder(const Node* node, std::vector<const Node*>& out) const {
    // Children with negative z draw before their parent, the rest after it.
    const auto& children = node->children();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->localZOrder() < 0; ++i) {
        collectInDrawOrder(children[i].get(), out);
    }
    out.push_back(node);
    for (; i < children.size(); ++i) {
        collectInDrawOrder(children[i].get(), out);
    }
}

std::vector<EventListener*> EventDispatcher::inPriorityOrder(EventListener::Kind kind) const {
    std::vector<EventListener*> result;
    const Scene* scene = Director::instance().runningScene();
    if (!scene) {
        return result;
    }
    std::unordered_map<const Node*, std::vector<EventListener*>> byNode;
    for (const auto& l : listeners_) {
        if (!l->removed_ && l->kind() == kind) {
            byNode[l->node_].push_back(l.get());
        }
    }
    if (byNode.empty()) {
        return result;
    }
    std::vector<const Node*> order;
    collectInDrawOrder(scene, order);
    // Front-most first; listeners of one node in the order they were added.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = byNode.find(*it);
        if (found != byNode.end()) {
            result.insert(result.end(), found->second.begin(), found->second.end());
        }
    }
    return result;
}

namespace {

// Checked before every single call: an earlier callback may have changed any of it.
bool canReceive(const EventDispatcher& d, const EventListener* l, bool removed) {
    return d.isEnabled() && !removed && l->isEnabled() && l->node() && l->node()->isRunning();
}

} // namespace

bool EventDispatcher::isFinishing(TouchPhase phase) {
    return phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
}

void EventDispatcher::forget(int touchId) {
    for (auto& l : listeners_) {
        if (l->kind() == EventListener::Kind::Touch) {
            auto* touch = static_cast<EventListenerTouchOneByOne*>(l.get());
            if (touch->held_ == touchId) {
                touch->held_.reset();
            }
        }
    }
}

void EventDispatcher::deliverTouch(const Queued& q) {
    std::vector<EventListener*> targets = inPriorityOrder(EventListener::Kind::Touch);
    Touch touch(q.id, q.view);
    Event event;
    if (q.phase == TouchPhase::Began) {
        // A new touch with this id: forget claims left over from one whose end was missed.
        forget(q.id);
    }
    for (EventListener* base : targets) {
        auto* l = static_cast<EventListenerTouchOneByOne*>(base);
        if (q.phase == TouchPhase::Began) {
            // A listener busy with another touch is not offered this one; nor is one that is
            // off now, which therefore never adopts this touch later.
            if (l->held_ || !canReceive(*this, l, l->removed_) || !l->onTouchBegan) {
                continue;
            }
            if (l->onTouchBegan(&touch, &event)) {
                l->held_ = q.id;
            }
            continue;
        }
        if (l->held_ != q.id) {
            continue;
        }
        if (isFinishing(q.phase)) {
            // The touch is over whether or not this listener hears about it.
            l->held_.reset();
        }
        if (!canReceive(*this, l, l->removed_)) {
            continue;
        }
        const auto& fn = q.phase == TouchPhase::Moved   ? l->onTouchMoved
                         : q.phase == TouchPhase::Ended ? l->onTouchEnded
                                                        : l->onTouchCancelled;
        if (fn) {
            fn(&touch, &event);
        }
    }
}

void EventDispatcher::deliverKey(int key) {
    std::vector<EventListener*> targets = inPriorityOrder(EventListener::Kind::Keyboard);
    Event event;
    for (EventListener* base : targets) {
        auto* l = static_cast<EventListenerKeyboard*>(base);
        if (canReceive(*this, l, l->removed_) && l->onKeyReleased) {
            l->onKeyReleased(key, &event);
        }
    }
}

std::vector<const EventListener*> EventDispatcher::listeners() const {
    std::vector<const EventListener*> out;
    for (const auto& l : listeners_) {
        if (!l->removed_) {
            out.push_back(l.get());
        }
    }
    return out;
}

void EventDispatcher::clear() {
    std::vector<std::unique_ptr<EventListener>> old;
    old.swap(listeners_);
    queue_.clear();
    delivering_.clear();
    enabled_ = true;
    dispatching_ = 0;
    fingersDown_.clear();
    touchesBegun_ = 0;
}

} // namespace engine
