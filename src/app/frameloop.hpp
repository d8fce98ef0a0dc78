// The frame loop's state and one pass of it. Everything here runs against the current
// Platform and DrawTarget, so tests drive it without a window.
#pragma once

#include <memory>

#include "rope/ropenode.hpp"
#include "vector/vect2d.hpp"

/// What the main routine holds for the whole run.
struct Scene {
    std::shared_ptr<vect2d> anchor; ///< the point the rope hangs from, moved to the pointer
    std::unique_ptr<ropenode> root; ///< owns the whole tree
    ropenode* tail;                 ///< last node of the initial chain; every branch hangs here

    /// The 37-node chain hanging straight down from (0, 0), its root hung from a zero anchor.
    static Scene Build();
};

/// Nodes in the initial chain, and in each branch a left press hangs from the tail.
inline constexpr int chainnodes = 37;
inline constexpr int branchnodes = 4;

/// Hangs a new branch from the tail: it starts one tail length straight below the tail's current
/// position, hangs from the tail's pos object and goes to the end of the tail's children.
void addbranch(Scene& scene);
/// Removes (and destroys) the oldest branch at the tail; nothing when there is none.
void removebranch(Scene& scene);

/// One frame: rest until shortly before its turn, sample the pointer, clear, move the anchor, carry
/// out a click command, draw the rope, step it, present (or only keep the frame's turn when it
/// would show the picture on screen again). Returns false when a close request came, after the
/// frame was shown.
bool RunFrame(Scene& scene);
