// Renderer: what a platform implements to draw. The director calls render() at the end of every
// frame that is drawn; the renderer draws the running scene (and during a fade the outgoing one,
// under the director's transition black), usually through the engine's draw list, and says what
// the frame cost it.
#pragma once

#include <cstddef>

namespace engine {

class Director;

// What the last frame drawn took of the renderer.
struct RenderStats {
    int drawCalls = 0;
    int quads = 0;
    int textures = 0;
    std::size_t textureBytes = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void render(Director& director) = 0;
    virtual RenderStats stats() const { return {}; }
};

} // namespace engine
