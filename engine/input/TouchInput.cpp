// TouchInput (see TouchInput.h): the bookkeeping of held touches, queued into the dispatcher.
// Needs the director.
#include "engine/input/TouchInput.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"

namespace engine {
namespace {

void queue(TouchPhase phase, int id, Vec2 at) {
    Director::instance().eventDispatcher().queueTouch(phase, id, at);
}

} // namespace

void TouchInput::mouseDown(Vec2 at) {
    // A second began for the same id would make the dispatcher drop the claim of the listener
    // still following this touch and offer it afresh.
    if (mouseDown_) {
        return;
    }
    mouseDown_ = true;
    mouseAt_ = at;
    queue(TouchPhase::Began, kMouseTouchId, at);
}

void TouchInput::mouseMoved(Vec2 at) {
    if (!mouseDown_) {
        return;
    }
    // Kept because mouseCancelled is given no point and reports this one.
    mouseAt_ = at;
    queue(TouchPhase::Moved, kMouseTouchId, at);
}

void TouchInput::mouseUp(Vec2 at) {
    if (!mouseDown_) {
        return;
    }
    mouseDown_ = false;
    mouseAt_ = at;
    queue(TouchPhase::Ended, kMouseTouchId, at);
}

void TouchInput::mouseCancelled() {
    if (!mouseDown_) {
        return;
    }
    mouseDown_ = false;
    queue(TouchPhase::Cancelled, kMouseTouchId, mouseAt_);
}

void TouchInput::fingerDown(std::int64_t finger, Vec2 at) {
    if (fingers_.contains(finger)) {
        return;
    }
    // Chosen before the finger is stored, so the scan sees only the other fingers' ids.
    const int id = freeFingerId();
    fingers_[finger] = {id, at};
    queue(TouchPhase::Began, id, at);
}

void TouchInput::fingerMoved(std::int64_t finger, Vec2 at) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) {
        return;
    }
    it->second.at = at;
    queue(TouchPhase::Moved, it->second.id, at);
}

void TouchInput::fingerUp(std::int64_t finger, Vec2 at) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) {
        return;
    }
    // Queued before the erase, which invalidates the iterator the id is read from. The id is then
    // free for the next finger, even within the same frame: the end stands ahead of that began in
    // the queue, so the old claim is released first.
    queue(TouchPhase::Ended, it->second.id, at);
    fingers_.erase(it);
}

void TouchInput::fingerCancelled(std::int64_t finger) {
    auto it = fingers_.find(finger);
    if (it == fingers_.end()) {
        return;
    }
    queue(TouchPhase::Cancelled, it->second.id, it->second.at);
    fingers_.erase(it);
}

void TouchInput::cancelAll() {
    mouseCancelled();
    for (const auto& [finger, f] : fingers_) {
        queue(TouchPhase::Cancelled, f.id, f.at);
    }
    // Cleared only after the loop, since erasing entries inside it would break the iteration.
    fingers_.clear();
}

int TouchInput::activeTouches() const {
    return (mouseDown_ ? 1 : 0) + static_cast<int>(fingers_.size());
}

int TouchInput::freeFingerId() const {
    // Starts above the mouse's id, so the two never clash. With ids 1 and 3 held, 1 is found used
    // and 2 is returned; with none held, 1. The loop ends because finitely many fingers are
    // stored.
    for (int id = kMouseTouchId + 1;; ++id) {
        bool used = false;
        for (const auto& [finger, f] : fingers_) {
            used = used || f.id == id;
        }
        if (!used) {
            return id;
        }
    }
}

} // namespace engine
