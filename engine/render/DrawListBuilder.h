// DrawListBuilder: the scene walk that turns the frame the director shows into a DrawList. It
// visits the scene to draw (during a fade the outgoing one in the first half) with the full node
// transforms, children of negative z before their parent; sprites, colour layers and particles
// become quads, a quad wholly outside the output or without area is dropped before its picture is
// even looked up, consecutive quads of one page and one blend mode share a command (pictures
// without transparent pixels at full opacity go unblended), and the fade's black goes on top.
// Design units map by exact fit onto the view's viewport (the whole output unless it has bars;
// then nothing shows outside it). A picture that cannot be drawn shows as a magenta box of the
// node's size.
// When another scene starts running, its pictures are looked up a few milliseconds a frame ahead
// of its first drawing (during the fade's first half); once it runs alone, the source is told to
// keep only the pictures its tree names.
// It does not load or upload pictures (the PictureSource does) nor talk to any graphics library.
// The name lookups and the list's buffers are kept between frames, so a steady frame allocates
// nothing. Main thread only.
#pragma once

#include "engine/math/Transform.h"
#include "engine/platform/PictureSource.h"
#include "engine/render/DrawList.h"
#include "engine/render/StatsOverlay.h"

#include <chrono>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Director;
class LayerColor;
class Node;
class ParticleSystem;
class Sprite;

class DrawListBuilder {
public:
    static constexpr double kPrefetchBudget = 0.004; // seconds of lookups ahead, a frame

    void setOptions(DrawOptions options) { options_ = options; }
    // The keys (full paths, or the key of a picture from memory) of every picture the tree names:
    // sprites' pictures and emitters' own ones, visible or not.
    static void collectPictureKeys(const Node& root, std::unordered_set<std::string>& keys);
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
    // An upright quad crossing the output's edge is cut to it, its texture coordinates with it
    // (SDL's software renderer would otherwise scale the whole picture into a temporary image).
    void clipUpright(Quad& q, PictureRegion& pic) const;
    void pushQuad(const Quad& q, const PictureRegion& pic, Color4B c, DrawBlend blend);
    void pushSolid(const AffineTransform& m, float w, float h, Color4B c);
    static Quad rect(const AffineTransform& m, float w, float h);
    const PictureRegion* pictureNamed(const std::string& name);
    void followScenes(const Director& director);
    void drawStats(const FrameStats& stats);
    // Looks up the pictures of what `n` would draw now; false once the budget is spent.
    bool prefetch(const Node& n, const AffineTransform& parent);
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
    unsigned sceneSerial_ = ~0u;
    bool releasePending_ = false;
    char statsLine_[96] = {};
    bool prefetching_ = false; // the running scene's pictures are still being looked up ahead
    std::chrono::steady_clock::time_point prefetchStart_;
    std::unordered_set<std::string> keep_;
};

} // namespace engine
