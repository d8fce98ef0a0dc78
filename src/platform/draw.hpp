// The drawing seam: SetDrawColor and DrawLineSegment go to whatever DrawTarget is current.
// The window program installs its frame batch; tests install a target that records the calls.
#pragma once

#include "platform/scoped.hpp"

/// Something that line segments can be drawn into.
class DrawTarget {
  public:
    virtual ~DrawTarget() = default;
    /// Colour of later segments; each component already clamped to 0…255.
    virtual void SetDrawColor(int r, int g, int b) = 0;
    /// A one-pixel line from (x1, y1) to (x2, y2) in window pixels, plus its end pixel when
    /// lastpixel is non-zero.
    virtual void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel) = 0;
};

/// The current target, or nullptr when drawing goes nowhere.
DrawTarget* CurrentDrawTarget();
/// Makes `target` current (nullptr: drawing goes nowhere) and returns the previous one.
DrawTarget* SetDrawTarget(DrawTarget* target);

/// Sets the colour of later drawing on the current target, each component clamped to 0…255.
void SetDrawColor(int r, int g, int b);
/// Draws a segment on the current target (see DrawTarget::DrawLineSegment).
void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel);

/// Installs a target for one scope and puts the previous one back at its end.
using ScopedDrawTarget = ScopedCurrent<DrawTarget, SetDrawTarget>;
