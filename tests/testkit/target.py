"""What the program under test is built for, read from the program file itself: a Windows
program (the tests run it under wine) or one for another CPU (under qemu-user), so that the tests
that cannot mean anything there skip themselves, with the reason, without being told.
testkit.programs starts it behind the emulator (DANGLEWICK_LAUNCHER).
"""

import sys


def is_windows(program):
    """True for a Windows executable (it starts with the "MZ" of the DOS header)."""
    with open(program, "rb") as f:
        return f.read(2) == b"MZ"


def _elf_machine(path):
    with open(path, "rb") as f:
        header = f.read(20)
    if header[:4] != b"\x7fELF":
        return None
    return int.from_bytes(header[18:20], "big" if header[5] == 2 else "little")


def is_emulated(program):
    """True for a Linux program for another CPU than this one's (it runs under qemu-user)."""
    machine = _elf_machine(program)
    return machine is not None and machine != _elf_machine(sys.executable)


# Why a test does not run on a Windows build, which the tests run under wine on Xvfb.
NO_SIGNALS = ("Windows has no SIGTERM or SIGINT; under wine they reach wine's process, not the "
              "program, which Windows would ask to close through its window")
NO_X_DISPLAY = ("a Windows program opens no X display: its display faults are wine's, not the "
                "program's")
NO_XFT_DPI = ("Windows scales a window by its own display setting (under wine, wine's), not by "
              "the desktop's X resource Xft.dpi")
# Why a test does not run on a program for another CPU, which runs under qemu-user.
TOO_SLOW_EMULATED = ("under a CPU emulator the software rasteriser draws a 1024-pixel frame too "
                     "slowly for the rope to come to rest in time")
