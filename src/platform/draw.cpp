/*
 * Forwards colour and segment calls to one shared, unowned target pointer and drops them while it
 * is null.
 */
#include "platform/draw.hpp"

#include <algorithm>
#include <utility>

namespace {
DrawTarget* current = nullptr;
int clampcolor(int c) { return std::clamp(c, 0, 255); }
} // namespace

DrawTarget* CurrentDrawTarget() { return current; }

DrawTarget* SetDrawTarget(DrawTarget* target) { return std::exchange(current, target); }

// A colour set while no target is current is not remembered for a later one.
void SetDrawColor(int r, int g, int b) {
    if (current) current->SetDrawColor(clampcolor(r), clampcolor(g), clampcolor(b));
}

void DrawLineSegment(float x1, float y1, float x2, float y2, int lastpixel) {
    if (current) current->DrawLineSegment(x1, y1, x2, y2, lastpixel);
}
