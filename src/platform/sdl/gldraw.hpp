// The desktop's OpenGL drawing: a frame's LineBatch as lines on black, in the current context,
// through OpenGL 1.1 calls, where a FrameView puts the frame in the window, black around it.
// At a whole scale of 2 or more the frame is rendered at its own size into a framebuffer
// object and copied up with nearest filtering, so that each frame pixel shows as a crisp block
// in its exact colour; only the part that holds lines is copied, the rest of the window is
// cleared. At other scales the lines are drawn straight into the window at its resolution,
// as thick as the scale rounds to, without smoothing: exact colours, the geometry scaled.
#pragma once

#include <memory>

#include "platform/frameview.hpp"
#include "platform/linebatch.hpp"

class GlDraw {
  public:
    /// Finds an OpenGL function by name (SDL_GL_GetProcAddress): anything newer than OpenGL
    /// 1.1 is loaded through it, since not every system's library exports more.
    using Loader = void* (*)(const char* name);

    GlDraw();
    GlDraw(const GlDraw&) = delete;
    GlDraw& operator=(const GlDraw&) = delete;
    ~GlDraw();

    /// Sets up drawing of a width × height frame, one unit per pixel, origin top-left, y down.
    /// Returns whether it can show whole scales above 1: false when the context has no
    /// framebuffer objects to scale with.
    bool open(int width, int height, Loader load);
    /// Where the frame goes in the window's drawable from now on (after open, and on every
    /// change of the drawable's size).
    void show(const FrameView& view);

    /// Fills the frame with black.
    void clear();
    /// Draws the batch's segments into the frame.
    void draw(const LineBatch& batch);
    /// Puts the frame into the window's back buffer, ready to swap.
    void finish();

  private:
    struct Framebuffers; ///< the OpenGL 3.0 functions used for scaling
    bool scaled(Loader load);

    /// Frame pixels that the batch's lines may touch: x0 <= x < x1, y0 <= y < y1.
    struct Bounds {
        int x0, y0, x1, y1;
    };
    static Bounds bounds(const LineBatch& batch, int width, int height);

    int width_ = 0, height_ = 0;
    FrameView view_;
    bool blocks_ = false; ///< through the framebuffer object, copied up as blocks
    Bounds drawn_{0, 0, 0, 0};
    std::unique_ptr<Framebuffers> fb_;
    unsigned framebuffer_ = 0, renderbuffer_ = 0;
};
