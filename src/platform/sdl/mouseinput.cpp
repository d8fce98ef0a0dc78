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

void MouseInput::press(int n, bool down, int x, int y) {
    place(x, y);
    if (n < 1 || n > 3) return;
    const int i = n - 1;
    if (down && !held_[i]) latched_[i] = true;
    held_[i] = seen_[i] = down;
    lost_[i] = false;
}

void MouseInput::wheel(std::int32_t notches) { wheel_ = wrapadd(wheel_, notches); }

void MouseInput::focuschange() {
    for (int i = 0; i < 3; ++i) held_[i] = latched_[i] = false;
    wheel_ = 0;
}

int MouseInput::unsure() const {
    int mask = 0;
    for (int i = 0; i < 3; ++i)
        if (seen_[i] && !held_[i]) mask |= 1 << i;
    return mask;
}

void MouseInput::reconcile(int held) {
    for (int i = 0; i < 3; ++i) {
        if (!seen_[i] || held_[i]) continue;
        if ((held & 1 << i) == 0)
            lost_[i] = true; // released out of sight: the window system still thinks it held
        else if (lost_[i])
            held_[i] = latched_[i] = true; // pressed again, and the window system kept quiet
    }
}

int MouseInput::button(int n) {
    if (n < 1 || n > 3) return 0;
    const bool down = held_[n - 1] || latched_[n - 1];
    latched_[n - 1] = false;
    return down ? 1 : 0;
}
