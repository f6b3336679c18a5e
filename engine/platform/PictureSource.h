// PictureSource: where a renderer keeps the pictures the draw list refers to. A picture is a
// region of one page (a texture the renderer uploads), given as texture coordinates; pages also
// hold white patches for plain colour, so that coloured quads batch with the pictures around
// them. The platform implements it (the desktop one with its atlas); the draw list builder only
// asks. Main thread only.
#pragma once

#include "engine/math/Rect.h"

#include <string>
#include <unordered_set>

namespace engine {

struct PictureRegion {
    int page = -1;
    // Texture coordinates of the picture's top-left (u0, v0) and bottom-right (u1, v1) corners.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // No pixel of it is transparent: drawn at full opacity it needs no blending.
    bool opaque = false;
    // Its size in texels on the page (0 when the source does not say).
    int width = 0, height = 0;
};

class PictureSource {
public:
    virtual ~PictureSource() = default;
    // The picture at `path` (a full path), loaded on first use; nullptr when it cannot be drawn
    // (the source logs why, once). `drawn`: the texels the first drawing of it would cover (0 x 0
    // when not known), for a source that makes pictures at the size they are drawn at.
    virtual const PictureRegion* picture(const std::string& path, Size drawn) = 0;
    // The picture made anew for drawings of `drawn` texels, when its source makes pictures at
    // their drawn size; the same picture otherwise (and when it cannot). The region handed out
    // for it stays valid and shows the new one once it is there.
    virtual const PictureRegion* remake(const std::string& path, Size drawn) {
        return picture(path, drawn);
    }
    // A picture decoded from encoded bytes (PNG ...), kept under `key`; nullptr on failure.
    virtual const PictureRegion* pictureFromMemory(const std::string& key,
                                                   const std::string& bytes) = 0;
    // The built-in soft white dot (particles without a picture of their own).
    virtual const PictureRegion& softDot() = 0;
    // A white patch on `page`, or nullptr when that page has none.
    virtual const PictureRegion* whitePatch(int page) = 0;
    // A white patch on some page, made when there is none yet; nullptr when none can be made.
    virtual const PictureRegion* anyWhitePatch() = 0;
    // Has the picture made ahead of its first use (a scene's pictures, asked for together);
    // sources that make pictures at once may simply make it.
    virtual void request(const std::string& path, Size drawn) { picture(path, drawn); }
    // The picture was asked for and is still being made (picture() would wait for it).
    virtual bool coming(const std::string& path) const {
        (void)path;
        return false;
    }
    // Finishes what was asked for, for at most `seconds`; true once nothing is left.
    virtual bool installReady(double seconds) {
        (void)seconds;
        return true;
    }
    // Finishes everything asked for, however long it takes.
    virtual void finishLoads() {}
    // Forgets what was asked for and not finished.
    virtual void cancelLoads() {}
    // Changes whenever a region handed out may have become invalid (a picture dropped): a region
    // stays valid until it changes, so a caller that keeps one compares it before each use.
    virtual unsigned generation() const { return 0; }
    // Drops every picture whose key (full path, or the key given for one from memory) is not in
    // `keep`; regions handed out for them are invalid afterwards. Sources that keep nothing of
    // their own need not.
    virtual void keepOnly(const std::unordered_set<std::string>& keep) { (void)keep; }
};

} // namespace engine
