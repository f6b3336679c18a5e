// ActionManager: every running action of every node, advanced in the order they were started.
// An action steps from the first frame that begins after it was started, whatever started it (a
// timer, an action's callback, a posted task, an input handler, code outside any frame); actions
// of nodes outside the running scene wait. Owned by the Director.
#pragma once

#include "engine/actions/Action.h"

#include <cstdint>
#include <vector>

namespace engine {

class Node;

class ActionManager {
public:
    Action* add(Node* target, std::unique_ptr<Action> action);
    void remove(Action* action);
    void removeAllFor(const Node* target);
    int countFor(const Node* target) const;
    // The director calls it at the start of every frame: what was started until now steps in it.
    void beginFrame();
    void update(float dt);
    void clear();

private:
    struct Entry {
        Node* target = nullptr;
        std::unique_ptr<Action> action;
        bool started = false;
        bool dead = false;
    };
    // An entry is over (done, stopped or dropped): its node counts one action less.
    static void release(Entry& e);
    std::vector<Entry> entries_;
    // Started since the current frame began; joins entries_ at the next beginFrame.
    std::vector<Entry> added_;
};

} // namespace engine
