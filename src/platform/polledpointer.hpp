// The polled pointer that the frame loop reads (a position in frame pixels, a wheel sum, three
// buttons), as both backends' input classes keep it, and the keys that drive it without a
// pointer: the arrows steer the position the rope's anchor takes, the others hold buttons.
#pragma once

#include <cstdint>

#include "platform/framebuttons.hpp"

/// The keys that drive the rope, whatever the backend calls them. Keys that do the same are
/// told apart: two of them held together are two presses.
enum class Key { left, right, up, down, space, enter, keypadenter, backspace, deletekey };

/// What a key does to the buttons: the button it stands for (1 hang, 2 take away), or 0.
int keybutton(Key key);

/// The anchor's move for an arrow key, in frame pixels: a step a person can see.
inline constexpr int keystep = 8;

/// Moves (x, y) one step for an arrow key, staying within a width × height frame; the other
/// keys leave it.
void steer(Key key, std::int32_t& x, std::int32_t& y, int width, int height);

/// Where the first key or button press made before any pointer puts the anchor in a width ×
/// height frame: across, the middle; down, a quarter of the height, so that the rope (under
/// half the frame's height) and its branches hang whole below it.
inline constexpr std::int32_t startx(int width) { return width / 2; }
inline constexpr std::int32_t starty(int height) { return height / 4; }

class PolledPointer {
  public:
    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    /// Whole notches, positive away from the user, wrapping.
    std::int32_t wheelsum() const { return wheel_; }

    /// A new frame begins (see FrameButtons::beginframe); the frame loop says so once a frame.
    void beginframe() { buttons_.beginframe(); }
    /// 1 while button n (1 left, 2 right, 3 middle) is held in this frame, else 0, as
    /// FrameButtons shows it: each press in a frame of its own, even one that ended before it.
    int button(int n) const { return buttons_.shown(n); }

    /// A key went down (a repeat too) or up. Arrows move the anchor a step from wherever the
    /// pointer left it, within a width × height frame; the next pointer event takes over again.
    /// Before any pointer was seen (the position is still 0, 0, the rope in the top-left
    /// corner), the first press of any key first puts the anchor at its start (startx, starty):
    /// an arrow then does nothing more, the other keys press their button.
    void key(Key k, bool down, int width, int height);
    /// A press of button n that already ended and came from no pointer (a button on the page),
    /// within a width × height frame: before any pointer, at the start as for a key.
    void click(int n, int width, int height);

  protected:
    /// The pointer is at (x, y), in frame pixels.
    void pointat(std::int32_t x, std::int32_t y);
    /// The wheel turned by whole notches, positive away from the user.
    void turnwheel(std::int32_t notches);
    /// Focus lost or gained: every button and key up, wheel sum back to 0. Presses that came
    /// before it still count.
    void letgo();

    FrameButtons buttons_;

  private:
    /// Puts the anchor at its start if no pointer or key has placed it yet; true if it did.
    bool start(int width, int height);

    std::int32_t x_ = 0, y_ = 0, wheel_ = 0;
    bool placed_ = false; ///< a pointer, or a key or button at the start, placed the position
};
