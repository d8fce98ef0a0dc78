// The backends' input classes as the frame loop sees them: tables of the events that arrive
// between two frames, and the flags that updatemousestate must then give. The shared table
// runs on the desktop's MouseInput and the page's PointerInput alike.
#include "platform/sdl/mouseinput.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mousestate.hpp"
#include "platform/web/pointerinput.hpp"
#include "support.hpp"

namespace {

/// One event: 'd' button n down, 'u' up, 'm' move to (x, y), 'f' focus lost or gained,
/// 'w' n wheel notches away from the user, 'g' the buttons really held are the mask n (desktop
/// only: what the glue reads when the input is unsure).
struct Event {
    char kind;
    int n = 0, x = 10, y = 20;
};
using Frame = std::vector<Event>;

struct Case {
    const char* what;
    std::vector<Frame> frames;
    std::vector<std::string> flags; ///< what each frame's update gives (see flags())
};

/// The update's flags in a few characters: "+n" pressed, "-n" released, "n" held, "w<delta>".
std::string flags() {
    std::string s;
    const int pressed[] = {mousepressed1, mousepressed2, mousepressed3};
    const int released[] = {mousereleased1, mousereleased2, mousereleased3};
    const int down[] = {mousedown1, mousedown2, mousedown3};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        if (pressed[i]) s += " +" + n;
        if (released[i]) s += " -" + n;
        if (down[i] && !pressed[i]) s += " " + n;
    }
    if (mousewheeldelta) s += " w" + std::to_string(mousewheeldelta);
    return s.empty() ? s : s.substr(1);
}

void feed(MouseInput& in, const Event& e) {
    switch (e.kind) {
    case 'd':
        return in.down(e.n, e.x, e.y);
    case 'u':
        return in.up(e.n, e.x, e.y);
    case 'm':
        return in.motion(e.x, e.y);
    case 'f':
        return in.focuschange();
    case 'w':
        return in.wheel(e.n);
    case 'g':
        if (in.unsure()) in.reconcile(e.n);
        return;
    }
}

/// The page's mouse: the DOM reports every button's state in each event's mask.
struct WebMouse {
    PointerInput in;
    int mask = 0;
    void feed(const Event& e) {
        const int bit = e.n == 3 ? 4 : e.n; // DOM: 1 left, 2 right, 4 middle
        switch (e.kind) {
        case 'd':
            mask |= bit;
            return in.down(1, PointerInput::Kind::mouse, mask, e.x, e.y, 0);
        case 'u':
            mask &= ~bit;
            return in.up(1, PointerInput::Kind::mouse, mask, e.x, e.y, 0);
        case 'm':
            return in.move(1, PointerInput::Kind::mouse, mask, e.x, e.y, 0);
        case 'f':
            return in.releaseall();
        case 'w':
            return in.wheel(-100.0 * e.n, 0);
        }
    }
};

template <class Input, class Feed>
void run(const Case& c, Input& in, Feed feedone) {
    SCOPED_TRACE(c.what);
    resetmousestate();
    InputPlatform<Input> platform(in);
    ScopedPlatform scoped(platform);
    ASSERT_EQ(c.frames.size(), c.flags.size());
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
        for (const Event& e : c.frames[f]) feedone(e);
        updatemousestate();
        EXPECT_EQ(flags(), c.flags[f]) << "frame " << f;
    }
}

const Event d1{'d', 1}, u1{'u', 1}, d2{'d', 2}, u2{'u', 2}, d3{'d', 3}, u3{'u', 3}, focus{'f'};

const std::vector<Case> both = {
    {"a click within one frame counts once", {{d1, u1}, {}, {}}, {"+1", "-1", ""}},
    {"two clicks within one frame count once", {{d1, u1, d1, u1}, {}}, {"+1", "-1"}},
    {"a held button presses once", {{d1}, {}, {u1}, {}}, {"+1", "1", "-1", ""}},
    {"buttons apart, one of them a click",
     {{d1, d2, u2}, {u1}, {d3, u3}, {}},
     {"+1 +2", "-1 -2", "+3", "-3"}},
    {"a press across a release still pressed", {{d1}, {u1, d1}, {u1}}, {"+1", "1", "-1"}},
    {"focus change releases a held button and forgets a click",
     {{d1}, {focus}, {u1}, {d2, u2, focus}, {d1}},
     {"+1", "-1", "", "", "+1"}},
    {"focus change zeroes the wheel", {{{'w', 3}}, {focus}, {{'w', -1}}}, {"w-3", "w3", "w1"}},
};

TEST(Input, DesktopMouseGivesTheFlags) {
    for (const Case& c : both) {
        MouseInput in;
        run(c, in, [&in](const Event& e) { feed(in, e); });
    }
}

TEST(Input, PageMouseGivesTheFlags) {
    for (const Case& c : both) {
        WebMouse web;
        run(c, web.in, [&web](const Event& e) { web.feed(e); });
    }
}

TEST(Input, DesktopButtonsThatSdlLostSightOf) {
    // After a focus change SDL keeps its own held state: a release over another window never
    // reaches it, and it then drops the next press as a repeat. The real buttons tell.
    const Event up0{'g', 0}, held1{'g', 1};
    const std::vector<Case> cases = {
        {"released out of sight, then pressed again: SDL's silence is a press",
         {{d1}, {focus}, {up0}, {held1}, {held1}, {u1}, {d1}},
         {"+1", "-1", "", "+1", "1", "-1", "+1"}},
        {"held through the focus change: no press until a new one",
         {{d1}, {focus}, {held1}, {u1}, {d1}},
         {"+1", "-1", "", "", "+1"}},
        {"released where SDL saw it: nothing left to watch",
         {{d1}, {focus}, {u1}, {held1}},
         {"+1", "-1", "", ""}},
    };
    for (const Case& c : cases) {
        MouseInput in;
        run(c, in, [&in](const Event& e) { feed(in, e); });
    }
}

TEST(Input, DesktopPositionsThroughTheFrameView) {
    // The mapping itself is FrameView's (frameview_test.cpp): here, that every event goes
    // through it, and that a new view moves the last position with it.
    MouseInput in;
    EXPECT_EQ(in.x(), 0) << "0 before any report";
    in.view(FrameView::Fit(512, 512, 1920, 1080));
    EXPECT_EQ(in.x(), 0) << "still 0: nothing was reported";
    in.motion(449, 29);
    EXPECT_EQ(in.x(), 0);
    EXPECT_EQ(in.y(), 0);
    in.down(1, 451, 27);
    EXPECT_EQ(in.x(), 1) << "buttons carry positions too";
    EXPECT_EQ(in.y(), -1);
    in.view(FrameView::Fit(512, 512, 1024, 1024, 2));
    EXPECT_EQ(in.x(), 225) << "the window was resized under a pointer that stayed";
    EXPECT_EQ(in.y(), 13);
}

} // namespace
