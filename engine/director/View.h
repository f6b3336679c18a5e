// View: the drawing surface as the engine sees it: a name, the window (frame) size in pixels, the
// area of the frame the picture fills (the viewport: the whole frame, or less when the platform
// keeps the picture's shape with bars) and the surface attributes asked for. The platform creates
// it or the application asks for the default one; the director maps view pixels to design units
// through the viewport. The picture's size is the size the game reads as its window's: the
// desktop, offscreen, headless and browser platforms make a landscape picture whatever the
// window's shape (as a phone's host holds its view sideways), a view made whole-frame by another
// host keeps its own shape.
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
    View(std::string name, Size frameSize, Rect viewport)
        : name_(std::move(name)), frame_(frameSize), viewport_(viewport) {}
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
    // The picture's size in pixels: what the game takes for the window's size.
    Size pictureSize() const { return viewport_.size; }
    // The picture fills the whole frame.
    void setFrameSize(Size s) { setFrameSize(s, Rect({0, 0}, s)); }
    void setFrameSize(Size s, Rect viewport) {
        frame_ = s;
        viewport_ = viewport;
    }
    // The largest rectangle of the shape of `shape` centred in `frame`: the picture with bars on
    // two sides (none when the shapes agree).
    static Rect centredArea(Size frame, Size shape);
    // The landscape picture in a frame of any shape: the largest 16:9 area centred in it, the
    // wide screen the screens' squeezed layout is made for, so round things stay round and
    // nothing laid out for landscape is cut, whether the window is wide, 4:3 or taller than wide.
    static constexpr Size kLandscapeShape{16, 9};
    static Rect landscapePicture(Size frame) { return centredArea(frame, kLandscapeShape); }

private:
    std::string name_;
    Size frame_;
    Rect viewport_;
};

} // namespace engine
