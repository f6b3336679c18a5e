// Composite actions: Sequence, Spawn, Repeat and RepeatForever. Each owns its parts and restarts
// them with startWithTarget. Time left over when a part ends is carried into the next part in the
// same step, so instant parts run together with the end of the part before them and repeats do
// not drift. A stop from inside a part (a callback removing the node) ends the step at once.
#include "engine/actions/Actions.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace engine {
namespace {

// A body that takes no time would otherwise restart without end inside one step.
constexpr int kMaxRestartsPerStep = 64;

// Parts keep their order, and the nulls are reported in one log line. Sequence and Spawn filter
// their lists through this in the constructor, so their loops can call a part without a null
// check.
std::vector<ActionPtr> withoutNulls(std::vector<ActionPtr> actions, const char* who) {
    const auto nulls = std::count(actions.begin(), actions.end(), nullptr);
    if (nulls > 0) {
        log(LogPriority::Warn, "Actions", "%s: %d null part(s) ignored", who,
            static_cast<int>(nulls));
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
    }
    return actions;
}

} // namespace

// --- Sequence --------------------------------------------------------------------------------

std::unique_ptr<Sequence> Sequence::create(std::vector<ActionPtr> actions) {
    return std::make_unique<Sequence>(std::move(actions));
}

Sequence::Sequence(std::vector<ActionPtr> actions)
    : actions_(withoutNulls(std::move(actions), "Sequence")) {
    for (const auto& a : actions_) {
        duration_ += a->duration();
    }
}

void Sequence::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    current_ = 0;
    overshoot_ = 0.0f;
    if (!actions_.empty()) {
        actions_[0]->startWithTarget(target);
    }
}

// Hands the step's time from part to part. With parts of 0.5 s and 1 s, a first step of 0.7 s ends
// the first part with 0.2 s over; the second starts at once and gets that 0.2 s.
void Sequence::step(float dt) {
    float left = dt;
    while (current_ < actions_.size()) {
        FiniteTimeAction* part = actions_[current_].get();
        part->step(left);
        // A callback inside the part may have stopped this sequence. Checking before current_
        // moves on keeps the next part from starting.
        if (stopped_ || !part->isDone()) {
            return;
        }
        left = part->overshoot();
        ++current_;
        if (current_ < actions_.size()) {
            // Started only now, so the part takes its start values from the state in which the
            // part before it left the node.
            actions_[current_]->startWithTarget(target_);
        }
    }
    // Reached only when no part is left. An empty sequence passes on its whole dt.
    overshoot_ = left;
}

bool Sequence::isDone() const {
    return current_ >= actions_.size();
}

// Passed down to the parts so that a nested composite in the middle of its own step also sees
// stopped_ and returns.
void Sequence::stop() {
    Action::stop();
    for (auto& a : actions_) {
        a->stop();
    }
}

// --- Spawn -----------------------------------------------------------------------------------

std::unique_ptr<Spawn> Spawn::create(std::vector<ActionPtr> actions) {
    return std::make_unique<Spawn>(std::move(actions));
}

Spawn::Spawn(std::vector<ActionPtr> actions) : actions_(withoutNulls(std::move(actions), "Spawn")) {
    for (const auto& a : actions_) {
        duration_ = std::max(duration_, a->duration());
    }
}

void Spawn::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0.0;
    overshoot_ = 0.0f;
    for (auto& a : actions_) {
        a->startWithTarget(target);
    }
}

void Spawn::step(float dt) {
    elapsed_ += std::max(0.0f, dt);
    bool allDone = true;
    for (auto& a : actions_) {
        // Parts end at different times; a finished one gets no further steps while the longer ones
        // run on.
        if (a->isDone()) {
            continue;
        }
        a->step(dt);
        if (stopped_) {
            return;
        }
        allDone = allDone && a->isDone();
    }
    if (allDone) {
        // Measured against the longest part: with a duration of 1 s and 1.1 s elapsed, 0.1 s is
        // carried on. The clamp covers a sum that rounding left just below the duration.
        overshoot_ = static_cast<float>(std::max(0.0, elapsed_ - duration_));
    }
}

bool Spawn::isDone() const {
    return std::all_of(actions_.begin(), actions_.end(),
                       [](const ActionPtr& a) { return a->isDone(); });
}

void Spawn::stop() {
    Action::stop();
    for (auto& a : actions_) {
        a->stop();
    }
}

// --- Repeat ----------------------------------------------------------------------------------

std::unique_ptr<Repeat> Repeat::create(ActionPtr action, int times) {
    return std::make_unique<Repeat>(std::move(action), times);
}

Repeat::Repeat(ActionPtr action, int times) : inner_(std::move(action)), times_(times) {
    if (!inner_) {
        log(LogPriority::Warn, "Actions", "Repeat: null action, repeats nothing");
        // With times_ at 0, neither startWithTarget nor step touches the null inner_.
        times_ = 0;
    }
    times_ = std::max(times_, 0);
    if (inner_) {
        duration_ = inner_->duration() * static_cast<float>(times_);
    }
}

void Repeat::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = 0;
    overshoot_ = 0.0f;
    if (times_ > 0) {
        inner_->startWithTarget(target);
    }
}

void Repeat::step(float dt) {
    float left = dt;
    while (done_ < times_) {
        inner_->step(left);
        if (stopped_ || !inner_->isDone()) {
            return;
        }
        ++done_;
        left = inner_->overshoot();
        if (done_ < times_) {
            inner_->startWithTarget(target_);
        }
    }
    overshoot_ = left;
}

bool Repeat::isDone() const {
    return done_ >= times_;
}

void Repeat::stop() {
    Action::stop();
    if (inner_) {
        inner_->stop();
    }
}

// --- RepeatForever ---------------------------------------------------------------------------

std::unique_ptr<RepeatForever> RepeatForever::create(ActionPtr action) {
    if (!action) {
        log(LogPriority::Warn, "Actions", "RepeatForever: null action, repeats nothing");
    }
    return std::make_unique<RepeatForever>(std::move(action));
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    if (inner_) {
        inner_->startWithTarget(target);
    }
}

// The loop bound also limits very short bodies: at 0.001 s each, a step of 0.1 s plays 64 runs and
// drops the remaining 0.036 s or so.
void RepeatForever::step(float dt) {
    if (!inner_) {
        return;
    }
    float left = dt;
    for (int i = 0; i < kMaxRestartsPerStep; ++i) {
        inner_->step(left);
        if (stopped_ || !inner_->isDone()) {
            return;
        }
        left = inner_->overshoot();
        // Restarted before the duration check, so that a body without duration is ready to run
        // again in the next step.
        inner_->startWithTarget(target_);
        if (inner_->duration() <= 0.0f) {
            // A body without duration runs once a frame.
            return;
        }
    }
}

void RepeatForever::stop() {
    Action::stop();
    if (inner_) {
        inner_->stop();
    }
}

} // namespace engine
