// Every action the game uses. Create with T::create(...); hand to Node::runAction.
#pragma once

#include "engine/actions/Action.h"
#include "engine/math/Vec2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

using ActionPtr = std::unique_ptr<FiniteTimeAction>;

class MoveTo : public ActionInterval {
public:
    static std::unique_ptr<MoveTo> create(float d, Vec2 p);
    MoveTo(float d, Vec2 p) : ActionInterval(d), end_(p) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 start_, end_;
};

// Relative: each step adds its share of v to the current position, so several MoveBy on one node
// add up and a position set meanwhile shifts the rest of the path.
class MoveBy : public ActionInterval {
public:
    static std::unique_ptr<MoveBy> create(float d, Vec2 v);
    MoveBy(float d, Vec2 v) : ActionInterval(d), delta_(v) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 delta_;
    float done_ = 0; // the fraction already added
};

class JumpTo : public ActionInterval {
public:
    static std::unique_ptr<JumpTo> create(float d, Vec2 p, float height, int jumps);
    JumpTo(float d, Vec2 p, float height, int jumps)
        : ActionInterval(d), end_(p), height_(height), jumps_(jumps) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 start_, end_;
    float height_;
    int jumps_;
};

class ScaleTo : public ActionInterval {
public:
    static std::unique_ptr<ScaleTo> create(float d, float s);
    static std::unique_ptr<ScaleTo> create(float d, float sx, float sy);
    ScaleTo(float d, float sx, float sy) : ActionInterval(d), endX_(sx), endY_(sy) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float startX_ = 1, startY_ = 1, endX_, endY_;
};

class RotateTo : public ActionInterval {
public:
    static std::unique_ptr<RotateTo> create(float d, float degrees);
    RotateTo(float d, float degrees) : ActionInterval(d), end_(degrees) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float start_ = 0, end_, diff_ = 0;
};

// Relative like MoveBy: two endless turns on one node turn twice as fast.
class RotateBy : public ActionInterval {
public:
    static std::unique_ptr<RotateBy> create(float d, float degrees);
    RotateBy(float d, float degrees) : ActionInterval(d), delta_(degrees) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float delta_;
    float done_ = 0; // the fraction already added
};

// Opacity from its start value to a target, linearly, truncated to an integer.
class FadeTo : public ActionInterval {
public:
    static std::unique_ptr<FadeTo> create(float d, std::uint8_t opacity);
    FadeTo(float d, std::uint8_t opacity) : ActionInterval(d), end_(opacity) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    std::uint8_t start_ = 255, end_;
};

struct FadeIn {
    static std::unique_ptr<FadeTo> create(float d) { return FadeTo::create(d, 255); }
};
struct FadeOut {
    static std::unique_ptr<FadeTo> create(float d) { return FadeTo::create(d, 0); }
};

class DelayTime : public ActionInterval {
public:
    static std::unique_ptr<DelayTime> create(float d);
    explicit DelayTime(float d) : ActionInterval(d) {}
    void update(float) override {}
};

// Shows picture k during [k * delay, (k + 1) * delay); keeps the last picture. Target: a Sprite.
class Animate : public ActionInterval {
public:
    static std::unique_ptr<Animate> create(std::vector<std::string> frames, float delay);
    Animate(std::vector<std::string> frames, float delay);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    std::vector<std::string> frames_;
    float delay_;
    int shown_ = -1;
};

class Place : public ActionInstant {
public:
    static std::unique_ptr<Place> create(Vec2 p);
    explicit Place(Vec2 p) : p_(p) {}
    void execute() override;

private:
    Vec2 p_;
};

class CallFunc : public ActionInstant {
public:
    static std::unique_ptr<CallFunc> create(std::function<void()> fn);
    explicit CallFunc(std::function<void()> fn) : fn_(std::move(fn)) {}
    void execute() override;

private:
    std::function<void()> fn_;
};

class Show : public ActionInstant {
public:
    static std::unique_ptr<Show> create();
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static std::unique_ptr<Hide> create();
    void execute() override;
};

// One after the other; an instant part runs in the same step as the end of the part before it.
class Sequence : public FiniteTimeAction {
public:
    static std::unique_ptr<Sequence> create(std::vector<ActionPtr> actions);
    template <class... A> static std::unique_ptr<Sequence> create(std::unique_ptr<A>... actions) {
        std::vector<ActionPtr> v;
        (v.push_back(ActionPtr(std::move(actions))), ...);
        return create(std::move(v));
    }
    explicit Sequence(std::vector<ActionPtr> actions);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float overshoot() const override { return overshoot_; }
    void stop() override;

private:
    std::vector<ActionPtr> actions_;
    std::size_t current_ = 0;
    float overshoot_ = 0.0f;
};

// All at once; lasts as long as the longest.
class Spawn : public FiniteTimeAction {
public:
    static std::unique_ptr<Spawn> create(std::vector<ActionPtr> actions);
    template <class... A> static std::unique_ptr<Spawn> create(std::unique_ptr<A>... actions) {
        std::vector<ActionPtr> v;
        (v.push_back(ActionPtr(std::move(actions))), ...);
        return create(std::move(v));
    }
    explicit Spawn(std::vector<ActionPtr> actions);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float overshoot() const override { return overshoot_; }
    void stop() override;

private:
    std::vector<ActionPtr> actions_;
    double elapsed_ = 0.0;
    float overshoot_ = 0.0f;
};

class Repeat : public FiniteTimeAction {
public:
    static std::unique_ptr<Repeat> create(ActionPtr action, int times);
    Repeat(ActionPtr action, int times);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float overshoot() const override { return overshoot_; }
    void stop() override;

private:
    ActionPtr inner_;
    int times_;
    int done_ = 0;
    float overshoot_ = 0.0f;
};

// Never finishes.
class RepeatForever : public Action {
public:
    static std::unique_ptr<RepeatForever> create(ActionPtr action);
    explicit RepeatForever(ActionPtr action) : inner_(std::move(action)) {}
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void stop() override;

private:
    ActionPtr inner_;
};

// An interval action run on a curve of its progress, t -> ease(t); every curve here is exact at
// both ends (ease(0) = 0, ease(1) = 1), so the eased action lands precisely on its end state.
class ActionEase : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

protected:
    // `name` only for the log line when `inner` is null (the ease then eases nothing).
    ActionEase(std::unique_ptr<ActionInterval> inner, const char* name);
    virtual float ease(float t) const = 0;

private:
    std::unique_ptr<ActionInterval> inner_;
};

// t' = 2^(-10 t) sin((t - period / 4) 2 pi / period) + 1 for 0 < t < 1; t' = t at 0 and 1.
class EaseElasticOut : public ActionEase {
public:
    static std::unique_ptr<EaseElasticOut> create(std::unique_ptr<ActionInterval> inner,
                                                  float period = 0.3f);
    EaseElasticOut(std::unique_ptr<ActionInterval> inner, float period);
    static float curve(float t, float period);

protected:
    float ease(float t) const override { return curve(t, period_); }

private:
    float period_;
};

// Slow, fast, slow: t' = (1 - cos(pi t)) / 2.
class EaseSineInOut : public ActionEase {
public:
    static std::unique_ptr<EaseSineInOut> create(std::unique_ptr<ActionInterval> inner);
    explicit EaseSineInOut(std::unique_ptr<ActionInterval> inner)
        : ActionEase(std::move(inner), "EaseSineInOut") {}
    static float curve(float t);

protected:
    float ease(float t) const override { return curve(t); }
};

// Speeding up: t' = t^rate (rate above 1; other rates are taken as 2).
class EaseIn : public ActionEase {
public:
    static std::unique_ptr<EaseIn> create(std::unique_ptr<ActionInterval> inner, float rate);
    EaseIn(std::unique_ptr<ActionInterval> inner, float rate);
    static float curve(float t, float rate);

protected:
    float ease(float t) const override { return curve(t, rate_); }

private:
    float rate_;
};

} // namespace engine
