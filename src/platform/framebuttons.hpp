// Buttons and keys as the frame loop polls them, shared by both backends' input classes. Every
// press is queued and shown to the frame loop in a frame of its own, so that a double click or
// two taps during a stalled frame each count (the loop takes at most one click a frame), and a
// button is shown up for a frame between two presses of it. Two sources can hold a button (the
// pointer, the keys); it is up when neither does.
#pragma once

#include <cstdint>

/// Keys that drive the rope without a pointer, whatever the backend calls them.
enum class Key { left, right, up, down, hang, takeaway };

class FrameButtons {
  public:
    enum Source : unsigned { pointer = 1, keys = 2 };
    /// Presses kept for later frames; more between two frames are dropped.
    static constexpr int queuecap = 4;

    /// Button n (1 left, 2 right, 3 middle) went down or up from `source`. Only a button that
    /// no source held is a new press.
    void set(int n, Source source, bool down);
    /// A press of button n that already ended (a tap, a press the window system swallowed).
    void click(int n);
    /// Every source lets go of every button; presses already queued still come.
    void releaseall();
    bool held(int n) const;

    /// 1 while button n is shown held in this frame, else 0. A frame's answers are worked out at
    /// its first query; asking again about a button already asked begins the next frame.
    int answer(int n);

  private:
    void enqueue(int i);
    bool queued(int i) const;
    void nextframe();

    unsigned held_[3] = {0, 0, 0}; ///< sources holding each button
    bool shown_[3] = {false, false, false};
    unsigned asked_ = 0; ///< buttons asked about in this frame
    int queue_[queuecap] = {};
    int count_ = 0;
};

/// The anchor's move for an arrow key, in frame pixels: a step a person can see.
inline constexpr int keystep = 8;

/// Moves (x, y) one step for an arrow key, staying within a width × height frame, and returns
/// true; returns false for the other keys.
bool steer(Key key, std::int32_t& x, std::int32_t& y, int width, int height);

/// What a key does to the buttons: the button it stands for (1 hang, 2 take away), or 0.
int keybutton(Key key);
