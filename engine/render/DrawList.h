// DrawList: one frame as plain data, what a renderer submits: vertices (window pixels, y down,
// colour, texture coordinates), indices and commands in drawing order. Each command is either a
// run of textured triangles of one page and one blend mode (one draw call) or a plain
// rectangle the renderer fills itself (only when it asked for that, see DrawOptions). Pictures
// and plain quads go in as quads: four vertices (the picture's bottom-left, bottom-right,
// top-right, top-left corners) and the six indices 0 1 3 1 2 3, relative to the command's first
// vertex, so a renderer may rework single quads. It knows nothing of any graphics library.
#pragma once

#include "engine/base/Color.h"

#include <cstdint>
#include <vector>

namespace engine {

struct DrawVertex {
    float x = 0, y = 0;
    Color4B colour;
    float u = 0, v = 0;
};

// Opaque: the source replaces what is below (a picture without transparent pixels at full
// opacity), the same pixels as Normal for less work.
enum class DrawBlend : std::uint8_t { Normal, Additive, Opaque };

struct DrawCommand {
    enum class Kind : std::uint8_t { Triangles, FillRect };
    Kind kind = Kind::Triangles;
    DrawBlend blend = DrawBlend::Normal;
    int page = -1; // Triangles: the page the texture coordinates refer to
    // Triangles: the vertices [firstVertex, firstVertex + vertexCount) and indices (relative to
    // firstVertex) [firstIndex, firstIndex + indexCount).
    int firstVertex = 0, vertexCount = 0;
    int firstIndex = 0, indexCount = 0;
    // FillRect: the rectangle in window pixels and its colour (opaque colours replace).
    float x = 0, y = 0, w = 0, h = 0;
    Color4B colour;
};

struct DrawList {
    std::vector<DrawVertex> vertices;
    std::vector<int> indices;
    std::vector<DrawCommand> commands;
    // Quads drawn (culled ones not counted), plain rectangles included.
    int quads = 0;
    // The output the list was built for, in pixels; cleared to black before the commands.
    float width = 0, height = 0;
    // The picture's area of the output (all of it unless the view has bars): nothing of the
    // commands may show outside it.
    float clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    bool clipped() const { return clipX > 0 || clipY > 0 || clipW < width || clipH < height; }

    void clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
        quads = 0;
    }
};

// What the renderer wants from the builder.
struct DrawOptions {
    // Upright plain rectangles become FillRect commands instead of quads on a white patch (SDL's
    // software renderer fills them some fifty times faster than it blits a patch).
    bool fillUprightRects = false;
    // Pictures are made at the output's pixel scale once (PicturePages::setScale) and an upright
    // picture drawn at that size covers whole pixels, exactly its texels (SDL's software renderer
    // copies it unscaled instead of scaling it per pixel, every frame).
    bool preScaledPictures = false;
};

} // namespace engine
