// DrawListBuilder: the scene walk that turns the frame the director shows into a DrawList. It
// visits the scene to draw (during a fade the outgoing one in the first half) with the full node
// transforms, children of negative z before their parent; sprites, colour layers and particles
// become quads, a quad wholly outside the output or without area is dropped before its picture is
// even looked up, consecutive quads of one page and one blend mode share a command (pictures
// without transparent pixels at full opacity go unblended), and the fade's black goes on top.
// Design units map by exact fit onto the view's viewport (the whole output unless it has bars;
// then nothing shows outside it). A picture that cannot be drawn shows as a magenta box of the
// node's size.
// When another scene starts running, nothing changes while the scene before is drawn (a fade's
// first half); from the frame the new one is drawn, the pictures only the one before used go
// first, then the new scene's are asked for together (made off the main thread where there are
// threads) and placed a few milliseconds a frame, under full black until they are all there, the
// rest of the fade then running from full black; without a fade (or once it is over) they are
// all placed at once. Once the scene runs alone the source keeps only the pictures its tree names.
// It does not load or upload pictures (the PictureSource does) nor talk to any graphics library.
// The name lookups and the list's buffers are kept between frames, so a steady frame allocates
// nothing. Main thread only.
#pragma once

#include "engine/math/Rect.h"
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
    // Seconds a frame may spend placing (and waiting for) the incoming scene's pictures.
    static constexpr double kLoadBudget = 0.010;
    // Drawings at one size other than the picture's before it is made at that size.
    static constexpr int kSettledDrawings = 6;

    void setOptions(DrawOptions options) { options_ = options; }
    // The keys (full paths, or the key of a picture from memory) of every picture the tree names:
    // sprites' pictures (and those they are about to show) and emitters' own ones, visible or not.
    static void collectPictureKeys(const Node& root, std::unordered_set<std::string>& keys);
    // Fills `list` (cleared first) with the director's frame for an output of w x h pixels.
    void build(const Director& director, float w, float h, PictureSource& pictures, DrawList& list);
    // The picture's area of a w x h output (the view's viewport there), and the output pixels a
    // design unit takes on each axis.
    static Rect pictureArea(const Director& director, float w, float h);
    static Vec2 pixelsPerUnit(const Director& director, float w, float h);
    // The source dropped its pictures: look them up anew.
    void forgetPictures();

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
    // exact: the quad covers the picture's texels one to one (see snap); it is not cut.
    void pushQuad(const Quad& q, const PictureRegion& pic, Color4B c, DrawBlend blend,
                  bool exact = false);
    // An upright quad within a pixel of the picture's texel size, moved to whole pixels and made
    // exactly that size, so that the picture is copied unscaled; false (q unchanged) otherwise.
    static bool snap(Quad& q, const PictureRegion& pic);
    void pushSolid(const AffineTransform& m, float w, float h, Color4B c);
    static Quad rect(const AffineTransform& m, float w, float h);
    struct Named {
        const PictureRegion* picture = nullptr; // nullptr: cannot be drawn
        Size drawn;                             // the size it was last drawn at, when not its own
        int steady = 0;                         // drawings at that size since
    };
    // The texels a node's content would cover drawn through `m`.
    static Size drawnSize(const AffineTransform& m, Size content);
    // The regions looked up before are forgotten when the source says some may have become
    // invalid (its generation moved): called before any of them is used.
    void followGeneration();
    // The picture a node names, drawn at `drawn` texels (0 x 0: not known).
    const PictureRegion* pictureNamed(const std::string& name, Size drawn);
    // Pre-scaled pictures: notes a drawing at another size than the picture's.
    void settle(const std::string& name, Named& n, Size drawn);
    // Has the pictures noted as settled at another size made anew (between frames: this
    // frame's quads may still point at the old ones).
    void remakeSettled();
    void followScenes(const Director& director, const AffineTransform& toPixels);
    // Asks the source for the pictures of `n`'s tree, at the sizes they would be drawn at.
    void askFor(const Node& n, const AffineTransform& parent);
    // Asks for the pictures the sprite is about to show, once a scene.
    void askUpcoming(const Sprite& s, Size drawn);
    void drawStats(const FrameStats& stats);
    const PictureRegion& particlePicture(const ParticleSystem& ps);

    DrawOptions options_;
    PictureSource* pictures_ = nullptr;
    DrawList* list_ = nullptr;
    int batchPage_ = -1;
    DrawBlend batchBlend_ = DrawBlend::Normal;
    bool batchOpen_ = false; // the last command takes further quads of batchPage_/batchBlend_

    // Pictures by the name nodes give, valid for `root_`; nullptr = cannot be drawn.
    std::string root_;
    std::unordered_map<std::string, Named> byName_;
    std::vector<std::pair<std::string, Size>> remakes_;
    std::unordered_map<std::string, const PictureRegion*> embeddedByEmitter_;
    unsigned sceneSerial_ = ~0u;
    bool releasePending_ = false;
    char statsLine_[96] = {};
    bool askPending_ = false; // the running scene's pictures are to be asked for
    bool loading_ = false;    // and they are still coming
    float revealFrom_ = 0;    // the fade's black when they were all there (held until then)
    unsigned generation_ = 0; // the source's, when the regions in byName_ were looked up
    std::chrono::steady_clock::time_point buildStart_; // of the frame being built
    std::unordered_set<std::string> upcomingAsked_;
    std::unordered_set<std::string> keep_;
};

} // namespace engine
