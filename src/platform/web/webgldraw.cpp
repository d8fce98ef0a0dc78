/*
 * Turns a batch of line segments into WebGL draw calls. open() links the program and sets the
 * viewport, the buffer binding and the other GL state once; draw() relies on that state still
 * being current and sets only the vertices, the colour and the attribute layout. A zero program_
 * marks the object as closed, which is how draw() knows to do nothing after drop() or a failed
 * open().
 */
#include "platform/web/webgldraw.hpp"

#include <GLES2/gl2.h>

#include <string>

namespace {
// With a width of 4, topixels.x is 0.5, so x = 0 gives 0.5 * 0.5 - 1 = -0.75, the centre of the
// leftmost of four pixels.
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

// Overwrites program_ and buffer_ without releasing them, so an earlier open() must be followed by
// drop() first.
bool WebGlDraw::open(int width, int height, std::string& error) {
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
        // A compile log replaces the link log; if both shaders failed, the fragment shader's
        // stays.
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
    glUniform2f(glGetUniformLocation(program_, "topixels"), 2.0f / static_cast<float>(width),
                2.0f / static_cast<float>(height));
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(pointattribute);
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
    // Four floats a segment, x and y of both ends: 3 segments take 48 bytes.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.segments() * 4 * sizeof(float)),
                 batch.coords(), GL_STREAM_DRAW);
    batch.drawcalls([this](const LineBatch::DrawCall& d) {
        glUniform4f(colour_, d.r / 255.0f, d.g / 255.0f, d.b / 255.0f, 1.0f);
        // With a buffer bound, the last argument is a byte offset into it, not an address.
        glVertexAttribPointer(pointattribute, 2, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(d.stride),
                              reinterpret_cast<const void*>(d.offset));
        glDrawArrays(d.points ? GL_POINTS : GL_LINES, d.first, d.count);
    });
}
