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

/// One event: 'd' button n down, 'u' up ('U' up outside the window), 'm' move to (x, y), 'f' focus
/// lost or gained, 'w' n wheel notches away from the user, 'k' key n (a Key) down, 'r' key n up,
/// 'g' the buttons really held are the mask n with the pointer over the window, 'o' the same with
/// the pointer over another window (desktop only: what the glue reads when the input is unsure).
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
    case 'U':
        return in.up(e.n, e.x, e.y, false);
    case 'm':
        return in.motion(e.x, e.y);
    case 'f':
        return in.focuschange();
    case 'w':
        return in.wheel(e.n);
    case 'k':
    case 'r':
        return in.key(static_cast<Key>(e.n), e.kind == 'k', 512, 512);
    case 'g':
    case 'o':
        if (in.unsure()) in.reconcile(e.n, e.kind == 'g');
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
        case 'k':
        case 'r':
            return in.key(static_cast<Key>(e.n), e.kind == 'k', 512, 512);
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
const Event hang{'k', static_cast<int>(Key::hang)}, unhang{'r', static_cast<int>(Key::hang)};
const Event take{'k', static_cast<int>(Key::takeaway)},
    untake{'r', static_cast<int>(Key::takeaway)};

const std::vector<Case> both = {
    {"a click within one frame counts once", {{d1, u1}, {}, {}}, {"+1", "-1", ""}},
    {"two clicks within one frame: each in a frame of its own, up between",
     {{d1, u1, d1, u1}, {}, {}, {}},
     {"+1", "-1", "+1", "-1"}},
    {"a held button presses once", {{d1}, {}, {u1}, {}}, {"+1", "1", "-1", ""}},
    {"presses of several buttons take turns, one a frame",
     {{d1, d2, u2}, {u1}, {d3, u3}, {}, {}},
     {"+1", "-1 +2", "-2 +3", "-3", ""}},
    {"released and pressed again between frames: up, then down again",
     {{d1}, {u1, d1}, {}, {u1}},
     {"+1", "-1", "+1", "-1"}},
    {"the queue keeps a few presses and drops the rest",
     {{d2, u2, d2, u2, d2, u2, d2, u2, d2, u2, d2, u2}, {}, {}, {}, {}, {}, {}, {}, {}},
     {"+2", "-2", "+2", "-2", "+2", "-2", "+2", "-2", ""}},
    {"focus change releases a held button; a click before it still counts",
     {{d1}, {focus}, {u1}, {d2, u2, focus}, {}, {d1}},
     {"+1", "-1", "", "+2", "-2", "+1"}},
    {"focus change zeroes the wheel", {{{'w', 3}}, {focus}, {{'w', -1}}}, {"w-3", "w3", "w1"}},
    {"keys press like buttons: held, and a tap inside one frame",
     {{hang}, {hang}, {unhang}, {take, untake}, {}, {hang, unhang, take, untake}, {}, {}},
     {"+1", "1", "-1", "+2", "-2", "+1", "-1 +2", "-2"}},
    {"a key and the pointer hold one button: up when both let go",
     {{hang}, {d1}, {unhang}, {u1}},
     {"+1", "1", "1", "-1"}},
    {"focus change lets go of keys", {{hang}, {focus}, {unhang}}, {"+1", "-1", ""}},
};

/// Where the arrows take the anchor: from wherever the pointer left it, kept on the canvas.
template <class Input, class Feed>
void steering(Input& in, Feed feedone) {
    const auto arrow = [](Key k) { return Event{'k', static_cast<int>(k)}; };
    struct Step {
        Event e;
        int x, y;
    } steps[] = {
        {{'m', 0, 100, 200}, 100, 200},
        {arrow(Key::right), 108, 200},
        {arrow(Key::right), 116, 200},
        {arrow(Key::up), 116, 192},
        {{'r', static_cast<int>(Key::up)}, 116, 192},
        {{'m', 0, 300, 5}, 300, 5},
        {arrow(Key::up), 300, 0},
        {arrow(Key::left), 292, 0},
        {{'m', 0, -40, 700}, -40, 700},
        {arrow(Key::down), 0, 511},
        {{'m', 0, 508, 3}, 508, 3},
        {arrow(Key::right), 511, 3},
    };
    for (const Step& s : steps) {
        feedone(s.e);
        EXPECT_EQ(in.x(), s.x) << s.e.kind << s.e.n;
        EXPECT_EQ(in.y(), s.y) << s.e.kind << s.e.n;
    }
    EXPECT_EQ(in.button(1) + in.button(2) + in.button(3), 0) << "arrows press nothing";
}

TEST(Input, ArrowsMoveTheAnchorAndThePointerTakesOver) {
    MouseInput desktop;
    steering(desktop, [&desktop](const Event& e) { feed(desktop, e); });
    WebMouse web;
    steering(web.in, [&web](const Event& e) { web.feed(e); });
}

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
    // reaches it, and it then drops the next press as a repeat. The real buttons tell, but a
    // press they show is ours only while the pointer is over our window.
    const Event up0{'g', 0}, held1{'g', 1}, elsewhere1{'o', 1}, elsewhere0{'o', 0};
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
        {"released elsewhere, then a click in another program: not ours",
         {{d1}, {focus}, {elsewhere0}, {elsewhere1}, {elsewhere0}, {held1}, {}},
         {"+1", "-1", "", "", "", "+1", "1"}},
        {"pressed elsewhere and dragged over our window: still not ours",
         {{d1}, {focus}, {elsewhere0}, {elsewhere1}, {held1}, {up0}},
         {"+1", "-1", "", "", "", ""}},
        {"a click inside one frame after the lost release: SDL hears only its release",
         {{d1}, {focus}, {up0}, {u1}, {}, {d1}},
         {"+1", "-1", "", "+1", "-1", "+1"}},
        {"a click elsewhere inside one frame, its release seen through SDL's stale capture",
         {{d1}, {focus}, {up0}, {{'U', 1}}, {}, {d1}},
         {"+1", "-1", "", "", "", "+1"}},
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
    in.view(FrameView::Fit(
        {.framewidth = 512, .frameheight = 512, .drawwidth = 1920, .drawheight = 1080}));
    EXPECT_EQ(in.x(), 0) << "still 0: nothing was reported";
    in.motion(449, 29);
    EXPECT_EQ(in.x(), 0);
    EXPECT_EQ(in.y(), 0);
    in.down(1, 451, 27);
    EXPECT_EQ(in.x(), 1) << "buttons carry positions too";
    EXPECT_EQ(in.y(), -1);
    in.view(FrameView::Fit({.framewidth = 512,
                            .frameheight = 512,
                            .drawwidth = 1024,
                            .drawheight = 1024,
                            .preferred = 2}));
    EXPECT_EQ(in.x(), 225) << "the window was resized under a pointer that stayed";
    EXPECT_EQ(in.y(), 13);
}

} // namespace
