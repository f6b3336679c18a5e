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

Rect View::centredArea(Size frame, Size shape) {
    if (!(shape.width > 0) || !(shape.height > 0) || !(frame.width > 0) || !(frame.height > 0)) {
        return Rect({0, 0}, frame);
    }
    if (frame.width * shape.height > frame.height * shape.width) {
        const float w = frame.height * shape.width / shape.height;
        return Rect((frame.width - w) * 0.5f, 0, w, frame.height);
    }
    const float h = frame.width * shape.height / shape.width;
    return Rect(0, (frame.height - h) * 0.5f, frame.width, h);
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
