// Touch::location: the view point through the director's exact-fit mapping.
#include "engine/input/Touch.h"

#include "engine/director/Director.h"

namespace engine {

Vec2 Touch::location() const {
    return Director::instance().convertToGL(view_);
}

} // namespace engine
