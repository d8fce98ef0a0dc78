#include "platform/web/webgldraw.hpp"

#include <GLES2/gl2.h>

namespace {
constexpr const char* vertexshader = R"(
attribute vec2 point;
uniform vec2 topixels;
void main() {
    // Pixel (x, y), y down, to clip space; +0.5 puts integer coordinates on pixel centres.
    gl_Position = vec4((point + 0.5) * topixels * vec2(1.0, -1.0) + vec2(-1.0, 1.0), 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

constexpr const char* fragmentshader = R"(
precision mediump float;
uniform vec4 colour;
void main() { gl_FragColor = colour; }
)";

unsigned compile(GLenum type, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("glCompileShader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

bool WebGlDraw::open(int width, int height, std::string& error) {
    const unsigned vs = compile(GL_VERTEX_SHADER, vertexshader, error);
    if (!vs) return false;
    const unsigned fs = compile(GL_FRAGMENT_SHADER, fragmentshader, error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs); // the program keeps them while it lives
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = "";
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        error = std::string("glLinkProgram: ") + log;
        drop();
        return false;
    }
    glUseProgram(program_);
    colour_ = glGetUniformLocation(program_, "colour");
    point_ = glGetAttribLocation(program_, "point");
    glUniform2f(glGetUniformLocation(program_, "topixels"), 2.0f / static_cast<float>(width),
                2.0f / static_cast<float>(height));
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(static_cast<GLuint>(point_));
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER); // exact colours
    glLineWidth(1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}

void WebGlDraw::drop() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (program_) glDeleteProgram(program_);
    buffer_ = program_ = 0;
}

void WebGlDraw::draw(const LineBatch& batch) {
    if (!program_) return;
    glClear(GL_COLOR_BUFFER_BIT);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.segments() * 4 * sizeof(float)),
                 batch.coords(), GL_STREAM_DRAW);
    batch.drawcalls([this](const LineBatch::DrawCall& d) {
        glUniform4f(colour_, d.r / 255.0f, d.g / 255.0f, d.b / 255.0f, 1.0f);
        glVertexAttribPointer(static_cast<GLuint>(point_), 2, GL_FLOAT, GL_FALSE,
                              static_cast<GLsizei>(d.stride),
                              reinterpret_cast<const void*>(d.offset));
        glDrawArrays(d.points ? GL_POINTS : GL_LINES, d.first, d.count);
    });
}
