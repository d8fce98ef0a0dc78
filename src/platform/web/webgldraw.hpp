// The page's WebGL drawing: a frame's LineBatch as 1-pixel lines on black, in the current WebGL 1
// context, through one shader program and one vertex buffer. A lost context takes both with it;
// drop() forgets them and open() builds them again once the browser gives the context back.
#pragma once

#include <string>

#include "platform/linebatch.hpp"

class WebGlDraw {
  public:
    WebGlDraw() = default;
    WebGlDraw(const WebGlDraw&) = delete;
    WebGlDraw& operator=(const WebGlDraw&) = delete;
    ~WebGlDraw() { drop(); }

    /// Sets up drawing of a width × height frame, one unit per pixel, origin top-left, y down.
    /// On failure returns false and sets `error` to "<call>: <the driver's log>".
    bool open(int width, int height, std::string& error);
    /// Releases the program and buffer (their names too, after a lost context); draw() then
    /// draws nothing until open() again.
    void drop();

    /// Fills the frame with black and draws the batch's segments into it.
    void draw(const LineBatch& batch);

  private:
    unsigned program_ = 0, buffer_ = 0;
    int colour_ = -1; ///< the colour's uniform location
    /// The vertices' attribute, bound before the link: no query needed.
    static constexpr unsigned pointattribute = 0;
};
