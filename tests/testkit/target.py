"""How to start the program under test, which may be built for another machine.

DANGLEWICK_LAUNCHER, when set, is a shell-quoted command put in front of the program: an emulator
for a cross-built program (`/usr/bin/qemu-aarch64-static`, `scripts/wine-run`). The cross
builds' ctest entries set it from the toolchain's emulator.

Whether the program is a Windows one is read from the program file itself, so that the tests
that cannot mean anything under wine skip themselves without being told.
"""

import os
import shlex


def command(program, *args):
    """The argv that starts `program` with `args`, behind the launcher if there is one."""
    return [*shlex.split(os.environ.get("DANGLEWICK_LAUNCHER", "")), program, *args]


def is_windows(program):
    """True for a Windows executable (it starts with the "MZ" of the DOS header)."""
    with open(program, "rb") as f:
        return f.read(2) == b"MZ"


# Why a test does not run on a Windows build, which the tests run under wine on Xvfb.
NO_SIGNALS = ("Windows has no SIGTERM or SIGINT; under wine they reach wine's process, not the "
              "program, which Windows would ask to close through its window")
NO_X_DISPLAY = ("a Windows program opens no X display: its display faults are wine's, not the "
                "program's")
