// ChangedArea: which part of the output a frame changes, found by comparing its draw list with the
// one drawn before, for SDL's software renderer, which then clears and draws only there (the rest
// of its surface still holds the last frame's pixels) and updates only that part of the window.
// A frame whose list is exactly the last one changes nothing. Otherwise the pixels that can
// differ lie within the boxes of the quads and fills that differ; they are gathered into a few
// boxes. SDL's scaled blits (upright pictures not drawn at their texels' size) pick other texels
// when clipped, so a box that reaches into one grows to hold it whole; everything else SDL draws
// (unscaled blits, triangles, fills) gives the same pixels clipped as drawn whole. Pure data, no
// SDL calls; main thread only.
#pragma once

#include "engine/render/DrawList.h"

#include <functional>
#include <vector>

namespace engine {

// Whole pixels [x0, x1) x [y0, y1), window coordinates (y down).
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const {
        return empty() ? 0 : static_cast<long long>(x1 - x0) * static_cast<long long>(y1 - y0);
    }
    bool meets(const PixelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool holds(const PixelBox& o) const {
        return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1;
    }
    PixelBox unite(const PixelBox& o) const;
    PixelBox cut(const PixelBox& o) const;
};

// The pixels a quad (four vertices) or a plain rectangle may touch, with a margin for SDL's
// rounding.
PixelBox quadBox(const DrawVertex* corners);
PixelBox fillBox(const DrawCommand& fill);

class ChangedArea {
public:
    // At most this many boxes a frame; more are merged.
    static constexpr int kMaxBoxes = 8;

    // The size in texels of a page's texture (0 x 0 when there is none).
    using PageSize = std::function<void(int page, int& w, int& h)>;

    // Compares `list` with the one given last time and keeps it for the next frame. True with
    // the boxes to draw (none when nothing changed, each inside the list's picture area); false
    // when the whole output is to be drawn: the first list, the first after forget(), a list of
    // another size or picture area, one not made of plain quads, or changes over most of the
    // output.
    bool update(const DrawList& list, const PageSize& pageSize, std::vector<PixelBox>& boxes);
    // The next list is drawn whole (the output lost its pixels, or a texture changed).
    void forget() { known_ = false; }

private:
    struct Item {
        DrawVertex q[4]{}; // a quad's corners; a fill: q[0] = {x, y, colour}, q[1] = {w, h}
        int page = -1;
        DrawCommand::Kind kind = DrawCommand::Kind::Triangles;
        DrawBlend blend = DrawBlend::Normal;
        PixelBox box;
        bool scaledBlit = false; // clipped, SDL would draw other pixels

        bool same(const Item& o) const;
    };

    bool collect(const DrawList& list, const PageSize& pageSize);
    void add(const PixelBox& box, std::vector<PixelBox>& boxes) const;
    bool clips(const PixelBox& box, const Item& it) const;
    bool clipsScaledBlit(const PixelBox& box) const;
    void holdScaledBlits(std::vector<PixelBox>& boxes) const;

    std::vector<Item> items_, previous_;
    float width_ = 0, height_ = 0;
    PixelBox clip_;
    bool known_ = false;
};

} // namespace engine
