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

bool GlDraw::scaled(Loader loader) {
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
    fb_ = std::make_unique<Framebuffers>(f);
    fb_->genrender(1, &renderbuffer_);
    fb_->bindrender(GL_RENDERBUFFER, renderbuffer_);
    fb_->storage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    fb_->gen(1, &framebuffer_);
    fb_->bind(GL_FRAMEBUFFER, framebuffer_);
    fb_->attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    if (fb_->status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    fb_->bind(GL_FRAMEBUFFER, 0);
    fb_->remove(1, &framebuffer_);
    fb_->removerender(1, &renderbuffer_);
    framebuffer_ = renderbuffer_ = 0;
    fb_.reset();
    return false;
}

bool GlDraw::open(int width, int height, Loader loader) {
    width_ = width;
    height_ = height;
    const bool scales = scaled(loader);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER); // exact colours
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    show(FrameView::Fit(
        {.framewidth = width, .frameheight = height, .drawwidth = width, .drawheight = height}));
    return scales;
}

void GlDraw::show(const FrameView& view) {
    view_ = view;
    blocks_ = fb_ && view.whole() && view.scale >= 2;
    if (fb_) fb_->bind(GL_FRAMEBUFFER, blocks_ ? framebuffer_ : 0);
    if (blocks_) {
        // The frame's own pixels; the copy puts them in place.
        glViewport(0, 0, width_, height_);
        glDisable(GL_SCISSOR_TEST);
    } else {
        // OpenGL counts rows from the bottom. Thick lines may reach past the viewport: the
        // scissor keeps them inside the frame.
        const int bottom = view.drawheight - view.y - view.height;
        glViewport(view.x, bottom, view.width, view.height);
        glScissor(view.x, bottom, view.width, view.height);
        glEnable(GL_SCISSOR_TEST);
    }
    const float thickness = blocks_ ? 1.0f : std::max(1.0f, std::round(float(view.scale)));
    glLineWidth(thickness);
    glPointSize(thickness);
    // One unit per frame pixel, origin at the top-left, y down; the half-pixel shift puts
    // integer coordinates on pixel centres.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width_, height_, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
}

void GlDraw::clear() {
    if (blocks_) return glClear(GL_COLOR_BUFFER_BIT);
    // The whole window: the frame and the border around it.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
}

GlDraw::Bounds GlDraw::bounds(const LineBatch& batch, int width, int height) {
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
    // A pixel of margin on every side for the rasteriser's rounding; where a coordinate is not
    // a number, the whole frame.
    const auto lo = [](float v, int size) {
        v = std::floor(v) - 1;
        return !(v > 0.0f) ? 0 : v < float(size) ? static_cast<int>(v) : size;
    };
    const auto hi = [](float v, int size) {
        v = std::ceil(v) + 2;
        return !(v < float(size)) ? size : v > 0.0f ? static_cast<int>(v) : 0;
    };
    Bounds b{lo(x0, width), lo(y0, height), hi(x1, width), hi(y1, height)};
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
    if (blocks_) drawn_ = bounds(batch, width_, height_);
}

void GlDraw::finish() {
    if (!blocks_) return; // drawn straight into the back buffer
    // The window black, then only the part of the frame that holds lines copied up as
    // blocks: under a software renderer the copy of the whole frame is most of the cost.
    fb_->bind(GL_DRAW_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawn_.x1 > drawn_.x0) {
        fb_->bind(GL_READ_FRAMEBUFFER, framebuffer_);
        const int s = static_cast<int>(view_.scale);
        // Rows from the bottom, in the frame and in the window.
        const int sy0 = height_ - drawn_.y1, sy1 = height_ - drawn_.y0;
        const int bottom = view_.drawheight - view_.y - view_.height;
        fb_->blit(drawn_.x0, sy0, drawn_.x1, sy1, view_.x + drawn_.x0 * s, bottom + sy0 * s,
                  view_.x + drawn_.x1 * s, bottom + sy1 * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    fb_->bind(GL_FRAMEBUFFER, framebuffer_);
}
