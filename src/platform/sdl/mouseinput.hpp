// The desktop's mouse folded into the polled pointer that the frame loop reads: a position in
// frame pixels, three buttons and a wheel sum. Plain C++: the SDL glue feeds it the window's
// events, tests feed it tables of them.
#pragma once

#include <cstdint>

#include "platform/frameview.hpp"

class MouseInput {
  public:
    /// Where the frame is in the window, for positions in frame pixels; the last reported
    /// position is mapped again.
    void view(const FrameView& v);

    /// The pointer moved to window pixel (x, y); outside the window too while it is captured.
    void motion(int x, int y);
    /// Button n (1 left, 2 right, 3 middle) went down, or up, at window pixel (x, y).
    void down(int n, int x, int y) { press(n, true, x, y); }
    void up(int n, int x, int y) { press(n, false, x, y); }
    /// The wheel turned by whole notches, positive away from the user.
    void wheel(std::int32_t notches);
    /// The window lost or gained the keyboard focus: every button up, wheel sum back to 0.
    void focuschange();

    /// Buttons released by a focus change that the window system may still think held (bit
    /// n - 1 for button n). While it is not 0, pass the real buttons to reconcile().
    int unsure() const;
    /// The buttons really held now, from outside the window's events (bit n - 1 for button n).
    /// The window system keeps its own idea of them through a focus change: when such a
    /// button is released over another window it never hears of it, and drops the next press
    /// of that button as a repeat. That press is reported here instead.
    void reconcile(int held);

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    /// Whole notches, positive away from the user, wrapping.
    std::int32_t wheelsum() const { return wheel_; }
    /// 1 while button n is held, else 0. A press is reported by at least one query even when
    /// it ended before that query, so that no click is lost between two frames.
    int button(int n);

  private:
    void press(int n, bool down, int x, int y);
    void place(int x, int y);

    FrameView view_;
    bool placed_ = false;           ///< a position was reported
    int windowx_ = 0, windowy_ = 0; ///< the last position, in window units
    std::int32_t x_ = 0, y_ = 0, wheel_ = 0;
    bool held_[3] = {false, false, false};    ///< as reported: cleared when focus changes
    bool latched_[3] = {false, false, false}; ///< pressed since the last query
    bool seen_[3] = {false, false, false};    ///< as the window system last reported them
    bool lost_[3] = {false, false, false};    ///< its press ended where it could not see it
};
