// The page's WebGL drawing: a frame's LineBatch on black at the drawing buffer's own resolution,
// in the current WebGL 1 context, through one shader program and one vertex buffer. The frame's
// geometry is scaled to the buffer and each segment drawn as thick as the scale rounds to, the
// way OpenGL draws a wide line without smoothing (so many pixels across its minor axis), its end
// pixel a square as wide: WebGL draws lines only one pixel wide. Exact colours, no blending.
// A lost context takes the program and buffer with it; drop() forgets them and open() builds
// them again once the browser gives the context back.
#pragma once

#include <string>
#include <vector>

#include "platform/linebatch.hpp"

class WebGlDraw {
  public:
    WebGlDraw() = default;
    WebGlDraw(const WebGlDraw&) = delete;
    WebGlDraw& operator=(const WebGlDraw&) = delete;
    ~WebGlDraw() { drop(); }

    /// Sets up drawing of a framewidth × frameheight frame (its units pixels, origin top-left,
    /// y down) into a drawing buffer of drawwidth × drawheight pixels. On failure returns false
    /// and sets `error` to "<call>: <the driver's log>".
    bool open(int framewidth, int frameheight, int drawwidth, int drawheight, std::string& error);
    /// The drawing buffer is drawwidth × drawheight pixels from now on.
    void resize(int drawwidth, int drawheight);
    /// Releases the program and buffer (their names too, after a lost context); draw() then
    /// draws nothing until open() again.
    void drop();

    /// Fills the buffer with black and draws the batch's segments into it.
    void draw(const LineBatch& batch);

  private:
    /// Appends the two triangles of segment `s` (x1, y1, x2, y2 in frame units) to vertices_.
    void quad(const float* s);

    unsigned program_ = 0, buffer_ = 0;
    int colour_ = -1, pointsize_ = -1, toclip_ = -1; ///< uniform locations
    int framewidth_ = 1, frameheight_ = 1;
    float scalex_ = 1, scaley_ = 1; ///< buffer pixels per frame unit
    float thickness_ = 1;           ///< the lines' width and the end pixels' size, in pixels
    std::vector<float> vertices_;   ///< this frame's triangles, then its end points
    /// The vertices' attribute, bound before the link: no query needed.
    static constexpr unsigned pointattribute = 0;
};
