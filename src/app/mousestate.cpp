/*
 * Turns polled pointer readings into edges, deltas and double presses held in shared globals. Each
 * update compares new readings with those the previous one left, so old values are used or saved
 * before being overwritten. A second update in one frame would clear the first one's press edges.
 */
#include "app/mousestate.hpp"

#include "platform/platform.hpp"
#include "platform/wrap.hpp"

namespace {
/// Press edge of one button: records the press time unless it is a double press.
void pressedge(int now, int old, int down, int& lastpress, int& doubled, int& pressed) {
    if (!(old < down)) return;
    // A double press leaves lastpress alone, so doubles don't chain: presses at 1000, 1200 and
    // 1400 ms give single, double, single (400 > 320). A gap of exactly 320 is still a double.
    if (wrapsub(now, lastpress) > doubleclicktime) {
        lastpress = now;
    } else {
        doubled = 1;
    }
    pressed = 1;
}
} // namespace

void updatemousestate() {
    Platform& p = *CurrentPlatform();
    const int now = p.MillisecondClock();
    mouseidle = wrapadd(mouseidle, 1);

    const int px = p.PointerX();
    const int py = p.PointerY();
    mousedx = wrapsub(px, mousex);
    mousedy = wrapsub(py, mousey);
    mousex = px;
    mousey = py;

    const int old1 = mousedown1, old2 = mousedown2, old3 = mousedown3;
    mousedown1 = p.PointerButtonDown(1);
    mousedown2 = p.PointerButtonDown(2);
    mousedown3 = p.PointerButtonDown(3);

    const int w = p.PointerWheel();
    // Reversed against the position deltas: a wheel going from 5 to 7 gives -2.
    mousewheeldelta = wrapsub(mousewheel, w);
    mousewheel = w;

    mousepressed1 = mousepressed2 = mousepressed3 = 0;
    mousereleased1 = old1 > mousedown1 ? 1 : 0;
    mousereleased2 = old2 > mousedown2 ? 1 : 0;
    mousereleased3 = old3 > mousedown3 ? 1 : 0;

    mousedouble1 = mousedouble2 = mousedouble3 = 0;
    pressedge(now, old1, mousedown1, mouselastpress1, mousedouble1, mousepressed1);
    pressedge(now, old2, mousedown2, mouselastpress2, mousedouble2, mousepressed2);
    pressedge(now, old3, mousedown3, mouselastpress3, mousedouble3, mousepressed3);

    // Comes after the increment above, so the update that sees a release ends at 0.
    if (mousereleased1 || mousereleased2 || mousereleased3) mouseidle = 0;
    if (!mousedown1 && !mousedown2 && !mousedown3) {
        mouserestx = mousex;
        mouseresty = mousey;
    }
}

int mouseinrect(int x, int y, int width, int height) {
    // The far edges are excluded, so a zero width or height never matches.
    return mousex >= x && mousex < wrapadd(x, width) && mousey >= y && mousey < wrapadd(y, height)
               ? 1
               : 0;
}

void resetmousestate() {
    mousex = mousey = 0;
    mousedown1 = mousedown2 = mousedown3 = 0;
    mousereleased1 = mousereleased2 = mousereleased3 = 0;
    mousepressed1 = mousepressed2 = mousepressed3 = 0;
    mouseidle = 0;
    mouserestx = mouseresty = 0;
    mousedx = mousedy = 0;
    mousewheeldelta = mousewheel = 0;
    mousedouble1 = mousedouble2 = mousedouble3 = 0;
    mouselastpress1 = mouselastpress2 = mouselastpress3 = 0;
}
