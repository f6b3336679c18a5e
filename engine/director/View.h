// View: the drawing surface as the engine sees it: a name, the window (frame) size in pixels and
// the surface attributes asked for. The platform creates it or the application asks for the
// default one; the director maps view pixels to design units from it.
#pragma once

#include "engine/math/Rect.h"

#include <memory>
#include <string>

namespace engine {

struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

class View {
public:
    View(std::string name, Size frameSize) : name_(std::move(name)), frame_(frameSize) {}
    // The default view: named as given, the frame size the platform announced (1280 x 720 when
    // none was).
    static std::unique_ptr<View> createDefault(const std::string& name);
    static void setDefaultFrameSize(Size s);
    static void setSurfaceAttributes(SurfaceAttributes a);
    static SurfaceAttributes surfaceAttributes();

    const std::string& name() const { return name_; }
    Size frameSize() const { return frame_; }
    void setFrameSize(Size s) { frame_ = s; }

private:
    std::string name_;
    Size frame_;
};

} // namespace engine
