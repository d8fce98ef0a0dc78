#include "platform/sdl/gldraw.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

struct GlDraw::Framebuffers {
    PFNGLGENFRAMEBUFFERSPROC gen;
    PFNGLDELETEFRAMEBUFFERSPROC remove;
    PFNGLBINDFRAMEBUFFERPROC bind;
    PFNGLGENRENDERBUFFERSPROC genrender;
    PFNGLDELETERENDERBUFFERSPROC removerender;
    PFNGLBINDRENDERBUFFERPROC bindrender;
    PFNGLRENDERBUFFERSTORAGEPROC storage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC attach;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status;
    PFNGLBLITFRAMEBUFFERPROC blit;
};

namespace {
/// Framebuffer objects and their blit are core from OpenGL 3.0, and an extension before.
bool hasframebuffers() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::atoi(version) >= 3) return true;
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_ARB_framebuffer_object");
}

template <class T>
bool load(T& f, GlDraw::Loader loader, const char* name) {
    f = reinterpret_cast<T>(loader(name));
    return f != nullptr;
}
} // namespace

GlDraw::GlDraw() = default;

GlDraw::~GlDraw() {
    if (framebuffer_) fb_->remove(1, &framebuffer_);
    if (renderbuffer_) fb_->removerender(1, &renderbuffer_);
}

bool GlDraw::makeframebuffer(Loader loader) {
    if (!hasframebuffers()) return false;
    Framebuffers f{};
    if (!(load(f.gen, loader, "glGenFramebuffers") &&
          load(f.remove, loader, "glDeleteFramebuffers") &&
          load(f.bind, loader, "glBindFramebuffer") &&
          load(f.genrender, loader, "glGenRenderbuffers") &&
          load(f.removerender, loader, "glDeleteRenderbuffers") &&
          load(f.bindrender, loader, "glBindRenderbuffer") &&
          load(f.storage, loader, "glRenderbufferStorage") &&
          load(f.attach, loader, "glFramebufferRenderbuffer") &&
          load(f.status, loader, "glCheckFramebufferStatus") &&
          load(f.blit, loader, "glBlitFramebuffer")))
        return false;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest_);
    fb_ = std::make_unique<Framebuffers>(f);
    fb_->genrender(1, &renderbuffer_);
    fb_->bindrender(GL_RENDERBUFFER, renderbuffer_);
    fb_->storage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    cover_ = {0, 0, width_, height_};
    fb_->gen(1, &framebuffer_);
    fb_->bind(GL_FRAMEBUFFER, framebuffer_);
    fb_->attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    const bool complete = fb_->status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    fb_->bind(GL_FRAMEBUFFER, 0);
    if (complete) return true;
    fb_->remove(1, &framebuffer_);
    fb_->removerender(1, &renderbuffer_);
    framebuffer_ = renderbuffer_ = 0;
    fb_.reset();
    return false;
}

void GlDraw::open(int width, int height, Loader loader) {
    width_ = width;
    height_ = height;
    makeframebuffer(loader);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER); // exact colours
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    setview(FrameView::Fit(
        {.framewidth = width, .frameheight = height, .drawwidth = width, .drawheight = height}));
}

bool GlDraw::coverwindow(const FrameView& view) {
    // Whole frame pixels across the margins on each side, the outermost maybe cut by the
    // window's edge.
    const int n = static_cast<int>(view.scale);
    const auto pixels = [n](int drawn) { return (drawn + n - 1) / n; };
    const int left = pixels(view.x), top = pixels(view.y);
    const Cover want{left, top, left + pixels(view.drawwidth - view.x),
                     top + pixels(view.drawheight - view.y)};
    if (want == cover_) return true;
    if (want.width > largest_ || want.height > largest_) return false;
    while (glGetError() != GL_NO_ERROR) continue; // earlier errors, not this storage's
    fb_->bindrender(GL_RENDERBUFFER, renderbuffer_);
    fb_->storage(GL_RENDERBUFFER, GL_RGBA8, want.width, want.height);
    fb_->bind(GL_FRAMEBUFFER, framebuffer_);
    // Out of memory, the storage keeps its old size.
    const bool made =
        glGetError() == GL_NO_ERROR && fb_->status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    cover_ = made ? want : Cover{0, 0, 0, 0};
    return made;
}

void GlDraw::setview(const FrameView& view) {
    view_ = view;
    blocks_ = fb_ && view.whole() && view.scale >= 2 && coverwindow(view);
    project(view);
}

void GlDraw::project(const FrameView& view) {
    if (fb_) fb_->bind(GL_FRAMEBUFFER, blocks_ ? framebuffer_ : 0);
    // One unit per frame pixel, y down, the frame's top-left corner at (0, 0); the margins'
    // pixels are those before 0 and past the frame's size.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (blocks_) {
        // The framebuffer's own pixels; the copy puts them in place as blocks.
        glViewport(0, 0, cover_.width, cover_.height);
        glOrtho(-cover_.left, cover_.width - cover_.left, cover_.height - cover_.top, -cover_.top,
                -1.0, 1.0);
    } else {
        // The whole drawable, its pixels in frame pixels from the frame's corner.
        const double s = view.scale;
        glViewport(0, 0, view.drawwidth, view.drawheight);
        glOrtho(-view.x / s, (view.drawwidth - view.x) / s, (view.drawheight - view.y) / s,
                -view.y / s, -1.0, 1.0);
    }
    const float thickness = blocks_ ? 1.0f : std::max(1.0f, std::round(float(view.scale)));
    glLineWidth(thickness);
    glPointSize(thickness);
    // The half-pixel shift puts integer coordinates on pixel centres.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
}

void GlDraw::clear() { glClear(GL_COLOR_BUFFER_BIT); }

GlDraw::Bounds GlDraw::bounds(const LineBatch& batch, const Cover& cover) {
    const std::size_t n = batch.segments() * 4;
    if (n == 0) return {0, 0, 0, 0};
    const float* c = batch.coords();
    float x0 = c[0], x1 = c[0], y0 = c[1], y1 = c[1];
    for (std::size_t i = 0; i < n; i += 2) {
        x0 = std::min(x0, c[i]);
        x1 = std::max(x1, c[i]);
        y0 = std::min(y0, c[i + 1]);
        y1 = std::max(y1, c[i + 1]);
    }
    // In the framebuffer's pixels, with a pixel of margin on every side for the rasteriser's
    // rounding; where a coordinate is not a number, the whole framebuffer.
    const auto lo = [](float v, int origin, int size) {
        v = std::floor(v) + float(origin) - 1;
        return !(v > 0.0f) ? 0 : v < float(size) ? static_cast<int>(v) : size;
    };
    const auto hi = [](float v, int origin, int size) {
        v = std::ceil(v) + float(origin) + 2;
        return !(v < float(size)) ? size : v > 0.0f ? static_cast<int>(v) : 0;
    };
    Bounds b{lo(x0, cover.left, cover.width), lo(y0, cover.top, cover.height),
             hi(x1, cover.left, cover.width), hi(y1, cover.top, cover.height)};
    if (b.x1 <= b.x0 || b.y1 <= b.y0) return {0, 0, 0, 0};
    return b;
}

void GlDraw::draw(const LineBatch& batch) {
    const auto* coords = reinterpret_cast<const unsigned char*>(batch.coords());
    batch.drawcalls([coords](const LineBatch::DrawCall& d) {
        glColor4ub(d.r, d.g, d.b, 255);
        glVertexPointer(2, GL_FLOAT, static_cast<GLsizei>(d.stride), coords + d.offset);
        glDrawArrays(d.points ? GL_POINTS : GL_LINES, d.first, d.count);
    });
    if (blocks_) drawn_ = bounds(batch, cover_);
}

void GlDraw::finish() {
    if (!blocks_) return; // drawn straight into the back buffer
    // The window black, then only the part of the framebuffer that holds lines copied up as
    // blocks: under a software renderer the copy of all of it is most of the cost.
    fb_->bind(GL_DRAW_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawn_.x1 > drawn_.x0) {
        fb_->bind(GL_READ_FRAMEBUFFER, framebuffer_);
        const int s = static_cast<int>(view_.scale);
        // Window pixels of the framebuffer's columns and rows, across and down; the blocks
        // cut by the window's edge are copied in part. OpenGL counts rows from the bottom.
        const auto across = [&](int column) { return view_.x + (column - cover_.left) * s; };
        const auto down = [&](int row) {
            return view_.drawheight - (view_.y + (row - cover_.top) * s);
        };
        fb_->blit(drawn_.x0, cover_.height - drawn_.y1, drawn_.x1, cover_.height - drawn_.y0,
                  across(drawn_.x0), down(drawn_.y1), across(drawn_.x1), down(drawn_.y0),
                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    fb_->bind(GL_FRAMEBUFFER, framebuffer_);
}
