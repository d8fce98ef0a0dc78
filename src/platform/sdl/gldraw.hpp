// The desktop's OpenGL drawing: a frame's LineBatch as 1-pixel lines on black, in the current
// context, through OpenGL 1.1 calls. A window bigger than the frame by a whole factor (HiDPI)
// gets the frame rendered at its own size into a framebuffer object and copied up with nearest
// filtering, so that each frame pixel shows as a crisp block in its exact colour.
#pragma once

#include <memory>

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

    /// Sets up drawing of a width × height frame, one unit per pixel, origin top-left, y down,
    /// into a window `scale` times as big on each axis. Returns the scale it can show: `scale`,
    /// or 1 when the context has no framebuffer objects to scale with.
    int open(int width, int height, int scale, Loader load);

    /// Fills the frame with black.
    void clear();
    /// Draws the batch's segments into the frame.
    void draw(const LineBatch& batch);
    /// Puts the frame into the window's back buffer, ready to swap.
    void finish();

  private:
    struct Framebuffers; ///< the OpenGL 3.0 functions used for scaling
    bool scaled(Loader load);

    int width_ = 0, height_ = 0, scale_ = 1;
    std::unique_ptr<Framebuffers> fb_;
    unsigned framebuffer_ = 0, renderbuffer_ = 0;
};
