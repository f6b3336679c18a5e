// Scheduler: per-node timers keyed by (node, key), then per-node frame updates. Timers of nodes
// that are not running keep their count and wait. Anything scheduled while the scheduler runs
// waits in a side list until the next frame, so "from now" never includes the frame already
// being counted, and callbacks may (re)schedule or cancel anything, themselves included.
#include "engine/scheduler/Scheduler.h"

#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr double kTimeEpsilon = 1e-6;

template <class T> void dropDead(std::vector<T>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const T& t) { return t.dead; }), v.end());
}

} // namespace

void Scheduler::add(Node* node, const std::string& key, float interval, bool repeat,
                    std::function<void()> fn) {
    if (!node) {
        log(LogPriority::Warn, "Scheduler", "schedule '%s': null node ignored", key.c_str());
        return;
    }
    unschedule(node, key);
    Timer t;
    t.node = node;
    t.key = key;
    t.interval = std::max(0.0f, interval);
    t.repeat = repeat;
    t.serial = nextSerial_++;
    t.fn = std::move(fn);
    (updating_ ? addedTimers_ : timers_).push_back(std::move(t));
}

void Scheduler::scheduleOnce(Node* node, const std::string& key, float delay,
                             std::function<void()> fn) {
    add(node, key, delay, false, std::move(fn));
}

void Scheduler::schedule(Node* node, const std::string& key, float interval,
                         std::function<void()> fn) {
    add(node, key, interval, true, std::move(fn));
}

void Scheduler::unschedule(const Node* node, const std::string& key) {
    for (auto* list : {&timers_, &addedTimers_}) {
        for (Timer& t : *list) {
            if (!t.dead && t.node == node && t.key == key) {
                t.dead = true;
            }
        }
    }
}

void Scheduler::unscheduleAllFor(const Node* node) {
    for (auto* list : {&timers_, &addedTimers_}) {
        for (Timer& t : *list) {
            if (t.node == node) {
                t.dead = true;
            }
        }
    }
    unscheduleUpdate(node);
}

bool Scheduler::isScheduled(const Node* node, const std::string& key) const {
    for (const auto* list : {&timers_, &addedTimers_}) {
        for (const Timer& t : *list) {
            if (!t.dead && t.node == node && t.key == key) {
                return true;
            }
        }
    }
    return false;
}

void Scheduler::scheduleUpdate(Node* node, std::function<void(float dt)> fn) {
    if (!node) {
        return;
    }
    unscheduleUpdate(node);
    Update u;
    u.node = node;
    u.fn = std::move(fn);
    (updating_ ? addedUpdates_ : updates_).push_back(std::move(u));
}

void Scheduler::unscheduleUpdate(const Node* node) {
    for (auto* list : {&updates_, &addedUpdates_}) {
        for (Update& u : *list) {
            if (u.node == node) {
                u.dead = true;
            }
        }
    }
}

void Scheduler::update(float dt) {
    updating_ = true;
    const double step = std::max(0.0f, dt);
    // Sizes are fixed during the loops: new entries go to the side lists, and dead ones stay
    // in place (with their function alive) until the loops are over.
    const std::size_t nt = timers_.size();
    for (std::size_t i = 0; i < nt; ++i) {
        Timer& t = timers_[i];
        if (t.dead || !t.node->isRunning()) {
            continue;
        }
        t.elapsed += step;
        if (t.elapsed < t.interval - kTimeEpsilon) {
            continue;
        }
        if (t.repeat) {
            // At most once a frame; keep the phase so that the rhythm does not drift.
            t.elapsed = t.interval > 0.0
                            ? std::fmod(std::max(0.0, t.elapsed - t.interval), t.interval)
                            : 0.0;
        } else {
            t.dead = true;
        }
        if (t.fn) {
            t.fn();
        }
    }
    const std::size_t nu = updates_.size();
    for (std::size_t i = 0; i < nu; ++i) {
        Update& u = updates_[i];
        if (u.dead || !u.node->isRunning()) {
            continue;
        }
        if (u.fn) {
            u.fn(dt);
        }
    }
    updating_ = false;
    dropDead(timers_);
    dropDead(updates_);
    for (Timer& t : addedTimers_) {
        if (!t.dead) {
            timers_.push_back(std::move(t));
        }
    }
    addedTimers_.clear();
    for (Update& u : addedUpdates_) {
        if (!u.dead) {
            updates_.push_back(std::move(u));
        }
    }
    addedUpdates_.clear();
}

void Scheduler::clear() {
    std::vector<Timer> timers;
    timers.swap(timers_);
    std::vector<Update> updates;
    updates.swap(updates_);
    std::vector<Timer> addedTimers;
    addedTimers.swap(addedTimers_);
    std::vector<Update> addedUpdates;
    addedUpdates.swap(addedUpdates_);
    updating_ = false;
}

} // namespace engine
