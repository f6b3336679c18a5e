// Listeners: a single-touch listener (began claims the touch, moved/ended/cancelled reach only
// claimers; it holds one touch at a time) and a key listener (released with a key code; back and
// escape are kKeyBack).
#pragma once

#include "engine/input/Touch.h"

#include <functional>
#include <memory>
#include <optional>

namespace engine {

inline constexpr int kKeyBack = 6;

class Node;

class EventListener {
public:
    enum class Kind { Touch, Keyboard };
    virtual ~EventListener() = default;
    virtual Kind kind() const = 0;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    Node* node() const { return node_; }

private:
    friend class EventDispatcher;
    bool enabled_ = true;
    // Removed while events were being delivered; freed once delivery is over.
    bool removed_ = false;
    Node* node_ = nullptr;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static std::unique_ptr<EventListenerTouchOneByOne> create() {
        return std::make_unique<EventListenerTouchOneByOne>();
    }
    Kind kind() const override { return Kind::Touch; }
    // Kept for the common API; the dispatcher never stops at a claim (every claimer is served).
    void setSwallowTouches(bool s) { swallow_ = s; }
    bool swallowTouches() const { return swallow_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    std::optional<int> held_;
};

class EventListenerKeyboard : public EventListener {
public:
    static std::unique_ptr<EventListenerKeyboard> create() {
        return std::make_unique<EventListenerKeyboard>();
    }
    Kind kind() const override { return Kind::Keyboard; }
    std::function<void(int keyCode, Event*)> onKeyReleased;
};

} // namespace engine
