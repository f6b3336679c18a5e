// The statistics line and its font (see StatsOverlay.h).
#include "engine/render/StatsOverlay.h"

#include <cstdio>

namespace engine::statsoverlay {
namespace {

struct Glyph {
    char c;
    // Three low bits per row, the left column worth 4: the 5 in '0' lights the two outer columns.
    unsigned char rows[kGlyphHeight];
};

// Has every letter that format writes; a new label needs its letters added here, or forEachCell
// leaves gaps for them.
constexpr Glyph kFont[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'A', {2, 5, 7, 5, 5}},
    {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}},
    {'F', {7, 4, 6, 4, 4}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'Q', {2, 5, 5, 6, 3}},
    {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}},
    {'X', {5, 5, 2, 5, 5}},
};

} // namespace

const unsigned char* glyph(char c) {
    for (const Glyph& g : kFont) {
        if (g.c == c) {
            // Points into the constant table, so it stays valid and must not be freed.
            return g.rows;
        }
    }
    return nullptr;
}

void format(const FrameStats& s, char* out, int size) {
    // A negative size would turn into a huge one in the cast below.
    if (size <= 0) {
        return;
    }
    // Text that does not fit is cut off. Megabytes are of 1024 * 1024 bytes: 43515904 prints as
    // 41.5.
    std::snprintf(out, static_cast<std::size_t>(size),
                  "FRAME %.1f MS  CALLS %d  QUADS %d  TEX %d  %.1f MB", s.frameMs,
                  s.render.drawCalls, s.render.quads, s.render.textures,
                  static_cast<double>(s.render.textureBytes) / (1024.0 * 1024.0));
}

} // namespace engine::statsoverlay
