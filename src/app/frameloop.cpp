#include "app/frameloop.hpp"

#include "app/mousestate.hpp"
#include "platform/draw.hpp"
#include "platform/linebatch.hpp"
#include "platform/platform.hpp"

Scene Scene::Build() {
    Scene scene;
    scene.anchor = newpoint();
    scene.root = ropenode::Create(chainnodes - 1, newpoint(), scene.anchor);
    scene.tail = &scene.root->lastchild();
    return scene;
}

void addbranch(Scene& scene) {
    ropenode& tail = *scene.tail;
    const vect2d offset = vect2d::Create(0, tail.length);
    auto start = newpoint(tail.pos->add(offset));
    tail.children.push_back(ropenode::Create(branchnodes - 1, std::move(start), tail.pos));
}

void removebranch(Scene& scene) {
    if (!scene.tail->children.empty()) scene.tail->children.pop_front();
}

namespace {
/// Whether the frame must be shown: the window's picture was damaged, or the frame differs from
/// the one before it. The frame before is what the window shows: it was either shown or the same
/// as the frame shown. A draw target other than the window's batch cannot tell: all its frames
/// are shown.
bool mustshow(Platform& platform) {
    const bool damaged = platform.WindowDamaged() != 0;
    const auto* batch = dynamic_cast<const LineBatch*>(CurrentDrawTarget());
    return damaged || batch == nullptr || !batch->repeats();
}
} // namespace

bool RunFrame(Scene& scene) {
    Platform& platform = *CurrentPlatform();
    // 0. Rest until shortly before the frame is due, so that what it shows is sampled late.
    platform.RestBeforeFrame();
    // 1. Sample the pointer, as the platform shows it for this new frame.
    platform.BeginFrame();
    updatemousestate();
    // 2. Clear the frame.
    platform.ClearFrame();
    // 3. The rope's anchor follows the pointer, in place: the root sees it at once.
    scene.anchor->x = mousex;
    scene.anchor->y = mousey;
    // 4. At most one click command: left adds a branch, otherwise right takes the oldest away.
    if (mousepressed1) {
        addbranch(scene);
    } else if (mousepressed2) {
        removebranch(scene);
    }
    // 5. Draw the rope as the previous step left it, then 6. advance it one fixed step: one
    //    walk of the tree that gives exactly what draw() and then update() would.
    scene.root->drawandupdate();
    // 7. Show the frame at its turn in the 60 Hz schedule. A frame that would show the picture
    //    on screen again (the rope at rest) only keeps its turn: a still picture costs no drawing
    //    and wakes neither the graphics driver nor the desktop's compositor.
    if (mustshow(platform)) {
        platform.PresentFrame();
    } else {
        platform.KeepFrame();
    }
    // 8. A close request ends the run after the frame it came in.
    return !platform.TerminateRequested();
}
