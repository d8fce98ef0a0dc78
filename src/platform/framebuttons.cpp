#include "platform/framebuttons.hpp"

#include <algorithm>

void FrameButtons::enqueue(int i) {
    if (count_ < queuecap) queue_[count_++] = i;
}

bool FrameButtons::queued(int i) const {
    return std::find(queue_, queue_ + count_, i) != queue_ + count_;
}

void FrameButtons::set(int n, Source source, bool down) {
    if (n < 1 || n > 3) return;
    unsigned& h = held_[n - 1];
    if (down && h == 0) enqueue(n - 1);
    h = down ? (h | source) : (h & ~static_cast<unsigned>(source));
}

void FrameButtons::click(int n) {
    if (n >= 1 && n <= 3) enqueue(n - 1);
}

void FrameButtons::releaseall() {
    for (unsigned& h : held_) h = 0;
}

bool FrameButtons::held(int n) const { return n >= 1 && n <= 3 && held_[n - 1] != 0; }

void FrameButtons::nextframe() {
    // A button stays shown while it is held and has no newer press waiting: that press needs
    // the button shown up first. Only the oldest waiting press shows, so a frame has one.
    bool before[3];
    std::copy(shown_, shown_ + 3, before);
    for (int i = 0; i < 3; ++i) shown_[i] = before[i] && held_[i] != 0 && !queued(i);
    if (count_ > 0 && !before[queue_[0]]) {
        shown_[queue_[0]] = true;
        std::copy(queue_ + 1, queue_ + count_, queue_);
        --count_;
    }
}

int FrameButtons::answer(int n) {
    if (n < 1 || n > 3) return 0;
    const unsigned bit = 1u << (n - 1);
    if (asked_ & bit) asked_ = 0;
    if (asked_ == 0) nextframe();
    asked_ |= bit;
    return shown_[n - 1] ? 1 : 0;
}

bool steer(Key key, std::int32_t& x, std::int32_t& y, int width, int height) {
    int dx = 0, dy = 0;
    switch (key) {
    case Key::left:
        dx = -keystep;
        break;
    case Key::right:
        dx = keystep;
        break;
    case Key::up:
        dy = -keystep;
        break;
    case Key::down:
        dy = keystep;
        break;
    default:
        return false;
    }
    // From wherever the pointer left it, even outside the frame, back into view.
    x = std::clamp(std::clamp(x, 0, width - 1) + dx, 0, width - 1);
    y = std::clamp(std::clamp(y, 0, height - 1) + dy, 0, height - 1);
    return true;
}

int keybutton(Key key) { return key == Key::hang ? 1 : key == Key::takeaway ? 2 : 0; }
