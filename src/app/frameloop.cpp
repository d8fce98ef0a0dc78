#include "app/frameloop.hpp"

#include "app/mousestate.hpp"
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

bool RunFrame(Scene& scene) {
    Platform& platform = *CurrentPlatform();
    // 0. Rest until shortly before the frame is due, so that what it shows is sampled late.
    platform.RestBeforeFrame();
    // 1. Sample the pointer.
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
    // 7. Show the frame at its turn in the 60 Hz schedule.
    platform.PresentFrame();
    // 8. A close request ends the run after the frame it came in.
    return !platform.TerminateRequested();
}
