// TouchInput: the touches of a machine as the engine's touch ids, written once for every
// platform, which only translates its own events into these calls. The mouse's left button is
// touch 0 (kMouseTouchId); each finger of a touch screen is touch 1, 2, ... (the lowest id free
// when it comes down), whatever the platform calls it. Every touch begins once and then ends or
// is cancelled once: a press of a button already held, a finger already down, or a move or lift
// of one that is not down are ignored. cancelAll() cancels every touch at its last point (the
// window or the page is left, the game goes to the background). Locations are view pixels, origin
// top-left. It queues into the director's event dispatcher, which delivers with the next frame.
#pragma once

#include "engine/math/Vec2.h"

#include <cstdint>
#include <map>

namespace engine {

class TouchInput {
public:
    static constexpr int kMouseTouchId = 0;

    void mouseDown(Vec2 at);
    void mouseMoved(Vec2 at);
    void mouseUp(Vec2 at);
    // The held button no longer reaches the game (the pointer left the window): cancelled at its
    // last point.
    void mouseCancelled();

    // `finger` is the platform's own name for the finger, kept only while it is down.
    void fingerDown(std::int64_t finger, Vec2 at);
    void fingerMoved(std::int64_t finger, Vec2 at);
    void fingerUp(std::int64_t finger, Vec2 at);
    // Cancelled at its last point.
    void fingerCancelled(std::int64_t finger);

    void cancelAll();
    // Touches begun and not yet ended or cancelled (mouse and fingers).
    int activeTouches() const;

private:
    struct Finger {
        int id = 0;
        Vec2 at;
    };
    int freeFingerId() const;

    bool mouseDown_ = false;
    Vec2 mouseAt_;
    std::map<std::int64_t, Finger> fingers_;
};

} // namespace engine
