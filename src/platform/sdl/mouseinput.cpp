#include "platform/sdl/mouseinput.hpp"

void MouseInput::view(const FrameView& v) {
    view_ = v;
    if (reported_) place(windowx_, windowy_);
}

void MouseInput::place(int x, int y) {
    reported_ = true;
    windowx_ = x;
    windowy_ = y;
    pointat(view_.framex(x), view_.framey(y));
}

void MouseInput::motion(int x, int y) { place(x, y); }

void MouseInput::press(int n, bool down, int x, int y, bool over) {
    place(x, y);
    if (n < 1 || n > 3) return;
    const int i = n - 1;
    // The window system swallowed this release's press as a repeat of one it never saw end; a
    // press and release elsewhere are another program's.
    if (!down && lost_[i] && over && !buttons_.heldby(n, FrameButtons::pointer)) buttons_.click(n);
    buttons_.set(n, FrameButtons::pointer, down);
    seen_[i] = down;
    lost_[i] = false;
}

void MouseInput::wheel(std::int32_t notches) { turnwheel(notches); }

void MouseInput::focuschange() { letgo(); }

int MouseInput::unsure() const {
    int mask = 0;
    for (int i = 0; i < 3; ++i)
        if (seen_[i] && !buttons_.heldby(i + 1, FrameButtons::pointer)) mask |= 1 << i;
    return mask;
}

void MouseInput::reconcile(int held, bool over) {
    for (int i = 0; i < 3; ++i) {
        if (!seen_[i] || buttons_.heldby(i + 1, FrameButtons::pointer)) continue;
        if ((held & 1 << i) == 0)
            lost_[i] = true; // released out of sight: the window system still thinks it held
        else if (lost_[i] && over)
            buttons_.set(i + 1, FrameButtons::pointer, true); // pressed again here, unheard
        else
            lost_[i] = false; // pressed elsewhere: that press and its release are not ours
    }
}
