// mousestate: program-wide pointer state, refreshed once a frame by updatemousestate(). Every
// edge and delta refers to the previous update. Buttons: 1 left, 2 right, 3 middle. Sums and
// differences wrap modulo 2³²; comparisons are signed.
#pragma once

inline int mousex = 0, mousey = 0;                         ///< pointer position read in this update
inline int mousedown1 = 0, mousedown2 = 0, mousedown3 = 0; ///< 1 while held
inline int mousereleased1 = 0, mousereleased2 = 0, mousereleased3 = 0; ///< held before, not now
inline int mousepressed1 = 0, mousepressed2 = 0, mousepressed3 = 0;    ///< not held before, now
inline int mouseidle = 0;                  ///< updates since the latest one that saw a release
inline int mouserestx = 0, mouseresty = 0; ///< position at the latest update with no button held
inline int mousedx = 0, mousedy = 0;       ///< this position minus the previous one
inline int mousewheeldelta = 0;            ///< previous wheel position minus this one
inline int mousewheel = 0;                 ///< wheel position read in this update
inline int mousedouble1 = 0, mousedouble2 = 0, mousedouble3 = 0; ///< press within doubleclicktime
inline constexpr int doubleclicktime = 320; ///< double-press window, milliseconds
/// Clock reading at each button's latest press that was not itself a double press.
inline int mouselastpress1 = 0, mouselastpress2 = 0, mouselastpress3 = 0;

/// Reads the clock, the pointer position, buttons 1–3 and the wheel once each, through the
/// current platform, and updates every value above.
void updatemousestate();

/// 1 if x ≤ mousex < x + width and y ≤ mousey < y + height (wrapping sums, signed
/// comparisons, tested in that order), else 0. Uses the latest update; queries nothing.
int mouseinrect(int x, int y, int width, int height);

/// Puts every value back to its state before the first update (for tests and fresh runs).
void resetmousestate();
