// WebGLRenderer (see WebGLRenderer.h). Needs WebGL 2 (GLES 3 through emscripten) and the engine's
// draw list.
#include "platform/web/WebGLRenderer.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace engine {
namespace {

// Draws the engine's finished draw lists with one shader program, one vertex buffer and one index
// buffer, kept in Impl beside the page textures. outputSize() stores the size that the viewport,
// the scissor and readPixels() work with, so it has to run before submit(). wantsFrame() counts a
// frame and either lets it be drawn or, while deferred, leaves it due for drawDue(). A program of
// 0 means nothing can be drawn, and a page texture of 0 means that page's commands are skipped.
// contextRestored() replaces the whole Impl, so every page must then be created and filled again.
constexpr const char* kTag = "render";

// Maps pixels with the origin at the top left to clip space, where y points up: with uSize
// 800x600, the point (200, 150) becomes (-0.5, 0.5). The #version line must stay directly after
// the opening parenthesis, since GLSL ES 3.00 accepts nothing before it, not even a line break.
constexpr const char* kVertexShader = R"(#version 300 es
in vec2 aPos;
in vec4 aColour;
in vec2 aUv;
uniform vec2 uSize;
out vec4 vColour;
out vec2 vUv;
void main() {
    vColour = aColour;
    vUv = aUv;
    gl_Position = vec4(aPos.x / uSize.x * 2.0 - 1.0, 1.0 - aPos.y / uSize.y * 2.0, 0.0, 1.0);
}
)";

// Texture and vertex colour are multiplied with their alpha left straight; the multiplication by
// alpha is done by the factors set in blend().
constexpr const char* kFragmentShader = R"(#version 300 es
precision mediump float;
in vec4 vColour;
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 colour;
void main() {
    colour = texture(uTexture, vUv) * vColour;
}
)";

// Gives 0 after logging the driver's message when the source does not compile, which build() takes
// as failure; otherwise the caller owns the shader and has to delete it.
GLuint compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char why[512] = {};
        glGetShaderInfoLog(s, sizeof why, nullptr, why);
        log(LogPriority::Error, kTag, "cannot compile a shader (%s)", why);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// Everything that belongs to one GL context, so that a restored context gets a fresh set by making
// a new Impl.
struct WebGLRenderer::Impl {
    std::vector<GLuint> textures; // by page, 0 for none
    GLuint program = 0, vertexBuffer = 0, indexBuffer = 0, vertexArray = 0;
    GLint sizeUniform = -1;
    // Kept between frames so that gather() can reuse their memory.
    std::vector<DrawVertex> vertices;
    std::vector<GLuint> indices;
    int width = 0, height = 0;
    int lastCalls = 0, frames = 0;
    // deferred holds frames back in wantsFrame(); due remembers that one is owed, until submit()
    // clears it.
    bool deferred = false, due = false;

    // On failure program is 0 and no buffer or vertex array has been made yet, which the
    // destructor relies on.
    bool build() {
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (vs == 0 || fs == 0) {
            return false;
        }
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Locations take effect at the next link, so they are bound before it; 0, 1 and 2 must
        // match the attribute pointers set below.
        glBindAttribLocation(program, 0, "aPos");
        glBindAttribLocation(program, 1, "aColour");
        glBindAttribLocation(program, 2, "aUv");
        glLinkProgram(program);
        // The shaders are attached, so this only marks them: GL frees them together with the
        // program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok == 0) {
            log(LogPriority::Error, kTag, "cannot link the shaders");
            glDeleteProgram(program);
            program = 0;
            return false;
        }
        sizeUniform = glGetUniformLocation(program, "uSize");
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        // The index buffer binding is stored in the bound vertex array, so submit() gets it back
        // by binding the array. The GL_ARRAY_BUFFER binding is not stored there, and submit()
        // binds that one itself; the pointers below remember the vertex buffer bound when they are
        // set.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        constexpr auto stride = static_cast<GLsizei>(sizeof(DrawVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(DrawVertex, x)));
        glEnableVertexAttribArray(1);
        // GL_TRUE scales each colour byte from 0..255 to 0..1, so 255 leaves the texture's channel
        // unchanged.
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(offsetof(DrawVertex, colour)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(DrawVertex, u)));
        glEnable(GL_BLEND);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        return true;
    }

    // Negative pages and pages past the end give 0 like freed ones, so callers need only one test.
    GLuint pageTexture(int page) const {
        return page >= 0 && page < static_cast<int>(textures.size())
                   ? textures[static_cast<size_t>(page)]
                   : 0;
    }

    ~Impl() {
        for (const GLuint t : textures) {
            if (t != 0) {
                glDeleteTextures(1, &t);
            }
        }
        // The buffers and the vertex array are made only after a successful link, so a nonzero
        // program means that they exist too.
        if (program != 0) {
            glDeleteBuffers(1, &vertexBuffer);
            glDeleteBuffers(1, &indexBuffer);
            glDeleteVertexArrays(1, &vertexArray);
            glDeleteProgram(program);
        }
    }

    // As the desktop's SDL renderer blends: straight alpha, additive (the destination's alpha
    // kept), or none for opaque pictures.
    static void blend(DrawBlend b) {
        switch (b) {
        case DrawBlend::Additive:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case DrawBlend::Opaque:
            glDisable(GL_BLEND);
            break;
        case DrawBlend::Normal:
            glEnable(GL_BLEND);
            // Colour is weighted by the source's alpha, but alpha itself by one: a source alpha of
            // 0.5 over a destination of 1 gives 0.5 + 1 * 0.5 = 1, so an opaque canvas stays
            // opaque.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
            break;
        }
    }

    // The list's vertices and indices as one upload: indices made absolute, plain rectangles
    // (none unless asked for) turned into quads on a white patch.
    void gather(const DrawList& l) {
        vertices.assign(l.vertices.begin(), l.vertices.end());
        indices.clear();
        indices.reserve(l.indices.size());
        for (const DrawCommand& cmd : l.commands) {
            // submit() skips the same commands; the two loops must agree, or its running index
            // offset no longer fits this buffer.
            if (cmd.kind == DrawCommand::Kind::FillRect) {
                continue;
            }
            // A command's indices count from its own first vertex: with firstVertex 100, an index
            // of 2 is stored as 102. All commands can then share one vertex buffer without moving
            // the attribute pointers.
            for (int i = 0; i < cmd.indexCount; ++i) {
                indices.push_back(static_cast<GLuint>(
                    cmd.firstVertex + l.indices[static_cast<size_t>(cmd.firstIndex + i)]));
            }
        }
    }

    void submit(const DrawList& l) {
        glViewport(0, 0, width, height);
        // Clearing obeys the scissor, so it has to be off here for the bars to be cleared as well.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (l.clipped()) {
            // The bars stay black.
            const auto x = static_cast<GLint>(std::lround(l.clipX));
            const auto y = static_cast<GLint>(std::lround(l.clipY));
            const auto w = static_cast<GLsizei>(std::lround(l.clipW));
            const auto h = static_cast<GLsizei>(std::lround(l.clipH));
            glEnable(GL_SCISSOR_TEST);
            // GL counts the scissor's y from the bottom edge: in a canvas 600 high, a clip at y 20
            // that is 500 high starts at 600 - 20 - 500 = 80.
            glScissor(x, height - y - h, w, h);
        }
        glUseProgram(program);
        glUniform2f(sizeUniform, static_cast<float>(width), static_cast<float>(height));
        glBindVertexArray(vertexArray);
        gather(l);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(DrawVertex)),
                     vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                     GL_STREAM_DRAW);
        glActiveTexture(GL_TEXTURE0);
        int calls = 0;
        size_t first = 0;
        for (const DrawCommand& cmd : l.commands) {
            if (cmd.kind == DrawCommand::Kind::FillRect || cmd.indexCount == 0) {
                continue;
            }
            // The offset moves on before the texture test, because gather() stored this command's
            // indices even if its page has no texture. With commands of 6, 12 and 6 indices and
            // the second one skipped, the third still starts at index 18, byte 72.
            const size_t at = first;
            first += static_cast<size_t>(cmd.indexCount);
            const GLuint t = pageTexture(cmd.page);
            if (t == 0) {
                continue;
            }
            glBindTexture(GL_TEXTURE_2D, t);
            blend(cmd.blend);
            glDrawElements(GL_TRIANGLES, cmd.indexCount, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(at * sizeof(GLuint)));
            ++calls;
        }
        glDisable(GL_SCISSOR_TEST);
        lastCalls = calls;
    }
};

WebGLRenderer::WebGLRenderer() : impl_(std::make_unique<Impl>()) {
    if (!impl_->build()) {
        impl_->program = 0;
    }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
WebGLRenderer::~WebGLRenderer() = default;

bool WebGLRenderer::ready() const {
    return impl_->program != 0;
}

// A new Impl starts at 0x0, so the size has to be asked for again after contextRestored() before
// anything is drawn or read.
Size WebGLRenderer::outputSize() {
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &impl_->width,
                                             &impl_->height);
    return {static_cast<float>(impl_->width), static_cast<float>(impl_->height)};
}

// The deferred test comes first, so a frame is noted as due even while the context is lost;
// drawDue() checks for that later.
bool WebGLRenderer::wantsFrame() {
    ++impl_->frames;
    if (impl_->deferred) {
        impl_->due = true;
        return false;
    }
    return ready() && !lost_;
}

// The frame stops being due even when it cannot be drawn; contextRestored() makes one due again.
void WebGLRenderer::submit(const DrawList& list) {
    impl_->due = false;
    if (!ready() || lost_) {
        return;
    }
    impl_->submit(list);
}

// Only switches the mode: a frame already due stays due until submit() is called.
void WebGLRenderer::setDeferred(bool deferred) {
    impl_->deferred = deferred;
}

void WebGLRenderer::drawDue(Director& director) {
    if (impl_->due && ready() && !lost_) {
        director.drawFrame(true);
    }
}

// The storage is allocated once, with a single level and a fixed size; updateTexture() fills it.
// The page is used as an index and must not be negative.
bool WebGLRenderer::createTexture(int page, int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    if (t == 0 || glGetError() != GL_NO_ERROR) {
        log(LogPriority::Error, kTag, "cannot create a %dx%d texture", w, h);
        if (t != 0) {
            glDeleteTextures(1, &t);
        }
        return false;
    }
    auto& textures = impl_->textures;
    // Pages may come in any order: page 5 in a list of 2 grows it to 6, with 0 for pages 2 to 4.
    if (textures.size() <= static_cast<size_t>(page)) {
        textures.resize(static_cast<size_t>(page) + 1, 0);
    }
    textures[static_cast<size_t>(page)] = t;
    return true;
}

// The pixels are r.w * r.h * 4 bytes in RGBA order, with no padding between rows, and r has to lie
// inside the page's texture.
void WebGLRenderer::updateTexture(int page, const PixelRect& r, const std::uint8_t* pixels) {
    const GLuint t = impl_->pageTexture(page);
    if (t == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void WebGLRenderer::freeTexture(int page) {
    const GLuint t = impl_->pageTexture(page);
    if (t != 0) {
        glDeleteTextures(1, &t);
        // With 0 stored, later commands on this page are skipped and a second free does nothing.
        impl_->textures[static_cast<size_t>(page)] = 0;
    }
}

// Only sets the flag; the old GL names stay in Impl until contextRestored() drops them.
void WebGLRenderer::contextLost() {
    lost_ = true;
}

void WebGLRenderer::contextRestored() {
    // The old objects went with the old context: a new set, with the counts carried over.
    const int frames = impl_->frames;
    const bool deferred = impl_->deferred;
    impl_->textures.clear(); // names of the lost context
    // The assignment destroys the old Impl before build() makes new objects, so its deletes cannot
    // hit the new names.
    impl_ = std::make_unique<Impl>();
    if (!impl_->build()) {
        impl_->program = 0;
    }
    impl_->frames = frames;
    impl_->deferred = deferred;
    // The new canvas is empty, so the next drawDue() has to draw even if no frame was waiting.
    impl_->due = true;
    lost_ = false;
}

PixelImage WebGLRenderer::readPixels() const {
    PixelImage out;
    out.width = impl_->width;
    out.height = impl_->height;
    const size_t row = static_cast<size_t>(out.width) * 4;
    std::vector<std::uint8_t> bottomUp(row * static_cast<size_t>(out.height));
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    out.pixels.resize(bottomUp.size());
    // GL returns the bottom row first, so the rows are swapped: in a picture 3 high, row 0 comes
    // from row 2.
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(out.height - 1 - y) * row, row);
    }
    return out;
}

// Counts the draws issued by the last list submitted, without the commands that were skipped.
int WebGLRenderer::drawCalls() const {
    return impl_->lastCalls;
}

int WebGLRenderer::framesDrawn() const {
    return impl_->frames;
}

} // namespace engine
