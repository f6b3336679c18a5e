// WebGLRenderer (see WebGLRenderer.h). Needs WebGL 2 (GLES 3 through emscripten), the engine's
// draw list builder and WebPictures.
#include "platform/web/WebGLRenderer.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/render/DrawListBuilder.h"
#include "platform/web/WebPictures.h"

#include <GLES3/gl3.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace engine {
namespace {

constexpr const char* kTag = "render";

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

struct WebGLRenderer::Impl {
    WebPictures pictures;
    DrawListBuilder builder;
    DrawList list;
    GLuint program = 0, vertexBuffer = 0, indexBuffer = 0, vertexArray = 0;
    GLint sizeUniform = -1;
    std::vector<DrawVertex> vertices;
    std::vector<GLuint> indices;
    int width = 0, height = 0;
    int lastCalls = 0, lastQuads = 0, frames = 0;
    bool deferred = false, due = false;

    bool build() {
        const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        if (vs == 0 || fs == 0) {
            return false;
        }
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "aPos");
        glBindAttribLocation(program, 1, "aColour");
        glBindAttribLocation(program, 2, "aUv");
        glLinkProgram(program);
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
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        constexpr auto stride = static_cast<GLsizei>(sizeof(DrawVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(DrawVertex, x)));
        glEnableVertexAttribArray(1);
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

    ~Impl() {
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
            if (cmd.kind == DrawCommand::Kind::FillRect) {
                continue;
            }
            for (int i = 0; i < cmd.indexCount; ++i) {
                indices.push_back(static_cast<GLuint>(
                    cmd.firstVertex + l.indices[static_cast<size_t>(cmd.firstIndex + i)]));
            }
        }
    }

    void submit(const DrawList& l) {
        glViewport(0, 0, width, height);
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
            const size_t at = first;
            first += static_cast<size_t>(cmd.indexCount);
            const GLuint t = pictures.pageTexture(cmd.page);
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
        lastQuads = l.quads;
    }
};

WebGLRenderer::WebGLRenderer() : impl_(std::make_unique<Impl>()) {
    if (!impl_->build()) {
        impl_->program = 0;
    }
}

WebGLRenderer::~WebGLRenderer() = default;

bool WebGLRenderer::ready() const {
    return impl_->program != 0;
}

void WebGLRenderer::setDeferred(bool deferred) {
    impl_->deferred = deferred;
}

void WebGLRenderer::drawDue(Director& director) {
    if (impl_->due) {
        drawNow(director);
    }
}

void WebGLRenderer::render(Director& director) {
    ++impl_->frames;
    if (impl_->deferred) {
        impl_->due = true;
        return;
    }
    drawNow(director);
}

void WebGLRenderer::contextLost() {
    lost_ = true;
}

void WebGLRenderer::contextRestored() {
    // The old objects went with the old context: a new set, with the counts carried over.
    const int frames = impl_->frames;
    const bool deferred = impl_->deferred;
    impl_ = std::make_unique<Impl>();
    if (!impl_->build()) {
        impl_->program = 0;
    }
    impl_->frames = frames;
    impl_->deferred = deferred;
    impl_->due = true;
    lost_ = false;
}

void WebGLRenderer::drawNow(Director& director) {
    impl_->due = false;
    if (!ready() || lost_) {
        return;
    }
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &impl_->width,
                                             &impl_->height);
    impl_->builder.build(director, static_cast<float>(impl_->width),
                         static_cast<float>(impl_->height), impl_->pictures, impl_->list);
    impl_->submit(impl_->list);
}

RgbaImage WebGLRenderer::readPixels() const {
    RgbaImage out;
    out.width = impl_->width;
    out.height = impl_->height;
    const size_t row = static_cast<size_t>(out.width) * 4;
    std::vector<std::uint8_t> bottomUp(row * static_cast<size_t>(out.height));
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    out.pixels.resize(bottomUp.size());
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(out.height - 1 - y) * row, row);
    }
    return out;
}

int WebGLRenderer::drawCalls() const {
    return impl_->lastCalls;
}

RenderStats WebGLRenderer::stats() const {
    return {impl_->lastCalls, impl_->lastQuads, impl_->pictures.textureCount(),
            impl_->pictures.textureBytes()};
}

int WebGLRenderer::framesDrawn() const {
    return impl_->frames;
}

} // namespace engine
