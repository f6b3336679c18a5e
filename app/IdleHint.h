// IdleHint: the hand that shows a waiting child what to do next, written once for every screen.
// When the screen waits for a touch and no finger has touched it for 5 s, a hand fades in, presses
// on the thing to take and drags it (drawn faintly under the hand) to where it goes, or presses
// twice on a button, then fades; again 8 s later, and so on until a touch. Any touch, heard or not
// (the dispatcher's raw count), and any finger held down start the 5 s afresh and put the hand
// away at once. The screen names the move from its own state when the hand is due; it names none
// when there is nothing to show, and then the hand stays away.
// The hint also shows the hand's shadow, faint and pulsing, where the child last touched while a
// screen holds touches off for more than a second, so a touch then is not met by nothing.
// It is a node of the screen's layer (named "idleHint", drawn at the z-order the screen gives,
// which puts it above the screen's own things and below its top buttons), works in the layer's
// space, and takes no touch: it has no listener. Deterministic: it draws no random numbers.
#pragma once

#include "engine/math/Vec2.h"
#include "engine/nodes/Node.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Sprite;
}

// One move shown by the hand, in the screen layer's space.
struct HintMove {
    engine::Vec2 press;   // where the finger presses: on the thing to take, or on a button
    engine::Vec2 release; // where the finger lets go; the same point: a tap
    // The thing taken, drawn faintly from `press` to `release + lift` (where a screen that carries
    // things above the finger has it then); empty: nothing drawn.
    std::string picture;
    engine::Vec2 lift{};
    float pictureScale = 1.0f;
    bool rub = false; // rubs to and fro where it lets go (dirt to wipe, a plane to foam)

    static HintMove tap(engine::Vec2 at);
    // The thing at `from` is carried so that it arrives at `to` while it rides `lift` from the
    // finger: the finger presses at `from` and lets go at `to - lift`.
    static HintMove carry(engine::Vec2 from, engine::Vec2 to, std::string picture,
                          engine::Vec2 lift = {}, bool rub = false);
};

class IdleHint : public engine::Node {
public:
    // Whether the screen takes touches now (listening, no hold, not leaving).
    using Waiting = std::function<bool()>;
    // The screen's next move, asked when the hand is due; nothing: no hand this time.
    using NextMove = std::function<std::optional<HintMove>()>;

    static constexpr float kIdleSeconds = 5.0f;
    static constexpr float kAgainSeconds = 8.0f;

    // Makes the hint and adds it to `screen` at z-order `z`.
    static IdleHint* attach(engine::Node* screen, int z, Waiting waiting, NextMove nextMove);

    IdleHint(Waiting waiting, NextMove nextMove);

    // The hand's shadow at `at` for `seconds`, when that is more than a second (a touch hold).
    void holdCue(engine::Vec2 at, float seconds);

    // The hand is out (fading in, moving or fading out), and the move it shows or showed last.
    bool showing() const;
    const std::optional<HintMove>& shownMove() const { return shown_; }
    bool cueShowing() const;

    // The centre of `node`'s box in the space of `screen` (a node of the screen at any depth).
    static engine::Vec2 centreIn(const engine::Node& screen, const engine::Node& node);

    void onEnter() override;
    void onExit() override;

private:
    void tick(float dt);
    void show(const HintMove& move);
    void putAway();

    Waiting waiting_;
    NextMove nextMove_;
    engine::Sprite* thing_ = nullptr;
    engine::Sprite* hand_ = nullptr;
    engine::Sprite* shadow_ = nullptr;
    double idle_ = 0.0;  // seconds the screen has waited with nobody touching it
    double dueAt_ = 0.0; // the idle time at which the hand shows next
    bool out_ = false;   // a gesture is on (until it has faded or was put away)
    std::optional<HintMove> shown_;
    std::uint64_t touchesSeen_ = 0;
};
