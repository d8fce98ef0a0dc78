// The desktop's mouse folded into the polled pointer that the frame loop reads (PolledPointer,
// with the keys). Plain C++: the SDL glue feeds it the window's events, tests feed it tables of
// them.
#pragma once

#include <cstdint>

#include "platform/frameview.hpp"
#include "platform/polledpointer.hpp"

class MouseInput : public PolledPointer {
  public:
    /// Where the frame is in the window, for positions in frame pixels; the last reported
    /// position is mapped again.
    void view(const FrameView& v);

    /// The pointer moved to window pixel (x, y); outside the window too while it is captured.
    void motion(int x, int y);
    /// Button n (1 left, 2 right, 3 middle) went down, or up, at window pixel (x, y).
    /// `over`: the release came over this window. A release elsewhere reaches it too while SDL
    /// still holds the pointer for a press it never saw end.
    void down(int n, int x, int y) { press(n, true, x, y, true); }
    void up(int n, int x, int y, bool over = true) { press(n, false, x, y, over); }
    /// The wheel turned by whole notches, positive away from the user.
    void wheel(std::int32_t notches);
    /// The window lost or gained the keyboard focus: every button and key up, wheel sum back to
    /// 0. Presses that came before it still count.
    void focuschange();

    /// Buttons released by a focus change that the window system may still think held (bit
    /// n - 1 for button n). While it is not 0, pass the real buttons to reconcile().
    int unsure() const;
    /// The buttons really held now, from outside the window's events (bit n - 1 for button n),
    /// and whether the pointer is over this window. The window system keeps its own idea of the
    /// buttons through a focus change: when such a button is released over another window it
    /// never hears of it, and drops the next press of that button as a repeat. That press is
    /// reported from here, only while the pointer is over this window: a press elsewhere is
    /// another program's. A release is believed from anywhere.
    void reconcile(int held, bool over);

  private:
    void press(int n, bool down, int x, int y, bool over);
    void place(int x, int y);

    FrameView view_;
    bool reported_ = false;                ///< a position was reported
    int windowx_ = 0, windowy_ = 0;        ///< the last position, in window units
    bool seen_[3] = {false, false, false}; ///< as the window system last reported them
    bool lost_[3] = {false, false, false}; ///< its press ended where it could not see it
};
