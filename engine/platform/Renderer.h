// Renderer: what a platform implements to draw. The director calls render() at the end of every
// frame that is drawn; the renderer walks the running scene (and during a fade the outgoing one,
// under the director's transition black).
#pragma once

namespace engine {

class Director;

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void render(Director& director) = 0;
};

} // namespace engine
