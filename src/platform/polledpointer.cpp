/*
 * Turns key, click and pointer events into one polled position, wheel sum and button state. The
 * first press or pointer event places the position; later arrows step it, while other keys go to
 * FrameButtons, which spreads presses over frames.
 */
#include "platform/polledpointer.hpp"

#include <algorithm>

#include "platform/wrap.hpp"

int keybutton(Key key) {
    switch (key) {
    case Key::space:
    case Key::enter:
    case Key::keypadenter:
        return 1;
    case Key::backspace:
    case Key::deletekey:
        return 2;
    default:
        return 0;
    }
}

void steer(Key key, std::int32_t& x, std::int32_t& y, int width, int height) {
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
        return;
    }
    // From wherever the pointer left it, even outside the frame, back into view.
    x = std::clamp(std::clamp(x, 0, width - 1) + dx, 0, width - 1);
    // The inner clamp comes first, so that one step shows at once: from y = -50, down gives 8, not
    // 0.
    y = std::clamp(std::clamp(y, 0, height - 1) + dy, 0, height - 1);
}

bool PolledPointer::start(int width, int height) {
    if (placed_) return false;
    placed_ = true;
    x_ = startx(width);
    y_ = starty(height);
    return true;
}

void PolledPointer::key(Key k, bool down, int width, int height) {
    // Only a press may place the anchor; a release leaves it unplaced.
    const bool started = down && start(width, height);
    if (const int n = keybutton(k)) {
        // Each key holds with its own bit (space 32, enter 64), so releasing one leaves the button
        // held by the other.
        buttons_.set(n, FrameButtons::key(static_cast<int>(k)), down);
    } else if (down && !started) {
        steer(k, x_, y_, width, height);
    }
}

void PolledPointer::click(int n, int width, int height) {
    start(width, height);
    buttons_.click(n);
}

void PolledPointer::pointat(std::int32_t x, std::int32_t y) {
    placed_ = true;
    x_ = x;
    y_ = y;
}

void PolledPointer::turnwheel(std::int32_t notches) { wheel_ = wrapadd(wheel_, notches); }

// The position and placed_ stay, so the next arrow steps from where the pointer was.
void PolledPointer::letgo() {
    buttons_.releaseall();
    wheel_ = 0;
}
