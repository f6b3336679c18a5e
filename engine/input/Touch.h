// Touch: one touch point. The platform gives view coordinates (pixels, origin top-left, y down);
// location() gives drawing (design) coordinates through the director's exact-fit mapping.
#pragma once

#include "engine/math/Vec2.h"

namespace engine {

class Touch {
public:
    Touch(int id, Vec2 viewLocation) : id_(id), view_(viewLocation) {}
    int id() const { return id_; }
    Vec2 locationInView() const { return view_; }
    Vec2 location() const;

private:
    int id_;
    Vec2 view_;
};

// Event is passed along with the touch for symmetry with common engines; it carries nothing.
class Event {};

} // namespace engine
