// Scheduler: per-node one-shot and repeating timers, keyed by (node, key). A timer counts only
// while its node is running; scheduling an existing key replaces it and counts afresh. Timers fire
// in the order they were scheduled. Owned by the Director.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

class Scheduler {
public:
    void scheduleOnce(Node* node, const std::string& key, float delay, std::function<void()> fn);
    void schedule(Node* node, const std::string& key, float interval, std::function<void()> fn);
    void unschedule(const Node* node, const std::string& key);
    void unscheduleAllFor(const Node* node);
    bool isScheduled(const Node* node, const std::string& key) const;
    // A per-frame update with the frame's dt, run after the timers (one per node).
    void scheduleUpdate(Node* node, std::function<void(float dt)> fn);
    void unscheduleUpdate(const Node* node);
    void update(float dt);
    void clear();

private:
    struct Timer {
        Node* node = nullptr;
        std::string key;
        double interval = 0;
        double elapsed = 0;
        bool repeat = false;
        bool dead = false;
        std::uint64_t serial = 0;
        std::function<void()> fn;
    };
    std::vector<Timer> timers_;
    struct Update {
        Node* node = nullptr;
        bool dead = false;
        std::function<void(float)> fn;
    };
    std::vector<Update> updates_;
    // Scheduled while update() runs: they start counting with the next frame.
    std::vector<Timer> addedTimers_;
    std::vector<Update> addedUpdates_;
    bool updating_ = false;
    std::uint64_t nextSerial_ = 1;
    void add(Node* node, const std::string& key, float interval, bool repeat,
             std::function<void()> fn);
};

} // namespace engine
