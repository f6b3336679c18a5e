// View: the default frame size and surface attributes announced by the platform before the
// application asks for its view.
#include "engine/director/View.h"

namespace engine {
namespace {

Size gDefaultFrame{1280, 720};
SurfaceAttributes gAttributes;

} // namespace

std::unique_ptr<View> View::createDefault(const std::string& name) {
    return std::make_unique<View>(name, gDefaultFrame);
}

void View::setDefaultFrameSize(Size s) {
    gDefaultFrame = s;
}

void View::setSurfaceAttributes(SurfaceAttributes a) {
    gAttributes = a;
}

SurfaceAttributes View::surfaceAttributes() {
    return gAttributes;
}

} // namespace engine
