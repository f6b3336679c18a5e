// ActionManager: every running action of every node, advanced in the order they were started.
// Actions started during a step begin with the next step; actions of nodes outside the running
// scene wait. Owned by the Director.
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
    void update(float dt);
    void clear();

private:
    struct Entry {
        Node* target = nullptr;
        std::unique_ptr<Action> action;
        bool started = false;
        bool dead = false;
    };
    std::vector<Entry> entries_;
    std::vector<Entry> added_;
    bool updating_ = false;
};

} // namespace engine
