#include "platform/sdl/mouseinput.hpp"

#include "platform/wrap.hpp"

void MouseInput::view(const FrameView& v) {
    view_ = v;
    if (placed_) place(windowx_, windowy_);
}

void MouseInput::place(int x, int y) {
    placed_ = true;
    windowx_ = x;
    windowy_ = y;
    x_ = view_.framex(x);
    y_ = view_.framey(y);
}

void MouseInput::motion(int x, int y) { place(x, y); }

void MouseInput::press(int n, bool down, int x, int y, bool over) {
    place(x, y);
    if (n < 1 || n > 3) return;
    const int i = n - 1;
    // The window system swallowed this release's press as a repeat of one it never saw end; a
    // press and release elsewhere are another program's.
    if (!down && lost_[i] && over && !buttons_.held(n)) buttons_.click(n);
    buttons_.set(n, FrameButtons::pointer, down);
    seen_[i] = down;
    lost_[i] = false;
}

void MouseInput::key(Key k, bool down, int width, int height) {
    if (down && steer(k, x_, y_, width, height)) return;
    if (const int n = keybutton(k)) buttons_.set(n, FrameButtons::keys, down);
}

void MouseInput::wheel(std::int32_t notches) { wheel_ = wrapadd(wheel_, notches); }

void MouseInput::focuschange() {
    buttons_.releaseall();
    wheel_ = 0;
}

int MouseInput::unsure() const {
    int mask = 0;
    for (int i = 0; i < 3; ++i)
        if (seen_[i] && !buttons_.held(i + 1)) mask |= 1 << i;
    return mask;
}

void MouseInput::reconcile(int held, bool over) {
    for (int i = 0; i < 3; ++i) {
        if (!seen_[i] || buttons_.held(i + 1)) continue;
        if ((held & 1 << i) == 0)
            lost_[i] = true; // released out of sight: the window system still thinks it held
        else if (lost_[i] && over)
            buttons_.set(i + 1, FrameButtons::pointer, true); // pressed again here, unheard
        else
            lost_[i] = false; // pressed elsewhere: that press and its release are not ours
    }
}
