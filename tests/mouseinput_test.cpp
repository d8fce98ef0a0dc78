// The backends' input classes as the frame loop sees them: tables of the events that arrive
// between two frames, and the flags that updatemousestate must then give. The shared table
// runs on the desktop's MouseInput and the page's PointerInput alike.
#include "platform/sdl/mouseinput.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/frameloop.hpp"
#include "app/mousestate.hpp"
#include "platform/random.hpp"
#include "platform/web/pointerinput.hpp"
#include "support.hpp"

namespace {

/// One event: 'd' button n down, 'u' up ('U' up outside the window), 'm' move to (x, y), 'f' focus
/// lost or gained, 'w' n wheel notches away from the user, 'k' key n (a Key) down, 'r' key n up,
/// 'g' the buttons really held are the mask n with the pointer over the window, 'o' the same with
/// the pointer over another window (desktop only: what the glue reads when the input is unsure),
/// 'p' the page's button for button n (page only).
struct Event {
    char kind;
    int n = 0, x = 10, y = 20;
};
using Frame = std::vector<Event>;

struct InputCase {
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
        case 'p':
            return in.click(e.n, 512, 512);
        }
    }
};

template <class Input, class Feed>
void run(const InputCase& c, Input& in, Feed feedone) {
    SCOPED_TRACE(c.what);
    resetmousestate();
    InputPlatform<Input> platform(in);
    ScopedPlatform scoped(platform);
    ASSERT_EQ(c.frames.size(), c.flags.size());
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
        for (const Event& e : c.frames[f]) feedone(e);
        platform.BeginFrame();
        updatemousestate();
        EXPECT_EQ(flags(), c.flags[f]) << "frame " << f;
    }
}

const Event d1{'d', 1}, u1{'u', 1}, d2{'d', 2}, u2{'u', 2}, d3{'d', 3}, u3{'u', 3}, focus{'f'};
/// Key k going down and up.
constexpr Event keydown(Key k) { return {'k', static_cast<int>(k)}; }
constexpr Event keyup(Key k) { return {'r', static_cast<int>(k)}; }
const Event hang = keydown(Key::space), unhang = keyup(Key::space);
const Event take = keydown(Key::backspace), untake = keyup(Key::backspace);
const Event enter = keydown(Key::enter), unenter = keyup(Key::enter);
const Event del = keydown(Key::deletekey), undel = keyup(Key::deletekey);

/// Two presses of one button, each shown for a frame: what overlapping presses give.
const std::vector<std::string> twice1 = {"+1", "-1", "+1", "-1"}, twice2 = {"+2", "-2", "+2", "-2"};

const std::vector<InputCase> both = {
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
    // Two inputs for one button whose presses overlap: two presses, whatever the order, in
    // separate frames or all in one.
    {"Space, then Enter while it is held", {{hang}, {enter}, {unhang}, {unenter}}, twice1},
    {"Enter, then Space, let go in the same order", {{enter}, {hang}, {unenter}, {unhang}}, twice1},
    {"Space and Enter down and up between two frames",
     {{hang, enter, unhang, unenter}, {}, {}, {}},
     twice1},
    {"Backspace, then Delete while it is held", {{take}, {del}, {untake}, {undel}}, twice2},
    {"Delete and Backspace in one frame, let go in the other order",
     {{del, take}, {}, {untake, undel}, {}},
     twice2},
    {"the left button held, then Space", {{d1}, {hang}, {u1}, {unhang}}, twice1},
    {"Space held, then the left button", {{hang}, {d1}, {unhang}, {u1}}, twice1},
    {"a click while Space is held", {{hang}, {d1, u1}, {}, {unhang}}, twice1},
    {"a key's repeats are one press",
     {{hang}, {hang, hang}, {unhang, hang}, {}, {unhang}},
     {"+1", "1", "-1", "+1", "-1"}},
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
    in.beginframe();
    EXPECT_EQ(in.button(1) + in.button(2) + in.button(3), 0) << "arrows press nothing";
}

/// Where keys, and the page's buttons, put the anchor when no pointer came before them.
template <class Input, class Feed>
void startpoint(Input& in, Feed feedone, const std::vector<Event>& events) {
    for (const Event& e : events) feedone(e);
    in.beginframe();
}

TEST(Input, TheFirstPressBeforeAnyPointerBringsTheRopeIntoView) {
    struct Start {
        const char* what;
        std::vector<Event> events;
        int x, y;
        std::vector<int> buttons;
        bool pageonly = false;
    };
    const int x0 = startx(512), y0 = starty(512);
    const std::vector<int> none{0, 0, 0};
    const std::vector<Start> cases = {
        {"nothing yet: the top-left corner", {}, 0, 0, none},
        {"an arrow only brings it", {keydown(Key::left)}, x0, y0, none},
        {"the next arrow steps from there",
         {keydown(Key::left), keyup(Key::left), keydown(Key::down)},
         x0,
         y0 + keystep,
         none},
        {"Space brings it and hangs a branch", {hang, unhang}, x0, y0, {1, 0, 0}},
        {"Delete brings it and takes one away", {del}, x0, y0, {0, 1, 0}},
        {"a key let go of is no press", {keyup(Key::up), untake}, 0, 0, none},
        {"after a pointer, even at 0, 0, the keys start from it",
         {{'m', 0, 0, 0}, keydown(Key::right)},
         keystep,
         0,
         none},
        {"a button of the page brings it", {{'p', 2}}, x0, y0, {0, 1, 0}, true},
    };
    for (const Start& c : cases) {
        SCOPED_TRACE(c.what);
        WebMouse web;
        startpoint(
            web.in, [&web](const Event& e) { web.feed(e); }, c.events);
        EXPECT_EQ(web.in.x(), c.x);
        EXPECT_EQ(web.in.y(), c.y);
        EXPECT_EQ((std::vector<int>{web.in.button(1), web.in.button(2), web.in.button(3)}),
                  c.buttons);
        if (c.pageonly) continue;
        MouseInput desktop;
        startpoint(
            desktop, [&desktop](const Event& e) { feed(desktop, e); }, c.events);
        EXPECT_EQ(desktop.x(), c.x);
        EXPECT_EQ(desktop.y(), c.y);
        EXPECT_EQ((std::vector<int>{desktop.button(1), desktop.button(2), desktop.button(3)}),
                  c.buttons);
    }
}

TEST(Input, ArrowsMoveTheAnchorAndThePointerTakesOver) {
    MouseInput desktop;
    steering(desktop, [&desktop](const Event& e) { feed(desktop, e); });
    WebMouse web;
    steering(web.in, [&web](const Event& e) { web.feed(e); });
}

/// Keys alone, through the frame loop: the rope as it hangs with no input at all, until the first
/// key brings its top to the start, from where it shows whole in every frame, branches and all.
template <class Input>
void keysalone(Input& in) {
    using Frames = std::vector<std::vector<RecordingCanvas::Segment>>;
    RecordingCanvas canvas;
    ScopedDrawTarget target(canvas);
    const auto run = [&canvas](Platform& platform, Scene& scene, int frames) {
        ScopedPlatform use(platform);
        Frames drawn;
        for (int f = 0; f < frames; ++f) {
            canvas.segments.clear();
            RunFrame(scene);
            drawn.push_back(canvas.segments);
        }
        return drawn;
    };
    const auto fresh = [] {
        resetmousestate();
        SetRandomState(randominitialstate);
        return Scene::Build();
    };
    ScriptedPlatform nothing; // no pointer, no button, no key
    Scene reference = fresh();
    const Frames before = run(nothing, reference, 60);

    InputPlatform<Input> platform(in);
    Scene scene = fresh();
    const Frames waiting = run(platform, scene, 60);
    for (std::size_t f = 0; f < before.size(); ++f) {
        ASSERT_EQ(waiting[f].size(), before[f].size());
        EXPECT_EQ(std::memcmp(waiting[f].data(), before[f].data(),
                              before[f].size() * sizeof before[f][0]),
                  0)
            << "frame " << f << " is not the rope as it hangs with no input";
    }

    for (int branch = 0; branch < FrameButtons::queuecap; ++branch) {
        in.key(Key::space, true, 512, 512);
        in.key(Key::space, false, 512, 512);
    }
    const Frames after = run(platform, scene, 3000);
    const RecordingCanvas::Segment& top = after[0][0];
    EXPECT_EQ(top.x2, static_cast<float>(startx(512)));
    EXPECT_EQ(top.y2, static_cast<float>(starty(512)));
    EXPECT_EQ(after[0].size(), 37u + 4u) << "and the first branch is hung in that frame";
    EXPECT_EQ(scene.tail->children.size(), 4u);
    float lowest = 0;
    for (std::size_t f = 0; f < after.size(); ++f) {
        for (const auto& s : after[f]) {
            const bool inside =
                std::min({s.x1, s.y1, s.x2, s.y2}) >= 0 && std::max({s.x1, s.y1, s.x2, s.y2}) < 512;
            ASSERT_TRUE(inside) << "frame " << f << ": (" << s.x1 << ", " << s.y1 << ") to ("
                                << s.x2 << ", " << s.y2 << ")";
            lowest = std::max({lowest, s.y1, s.y2});
        }
    }
    EXPECT_GT(lowest, 512 / 2) << "the whole rope, not a part of it";
}

TEST(Input, KeysAloneBringTheRopeIntoViewAndShowItWhole) {
    MouseInput desktop;
    keysalone(desktop);
    PointerInput page;
    keysalone(page);
}

TEST(Input, DesktopMouseGivesTheFlags) {
    for (const InputCase& c : both) {
        MouseInput in;
        run(c, in, [&in](const Event& e) { feed(in, e); });
    }
}

TEST(Input, PageMouseGivesTheFlags) {
    for (const InputCase& c : both) {
        WebMouse web;
        run(c, web.in, [&web](const Event& e) { web.feed(e); });
    }
}

TEST(Input, DesktopButtonsThatSdlLostSightOf) {
    // After a focus change SDL keeps its own held state: a release over another window never
    // reaches it, and it then drops the next press as a repeat. The real buttons tell, but a
    // press they show is ours only while the pointer is over our window.
    const Event up0{'g', 0}, held1{'g', 1}, elsewhere1{'o', 1}, elsewhere0{'o', 0};
    const std::vector<InputCase> cases = {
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
    for (const InputCase& c : cases) {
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
        {.framewidth = 512, .frameheight = 512, .drawwidth = 1536, .drawheight = 1024}));
    EXPECT_EQ(in.x(), 0) << "still 0: nothing was reported";
    in.motion(257, 1);
    EXPECT_EQ(in.x(), 0);
    EXPECT_EQ(in.y(), 0);
    in.down(1, 259, -1);
    EXPECT_EQ(in.x(), 1) << "buttons carry positions too";
    EXPECT_EQ(in.y(), -1);
    in.motion(3, 500);
    EXPECT_EQ(in.x(), -127) << "in the margin, outside the frame";
    EXPECT_EQ(in.y(), 250);
    in.view(FrameView::Fit(
        {.framewidth = 512, .frameheight = 512, .drawwidth = 1024, .drawheight = 1024}));
    EXPECT_EQ(in.x(), 1) << "the window was resized under a pointer that stayed";
    EXPECT_EQ(in.y(), 250);
}

} // namespace
