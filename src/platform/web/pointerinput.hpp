// The browser's Pointer Events folded into the polled pointer that the frame loop reads
// (PolledPointer, with the keys and the page's buttons), in canvas pixels. Mouse and pen behave as
// the desktop's mouse; touch has no hover, so one finger moves the pointer without pressing, a
// short tap is a left click and a two-finger tap a right click. Plain C++: the page's glue feeds
// it, tests too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/polledpointer.hpp"

class PointerInput : public PolledPointer {
  public:
    enum class Kind { mouse, pen, touch };

    /// A tap is at most this long, first finger down to last finger up…
    static constexpr std::int32_t tapms = 350;
    /// …and no finger of it moves further than this, in canvas pixels, on either axis.
    static constexpr int tapslop = 10;

    /// pointerdown, pointermove and pointerup. `buttons` is the event's `buttons` mask (1 left or
    /// pen tip, 2 right or barrel, 4 middle); (x, y) in canvas pixels; `now` in milliseconds.
    void down(int id, Kind kind, int buttons, int x, int y, std::int32_t now);
    void move(int id, Kind kind, int buttons, int x, int y, std::int32_t now);
    void up(int id, Kind kind, int buttons, int x, int y, std::int32_t now);
    /// pointercancel: the browser took the pointer over (a system gesture…).
    void cancel(int id);
    /// lostpointercapture: matters only while that pointer still holds buttons or a finger.
    void lostcapture(int id);
    /// A wheel event's vertical delta in its DOM unit (0 pixels, 1 lines, 2 pages).
    void wheel(double deltay, int mode);
    /// Focus lost or page hidden: every button and key up, wheel sum back to 0, any gesture
    /// forgotten. Presses that came before it still count.
    void releaseall();

  private:
    void setbuttons(int mask);
    void forgetgesture();

    double wheelpart_ = 0; ///< notches not yet whole
    int mouseid_ = -1;     ///< the mouse or pen that holds buttons

    struct Finger {
        int id, x0, y0;
    };
    std::vector<Finger> fingers_; ///< touches down
    /// The finger with pointer id `id`, or fingers_.end().
    std::vector<Finger>::iterator finger(int id) {
        return std::find_if(fingers_.begin(), fingers_.end(),
                            [id](const Finger& g) { return g.id == id; });
    }
    int leader_ = -1; ///< the finger that began the gesture: only it moves the rope
    std::int32_t gesturestart_ = 0;
    int mostfingers_ = 0;    ///< most fingers down at once in this gesture
    bool tapspoilt_ = false; ///< moved, or more than two fingers
};
