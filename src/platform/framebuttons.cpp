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
    Source& h = held_[n - 1];
    if (down && (h & source) == 0) enqueue(n - 1);
    h = down ? (h | source) : (h & ~source);
}

void FrameButtons::click(int n) {
    if (n >= 1 && n <= 3) enqueue(n - 1);
}

void FrameButtons::releaseall() {
    for (Source& h : held_) h = 0;
}

bool FrameButtons::held(int n) const { return n >= 1 && n <= 3 && held_[n - 1] != 0; }

bool FrameButtons::heldby(int n, Source source) const {
    return n >= 1 && n <= 3 && (held_[n - 1] & source) != 0;
}

void FrameButtons::beginframe() {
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

int FrameButtons::shown(int n) const { return n >= 1 && n <= 3 && shown_[n - 1] ? 1 : 0; }
