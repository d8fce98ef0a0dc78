// The least a page of this build can do to show the rope's colour: a WebGL 1 context on the
// 512 × 512 canvas, made as the page makes its own, and one orange line drawn in the first
// animation frame. It is linked and put into its page as the program is (bench/floorpage.html),
// and scripts/bench-page measures the page's start-up against it.
#include <GLES2/gl2.h>
#include <emscripten/html5.h>

namespace {
constexpr int size = 512;

constexpr const char* vertexshader = R"(
attribute vec2 point;
void main() { gl_Position = vec4(point, 0.0, 1.0); }
)";

// The rope's orange, 255, 192, 64.
constexpr const char* fragmentshader = R"(
precision mediump float;
void main() { gl_FragColor = vec4(1.0, 192.0 / 255.0, 64.0 / 255.0, 1.0); }
)";

/// A horizontal line across the middle of the canvas, in clip space.
constexpr float line[] = {-0.5f, 0.0f, 0.5f, 0.0f};

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

/// The WebGL 1 context the page asks for: opaque, no depth, stencil, antialiasing or extensions.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE makecontext(const char* selector) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    attributes.enableExtensionsByDefault = EM_FALSE;
    return emscripten_webgl_create_context(selector, &attributes);
}

/// The shader program and the line's vertices, bound for the draw.
void setup() {
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertexshader));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentshader));
    glBindAttribLocation(program, 0, "point");
    glLinkProgram(program);
    glUseProgram(program);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof line, line, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glViewport(0, 0, size, size);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

EM_BOOL firstframe(double, void*) {
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_LINES, 0, 2);
    return EM_FALSE; // one frame only
}
} // namespace

// The page lives as long as its tab: the context and what it holds are the browser's to free.
int main() {
    if (emscripten_set_canvas_element_size("#canvas", size, size) != EMSCRIPTEN_RESULT_SUCCESS)
        return 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = makecontext("#canvas");
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        return 1;
    setup();
    emscripten_request_animation_frame(firstframe, nullptr);
    return 0;
}
