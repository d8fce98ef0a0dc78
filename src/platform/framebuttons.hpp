// Buttons as the frame loop polls them, shared by both backends' input classes. Every press is
// queued and shown to the frame loop in a frame of its own, so that a double click or two taps
// during a stalled frame each count (the loop takes at most one click a frame), and a button is
// shown up for a frame between two presses of it. Several inputs can hold one button (the
// pointer, each of the keys that stand for it): each one's press is a press of its own, even
// while another holds the button, and the button is up when none holds it.
#pragma once

class FrameButtons {
  public:
    /// One input that can hold buttons, as a bit of its own: the pointer, or a key.
    using Source = unsigned;
    static constexpr Source pointer = 1;
    /// Key number k (0 to 30) of the backend's own numbering.
    static constexpr Source key(int k) { return Source{2} << k; }

    /// Presses kept for later frames; more between two frames are dropped.
    static constexpr int queuecap = 4;

    /// Button n (1 left, 2 right, 3 middle) went down or up from `source`. Down from a source
    /// that did not hold it is a new press; from one that did (a key's repeat), nothing new.
    void set(int n, Source source, bool down);
    /// A press of button n that already ended (a tap, a press the window system swallowed).
    void click(int n);
    /// Every source lets go of every button; presses already queued still come.
    void releaseall();
    /// Whether any source holds button n.
    bool held(int n) const;
    /// Whether `source` holds button n.
    bool heldby(int n, Source source) const;

    /// A new frame begins: settles what it shows, the oldest waiting press included. The frame
    /// loop says so once a frame, before it asks about the buttons.
    void beginframe();
    /// 1 while button n is shown held in the current frame, else 0.
    int shown(int n) const;

  private:
    void enqueue(int i);
    bool queued(int i) const;

    Source held_[3] = {0, 0, 0}; ///< the sources holding each button
    bool shown_[3] = {false, false, false};
    int queue_[queuecap] = {};
    int count_ = 0;
};
