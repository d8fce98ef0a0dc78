#include "platform/web/webgldraw.hpp"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {
constexpr const char* vertexshader = R"(
attribute vec2 point;
uniform vec2 toclip;
uniform float pointsize;
void main() {
    // A position in the buffer's pixels (pixel (i, j) spans i..i+1, j..j+1), y down, to clip
    // space.
    gl_Position = vec4(point * toclip * vec2(1.0, -1.0) + vec2(-1.0, 1.0), 0.0, 1.0);
    gl_PointSize = pointsize;
}
)";

constexpr const char* fragmentshader = R"(
precision mediump float;
uniform vec4 colour;
void main() { gl_FragColor = colour; }
)";

unsigned compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

/// The driver's log of a shader or a program, for a failure's detail.
template <typename Log>
std::string logof(Log log, GLuint object) {
    // Starts empty, so a driver that writes no log yields an empty string; longer logs are cut to
    // 511 characters.
    char text[512] = "";
    log(object, sizeof text, nullptr, text);
    return text;
}
} // namespace

bool WebGlDraw::open(int framewidth, int frameheight, int drawwidth, int drawheight,
                     std::string& error) {
    framewidth_ = std::max(1, framewidth);
    frameheight_ = std::max(1, frameheight);
    // Every query waits for the GPU to finish what it was given: the program's link status is
    // the one asked, and the shaders' status only when the link failed (a shader that did not
    // compile fails it).
    const unsigned vs = compile(GL_VERTEX_SHADER, vertexshader);
    const unsigned fs = compile(GL_FRAGMENT_SHADER, fragmentshader);
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glBindAttribLocation(program_, pointattribute, "point");
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        error = "glLinkProgram: " + logof(glGetProgramInfoLog, program_);
        for (const GLuint shader : {vs, fs}) {
            GLint ok = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) error = "glCompileShader: " + logof(glGetShaderInfoLog, shader);
        }
    }
    glDeleteShader(vs); // the program keeps them while it lives
    glDeleteShader(fs);
    if (!linked) {
        drop();
        return false;
    }
    glUseProgram(program_);
    colour_ = glGetUniformLocation(program_, "colour");
    pointsize_ = glGetUniformLocation(program_, "pointsize");
    toclip_ = glGetUniformLocation(program_, "toclip");
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(pointattribute);
    glVertexAttribPointer(pointattribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER); // exact colours
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    resize(drawwidth, drawheight);
    return true;
}

void WebGlDraw::resize(int drawwidth, int drawheight) {
    drawwidth = std::max(1, drawwidth);
    drawheight = std::max(1, drawheight);
    scalex_ = static_cast<float>(drawwidth) / static_cast<float>(framewidth_);
    scaley_ = static_cast<float>(drawheight) / static_cast<float>(frameheight_);
    // As thick as the scale rounds to, never thinner than a pixel.
    thickness_ = std::max(1.0f, std::round(std::min(scalex_, scaley_)));
    if (!program_) return; // set again by open()
    glViewport(0, 0, drawwidth, drawheight);
    glUniform2f(toclip_, 2.0f / static_cast<float>(drawwidth),
                2.0f / static_cast<float>(drawheight));
    glUniform1f(pointsize_, thickness_);
}

void WebGlDraw::drop() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (program_) glDeleteProgram(program_);
    buffer_ = program_ = 0;
}

void WebGlDraw::quad(const float* s) {
    // The ends in buffer pixels: a frame unit's integer coordinates are its pixels' centres.
    const float ax = (s[0] + 0.5f) * scalex_, ay = (s[1] + 0.5f) * scaley_;
    const float bx = (s[2] + 0.5f) * scalex_, by = (s[3] + 0.5f) * scaley_;
    // Widened across the minor axis, as OpenGL widens a line: every column (row) it crosses gets
    // `thickness_` pixels.
    const float h = thickness_ / 2;
    const bool xmajor = std::abs(bx - ax) >= std::abs(by - ay);
    const float ox = xmajor ? 0 : h, oy = xmajor ? h : 0;
    vertices_.insert(vertices_.end(), {ax - ox, ay - oy, ax + ox, ay + oy, bx + ox, by + oy,
                                       ax - ox, ay - oy, bx + ox, by + oy, bx - ox, by - oy});
}

void WebGlDraw::draw(const LineBatch& batch) {
    if (!program_) return;
    glClear(GL_COLOR_BUFFER_BIT);
    // Every run's triangles, then its end points, in one buffer; then a call for each.
    vertices_.clear();
    const float* coords = batch.coords();
    for (const LineBatch::Run& run : batch.runs()) {
        for (std::uint32_t i = run.first; i < run.first + run.count; ++i) quad(coords + 4 * i);
        if (run.lastpixel)
            for (std::uint32_t i = run.first; i < run.first + run.count; ++i)
                vertices_.insert(vertices_.end(), {(coords[4 * i + 2] + 0.5f) * scalex_,
                                                   (coords[4 * i + 3] + 0.5f) * scaley_});
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(float)),
                 vertices_.data(), GL_STREAM_DRAW);
    GLint first = 0;
    for (const LineBatch::Run& run : batch.runs()) {
        glUniform4f(colour_, run.r / 255.0f, run.g / 255.0f, run.b / 255.0f, 1.0f);
        const auto segments = static_cast<GLsizei>(run.count);
        glDrawArrays(GL_TRIANGLES, first, 6 * segments);
        first += 6 * segments;
        if (run.lastpixel) {
            glDrawArrays(GL_POINTS, first, segments);
            first += segments;
        }
    }
}
