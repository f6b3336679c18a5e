// View: the drawing surface as the engine sees it: a name, the window (frame) size in pixels, the
// area of the frame the picture fills (the viewport: the whole frame, or less when the platform
// keeps the picture's shape with bars) and the surface attributes asked for. The platform creates
// it or the application asks for the default one; the director maps view pixels to design units
// through the viewport.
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
    View(std::string name, Size frameSize)
        : name_(std::move(name)), frame_(frameSize), viewport_({0, 0}, frameSize) {}
    // The default view: named as given, the frame size the platform announced (1280 x 720 when
    // none was).
    static std::unique_ptr<View> createDefault(const std::string& name);
    static void setDefaultFrameSize(Size s);
    static void setSurfaceAttributes(SurfaceAttributes a);
    static SurfaceAttributes surfaceAttributes();

    const std::string& name() const { return name_; }
    Size frameSize() const { return frame_; }
    // In frame pixels, origin top-left.
    Rect viewport() const { return viewport_; }
    // The picture fills the whole frame.
    void setFrameSize(Size s) { setFrameSize(s, Rect({0, 0}, s)); }
    void setFrameSize(Size s, Rect viewport) {
        frame_ = s;
        viewport_ = viewport;
    }
    // The largest rectangle of the shape of `shape` centred in `frame`: the picture with bars on
    // two sides (none when the shapes agree).
    // The picture shape of a window or page: 16:9 in the frame's orientation (9:16 when taller
    // than wide), the wide screen the screens' squeezed layout is made for, so round things stay
    // round whatever the window's own shape.
    static Size wideScreenShape(Size frame);
    static Rect centredArea(Size frame, Size shape);

private:
    std::string name_;
    Size frame_;
    Rect viewport_;
};

} // namespace engine
