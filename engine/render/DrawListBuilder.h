// DrawListBuilder: the scene walk that turns the frame the director shows into a DrawList. It
// visits the scene to draw (during a fade the outgoing one in the first half) with the full node
// transforms, children of negative z before their parent; sprites, colour layers and particles
// become quads, a quad wholly outside the output or without area is dropped before its picture is
// even looked up, consecutive quads of one page and one blend mode share a command, and the fade's
// black goes on top. Design units map by exact fit onto the view's viewport (the whole output
// unless it has bars; then nothing shows outside it). A picture that cannot be drawn shows as a
// magenta box of the node's size. It does not load or upload pictures (the PictureSource does) nor
// talk to any graphics library. The name lookups and the list's buffers are kept between frames, so
// a steady frame allocates nothing. Main thread only.
#pragma once

#include "engine/math/Transform.h"
#include "engine/platform/PictureSource.h"
#include "engine/render/DrawList.h"

#include <string>
#include <unordered_map>

namespace engine {

class Director;
class LayerColor;
class Node;
class ParticleSystem;
class Sprite;

class DrawListBuilder {
public:
    void setOptions(DrawOptions options) { options_ = options; }
    // Fills `list` (cleared first) with the director's frame for an output of w x h pixels.
    void build(const Director& director, float w, float h, PictureSource& pictures, DrawList& list);

private:
    struct Quad {
        float x[4], y[4];
    };

    void visit(const Node& n, const AffineTransform& parent);
    void drawSprite(const Sprite& s, const AffineTransform& m);
    void drawLayerColor(const LayerColor& l, const AffineTransform& m);
    void drawParticles(const ParticleSystem& ps, const AffineTransform& m);
    bool offScreen(const Quad& q) const;
    void pushQuad(const Quad& q, const PictureRegion& pic, Color4B c, DrawBlend blend);
    void pushSolid(const AffineTransform& m, float w, float h, Color4B c);
    static Quad rect(const AffineTransform& m, float w, float h);
    const PictureRegion* pictureNamed(const std::string& name);
    const PictureRegion& particlePicture(const ParticleSystem& ps);

    DrawOptions options_;
    PictureSource* pictures_ = nullptr;
    DrawList* list_ = nullptr;
    int batchPage_ = -1;
    DrawBlend batchBlend_ = DrawBlend::Normal;
    bool batchOpen_ = false; // the last command takes further quads of batchPage_/batchBlend_

    // Pictures by the name nodes give, valid for `root_`; nullptr = cannot be drawn.
    std::string root_;
    std::unordered_map<std::string, const PictureRegion*> byName_;
    std::unordered_map<std::string, const PictureRegion*> embeddedByEmitter_;
};

} // namespace engine
