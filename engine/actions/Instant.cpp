// Instant actions: the ActionInstant base (runs once, in its first step, passing the whole step's
// time on as overshoot) and Place, CallFunc, Show, Hide.
#include "engine/actions/Actions.h"

#include "engine/nodes/Node.h"

namespace engine {

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    done_ = false;
    overshoot_ = 0.0f;
}

void ActionInstant::step(float dt) {
    if (done_) {
        return;
    }
    // Marked first: execute() may start, stop or restart things that look at this action.
    done_ = true;
    overshoot_ = dt > 0.0f ? dt : 0.0f;
    execute();
}

std::unique_ptr<Place> Place::create(Vec2 p) {
    return std::make_unique<Place>(p);
}
void Place::execute() {
    target_->setPosition(p_);
}

std::unique_ptr<CallFunc> CallFunc::create(std::function<void()> fn) {
    return std::make_unique<CallFunc>(std::move(fn));
}
void CallFunc::execute() {
    if (fn_) {
        fn_();
    }
}

std::unique_ptr<Show> Show::create() {
    return std::make_unique<Show>();
}
void Show::execute() {
    target_->setVisible(true);
}

std::unique_ptr<Hide> Hide::create() {
    return std::make_unique<Hide>();
}
void Hide::execute() {
    target_->setVisible(false);
}

} // namespace engine
