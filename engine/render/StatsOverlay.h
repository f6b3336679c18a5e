// StatsOverlay: the frame statistics line shown in the window's corner with --stats, written in a
// built-in 3 x 5 pixel font of digits and the few capitals the line needs, as plain rectangles.
// Needs nothing but the frame statistics; allocates nothing.
#pragma once

#include "engine/platform/Renderer.h"

namespace engine {

struct FrameStats {
    double frameMs = 0; // the last frame's update and drawing, in milliseconds
    RenderStats render;
};

namespace statsoverlay {

inline constexpr int kGlyphWidth = 3, kGlyphHeight = 5;

// "FRAME 3.2 MS  CALLS 4  QUADS 701  TEX 3  41.5 MB" into `out` (always terminated).
void format(const FrameStats& stats, char* out, int size);
// The rows of `c` in the font, top first, the left column in bit 2; 0 for a space or a character
// the font does not have.
const unsigned char* glyph(char c);

// Calls fill(x, y, w, h) for each lit cell of `text`, cells of `cell` pixels, from (x, y) at the
// top-left with y down; one glyph and one cell of spacing per character.
template <class Fill>
void forEachCell(const char* text, float x, float y, float cell, Fill&& fill) {
    for (const char* p = text; *p != '\0'; ++p, x += (kGlyphWidth + 1) * cell) {
        const unsigned char* rows = glyph(*p);
        if (rows == nullptr) {
            continue;
        }
        for (int r = 0; r < kGlyphHeight; ++r) {
            for (int c = 0; c < kGlyphWidth; ++c) {
                if ((rows[r] >> (kGlyphWidth - 1 - c)) & 1) {
                    fill(x + static_cast<float>(c) * cell, y + static_cast<float>(r) * cell, cell,
                         cell);
                }
            }
        }
    }
}

} // namespace statsoverlay
} // namespace engine
