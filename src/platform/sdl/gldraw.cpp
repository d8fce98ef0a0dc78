#include "platform/sdl/gldraw.hpp"

#include <GL/gl.h>
#include <GL/glext.h>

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
    return false;
}

int GlDraw::open(int width, int height, int scale, Loader loader) {
    width_ = width;
    height_ = height;
    scale_ = scale > 1 && scaled(loader) ? scale : 1;
    // The frame's own pixels, whichever buffer they go to first.
    glViewport(0, 0, width, height);
    // One unit per pixel, origin at the top-left, y down; the half-pixel shift puts integer
    // coordinates on pixel centres.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER); // exact colours
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    return scale_;
}

void GlDraw::clear() { glClear(GL_COLOR_BUFFER_BIT); }

void GlDraw::draw(const LineBatch& batch) {
    const auto* coords = reinterpret_cast<const unsigned char*>(batch.coords());
    batch.drawcalls([coords](const LineBatch::DrawCall& d) {
        glColor4ub(d.r, d.g, d.b, 255);
        glVertexPointer(2, GL_FLOAT, static_cast<GLsizei>(d.stride), coords + d.offset);
        glDrawArrays(d.points ? GL_POINTS : GL_LINES, d.first, d.count);
    });
}

void GlDraw::finish() {
    if (scale_ == 1) return; // drawn straight into the back buffer
    fb_->bind(GL_READ_FRAMEBUFFER, framebuffer_);
    fb_->bind(GL_DRAW_FRAMEBUFFER, 0);
    fb_->blit(0, 0, width_, height_, 0, 0, width_ * scale_, height_ * scale_, GL_COLOR_BUFFER_BIT,
              GL_NEAREST);
    fb_->bind(GL_FRAMEBUFFER, framebuffer_);
}
