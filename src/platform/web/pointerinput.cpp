#include "platform/web/pointerinput.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/wrap.hpp"

void PointerInput::setbuttons(int mask) {
    // DOM bits: 1 left (pen tip), 2 right (pen barrel), 4 middle; ours: 1 left, 2 right, 3 middle.
    for (int i = 0; i < 3; ++i) buttons_.set(i + 1, FrameButtons::pointer, (mask & (1 << i)) != 0);
}

void PointerInput::down(int id, Kind kind, int buttons, int x, int y, std::int32_t now) {
    if (kind != Kind::touch) {
        pointat(x, y);
        mouseid_ = id;
        setbuttons(buttons);
        return;
    }
    if (fingers_.empty()) {
        // A new gesture: the pointer jumps to the finger, with no button.
        pointat(x, y);
        gesturestart_ = now;
        leader_ = id;
        mostfingers_ = 0;
        tapspoilt_ = false;
    }
    fingers_.push_back({id, x, y});
    mostfingers_ = std::max(mostfingers_, static_cast<int>(fingers_.size()));
    if (mostfingers_ > 2) tapspoilt_ = true;
}

void PointerInput::move(int id, Kind kind, int buttons, int x, int y, std::int32_t) {
    if (kind != Kind::touch) {
        pointat(x, y);
        if (buttons != 0) mouseid_ = id;
        setbuttons(buttons); // a second button pressed during a press comes as a move
        return;
    }
    const auto f = finger(id);
    if (f == fingers_.end()) return;
    if (id == leader_) pointat(x, y); // the finger that began the gesture drags the rope
    if (std::abs(x - f->x0) > tapslop || std::abs(y - f->y0) > tapslop) tapspoilt_ = true;
}

void PointerInput::up(int id, Kind kind, int buttons, int x, int y, std::int32_t now) {
    if (kind != Kind::touch) {
        pointat(x, y);
        setbuttons(buttons);
        return;
    }
    const auto f = finger(id);
    if (f == fingers_.end()) return;
    if (id == leader_) pointat(x, y);
    fingers_.erase(f);
    if (!fingers_.empty()) return;
    if (!tapspoilt_ && wrapsub(now, gesturestart_) <= tapms)
        buttons_.click(mostfingers_ == 2 ? 2 : 1);
}

void PointerInput::cancel(int) { releaseall(); }

void PointerInput::lostcapture(int id) {
    const bool touching = finger(id) != fingers_.end();
    const auto holds = [this](int n) { return buttons_.heldby(n, FrameButtons::pointer); };
    const bool pressing = id == mouseid_ && (holds(1) || holds(2) || holds(3));
    if (touching || pressing) releaseall();
}

void PointerInput::wheel(double deltay, int mode) {
    // One notch: 100 pixels in the browsers that report pixels, 3 lines, or a page. DOM's delta is
    // positive towards the user; ours counts away from the user, as the desktop's does.
    const double unit = mode == 0 ? 100.0 : mode == 1 ? 3.0 : 1.0;
    if (!std::isfinite(deltay)) return;
    wheelpart_ -= deltay / unit;
    const double whole = std::trunc(wheelpart_);
    if (std::fabs(whole) < 1) return;
    wheelpart_ -= whole;
    // Far beyond any real delta, but the cast must stay defined.
    const double clamped = std::clamp(whole, -1e9, 1e9);
    turnwheel(static_cast<std::int32_t>(clamped));
}

void PointerInput::forgetgesture() {
    fingers_.clear();
    mostfingers_ = 0;
    tapspoilt_ = true;
}

void PointerInput::releaseall() {
    letgo();
    mouseid_ = -1;
    wheelpart_ = 0;
    forgetgesture();
}
