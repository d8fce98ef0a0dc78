// The fixture of the tests that run the program's own code against the scripted platform.
#pragma once

#include <gtest/gtest.h>

#include "app/frameloop.hpp"
#include "app/mousestate.hpp"
#include "platform/random.hpp"
#include "support.hpp"

/// A fresh process: pointer tracker zeroed, generator at its start, a scripted platform and a
/// recording canvas installed.
class ScriptedProcess : public ::testing::Test {
  protected:
    ScriptedProcess() : use_platform_(platform), use_canvas_(canvas) {
        resetmousestate();
        SetRandomState(randominitialstate);
    }
    /// One update with the pointer at (x, y), the given buttons held, at clock `now`.
    void update(int x, int y, int b1 = 0, int b2 = 0, int b3 = 0, int now = 0) {
        platform.x = x, platform.y = y, platform.clock = now;
        platform.buttons[0] = b1, platform.buttons[1] = b2, platform.buttons[2] = b3;
        updatemousestate();
    }
    /// One frame of the program with the left/right buttons as given.
    bool frame(Scene& scene, int left, int right) {
        platform.buttons[0] = left, platform.buttons[1] = right;
        canvas.segments.clear();
        return RunFrame(scene);
    }

    ScriptedPlatform platform;
    RecordingCanvas canvas;

  private:
    ScopedPlatform use_platform_;
    ScopedDrawTarget use_canvas_;
};
