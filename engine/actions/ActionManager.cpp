// ActionManager: one list of entries in start order. New entries wait in added_ until the next
// frame begins, so an action never steps in the frame in which it was started, whichever callback
// started it. An entry starts (startWithTarget) in the first update in which its node is running
// and is stepped in that same update. Removal during an update only marks entries; they are freed
// after the loop, so a callback may stop the action it runs in. The steady state (nothing added
// or removed) allocates nothing.
#include "engine/actions/ActionManager.h"

#include "engine/base/Assert.h"
#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>

namespace engine {

void ActionManager::release(Entry& e) {
    if (ENGINE_ASSERT(e.target->actionCount_ > 0, "a node counts fewer actions than it runs")) {
        --e.target->actionCount_;
    }
}

Action* ActionManager::add(Node* target, std::unique_ptr<Action> action) {
    if (!target || !action) {
        log(LogPriority::Warn, "Actions", "runAction: %s ignored",
            target ? "null action" : "null target");
        return nullptr;
    }
    Action* raw = action.get();
    Entry e;
    e.target = target;
    e.action = std::move(action);
    ++target->actionCount_;
    added_.push_back(std::move(e));
    return raw;
}

void ActionManager::remove(Action* action) {
    if (!action) {
        return;
    }
    for (auto* list : {&entries_, &added_}) {
        for (Entry& e : *list) {
            if (!e.dead && e.action.get() == action) {
                e.dead = true;
                e.action->stop();
                release(e);
                return;
            }
        }
    }
}

void ActionManager::removeAllFor(const Node* target) {
    if (!target || target->actionCount_ == 0) {
        return;
    }
    for (auto* list : {&entries_, &added_}) {
        for (Entry& e : *list) {
            if (!e.dead && e.target == target) {
                e.dead = true;
                e.action->stop();
                release(e);
            }
        }
    }
}

int ActionManager::countFor(const Node* target) const {
    return target ? target->actionCount_ : 0;
}

void ActionManager::beginFrame() {
    for (Entry& e : added_) {
        if (!e.dead) {
            entries_.push_back(std::move(e));
        }
    }
    added_.clear();
}

void ActionManager::update(float dt) {
    // entries_ does not grow during the loop (additions go to added_), so indices stay valid.
    const std::size_t n = entries_.size();
    bool anyDead = false;
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (e.dead) {
            anyDead = true;
            continue;
        }
        if (!e.target->isRunning()) {
            continue;
        }
        if (!e.started) {
            e.started = true;
            e.action->startWithTarget(e.target);
        }
        e.action->step(dt);
        if (!e.dead && e.action->isDone()) {
            e.dead = true;
            release(e);
        }
        anyDead = anyDead || e.dead;
    }
    if (anyDead) {
        entries_.erase(
            std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
            entries_.end());
    }
}

void ActionManager::clear() {
    // Moved out first: destroying an action may run user code (captured objects) that asks us.
    std::vector<Entry> old;
    old.swap(entries_);
    std::vector<Entry> oldAdded;
    oldAdded.swap(added_);
    for (auto* list : {&old, &oldAdded}) {
        for (Entry& e : *list) {
            if (!e.dead) {
                e.action->stop();
                release(e);
            }
        }
    }
}

} // namespace engine
