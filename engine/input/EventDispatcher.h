// EventDispatcher: queues the platform's raw input and delivers it once a frame to listeners
// registered for nodes with scene-graph priority (the node drawn in front is served first).
// A single-touch listener holds one touch at a time, by id: while it holds one, the touches of
// other ids do not reach it; once its touch has ended or been cancelled it may claim the next
// began. A disabled listener misses events but keeps its claim (and is offered no began, so a
// touch that began meanwhile is never adopted); disabling the dispatcher stops all delivery,
// while an end or cancel still releases its touch.
#pragma once

#include "engine/input/EventListener.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace engine {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class EventDispatcher {
public:
    EventListener* addEventListenerWithSceneGraphPriority(std::unique_ptr<EventListener> listener,
                                                          Node* node);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForNode(const Node* node);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    // Platform side: queue raw input, delivered in arrival order at the next frame.
    void queueTouch(TouchPhase phase, int id, Vec2 viewLocation);
    void queueKeyReleased(int keyCode);
    // Delivers the queued input (called by the director once a frame).
    void dispatchQueued();

    // The raw touches as they were delivered, whether or not anything heard them (a disabled
    // dispatcher or listener still counts them): the fingers on the screen now, and the touches
    // begun so far. A screen reads them to know whether, and since when, nobody touched it.
    int fingersDown() const { return static_cast<int>(fingersDown_.size()); }
    std::uint64_t touchesBegun() const { return touchesBegun_; }

    // Registered listeners in registration order (for dumps).
    std::vector<const EventListener*> listeners() const;
    void clear();

private:
    struct Queued {
        bool isKey = false;
        TouchPhase phase = TouchPhase::Began;
        int id = 0;
        Vec2 view;
        int key = 0;
    };
    void countFinger(const Queued& q);
    void deliverTouch(const Queued& q);
    static bool isFinishing(TouchPhase phase);
    // No listener holds this touch any more.
    void forget(int touchId);
    void deliverKey(int key);
    std::vector<EventListener*> inPriorityOrder(EventListener::Kind kind) const;

    void collectInDrawOrder(const Node* node, std::vector<const Node*>& out) const;
    void purgeRemoved();

    std::vector<std::unique_ptr<EventListener>> listeners_;
    std::vector<Queued> queue_;
    std::vector<Queued> delivering_;
    int dispatching_ = 0;
    bool enabled_ = true;
    std::set<int> fingersDown_;
    std::uint64_t touchesBegun_ = 0;
};

} // namespace engine
