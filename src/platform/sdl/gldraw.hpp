// The desktop's OpenGL drawing: a frame's LineBatch as lines on black, in the current context,
// through OpenGL 1.1 calls, where a FrameView puts the frame in the window. The lines show
// wherever they reach in the window, the margins beside the frame included, at the frame's
// scale: the frame's edge clips nothing, and the frame and the margins are one black.
// At a whole scale of 2 or more the picture is rendered one pixel per frame pixel into a
// framebuffer object that covers the whole window, its pixel grid the frame's carried on into
// the margins, and copied up with nearest filtering, so that each frame pixel shows as a crisp
// block in its exact colour; only the part that holds lines is copied, the rest of the window
// is cleared. At other scales, and where the context has no framebuffer objects, the lines are
// drawn straight into the window at its resolution, as thick as the scale rounds to, without
// smoothing: exact colours, the geometry scaled.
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

    /// Sets up drawing of a width × height frame, one unit per pixel, origin top-left, y down,
    /// shown at its own size until setview.
    void open(int width, int height, Loader load);
    /// Where the frame goes in the window's drawable from now on (on every change of the
    /// drawable's size): sets the view, and the framebuffer's size that covers it.
    void setview(const FrameView& view);

    /// Fills the window with black: the frame and the margins.
    void clear();
    /// Draws the batch's segments, in frame pixels, wherever they fall in the window.
    void draw(const LineBatch& batch);
    /// Puts the picture into the window's back buffer, ready to swap.
    void finish();

  private:
    struct Framebuffers; ///< the OpenGL 3.0 functions used for scaling

    /// The framebuffer's extent, in frame pixels: `left` columns and `top` rows of margin
    /// before the frame's pixel (0, 0), and width × height in all.
    struct Cover {
        int left, top, width, height;
        bool operator==(const Cover&) const = default;
    };
    /// Pixels of the framebuffer that the batch's lines may touch: x0 <= x < x1, y0 <= y < y1.
    struct Bounds {
        int x0, y0, x1, y1;
    };

    /// Loads the framebuffer object functions and makes the framebuffer, at the frame's own
    /// size; false where the context has none.
    bool makeframebuffer(Loader load);
    /// Gives the framebuffer the size that covers the view's whole drawable at its whole
    /// scale; false where the context cannot make one that large.
    bool coverwindow(const FrameView& view);
    /// The drawing's target, viewport, projection and line width for the view.
    void project(const FrameView& view);
    static Bounds bounds(const LineBatch& batch, const Cover& cover);

    int width_ = 0, height_ = 0;
    FrameView view_;
    bool blocks_ = false; ///< through the framebuffer object, copied up as blocks
    Cover cover_{0, 0, 0, 0};
    int largest_ = 0; ///< the largest framebuffer side the context allows
    Bounds drawn_{0, 0, 0, 0};
    std::unique_ptr<Framebuffers> fb_;
    unsigned framebuffer_ = 0, renderbuffer_ = 0;
};
