// Action bases. An action is started on a target (taking its start values then), stepped by the
// action manager with the frame's dt, and done when its time is up. Composite actions own their
// parts and restart them with startWithTarget, so a repeated part repeats the same values.
#pragma once

#include <memory>

namespace engine {

class Node;

class Action {
public:
    virtual ~Action() = default;
    virtual void startWithTarget(Node* target) { target_ = target; }
    // Advances by dt seconds (the first step after start included).
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    Node* target() const { return target_; }
    // Called when the action is stopped from outside (stopAction, stopAllActions, node removal),
    // possibly from inside its own step: composites check it so that no later part runs.
    virtual void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

protected:
    Node* target_ = nullptr;
    bool stopped_ = false;
};

// An action with a known duration (possibly 0).
class FiniteTimeAction : public Action {
public:
    float duration() const { return duration_; }
    // Time left over past the end in the step that finished it (for sequences to carry on).
    virtual float overshoot() const { return 0.0f; }

protected:
    float duration_ = 0.0f;
};

// Interpolates with t = elapsed / duration in [0, 1]; a duration of 0 applies t = 1 at once.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float overshoot() const override;
    // Applies the state at fraction t.
    virtual void update(float t) = 0;
    float elapsed() const { return static_cast<float>(elapsed_); }

protected:
    explicit ActionInterval(float duration) { duration_ = duration < 0.0f ? 0.0f : duration; }
    // Double, so that many 1/60 s steps add up to the duration without float drift.
    double elapsed_ = 0.0;
    bool firstStep_ = true;
};

// Happens once, in its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }
    float overshoot() const override { return overshoot_; }
    virtual void execute() = 0;

private:
    bool done_ = false;
    float overshoot_ = 0.0f;
};

} // namespace engine
