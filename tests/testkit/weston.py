"""A Wayland compositor for window tests: Debian's weston, nested in an XSession's Xvfb with its
x11 backend, so that XTEST's pointer reaches it and GetImage sees what it composes.

Weston(session, scale=2) starts it on a private socket and runtime folder; env() is the
environment of a client that runs on it natively, xwayland_env() that of one that runs through
its XWayland (started with xwayland=True).
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

from testkit.leftovers import note_display, remove_stale_x_files
from testkit.timing import wait_until


class Weston:
    """One weston in `session`, an output of `size` logical pixels at `scale`."""

    def __init__(self, session, scale=1, size=(720, 640), xwayland=False):
        self.session = session
        self.scale = scale
        # Short: a socket's path has at most 107 bytes, too few below a test's folder.
        self.runtime = tempfile.mkdtemp(prefix="weston-")
        self.socket = "wayland-test"
        args = ["--backend=x11-backend.so", f"--width={size[0]}", f"--height={size[1]}",
                f"--scale={scale}", f"--socket={self.socket}", "--idle-time=0"]
        if xwayland:
            args.append("--xwayland")
        self.log = os.path.join(session.workdir, "weston.stderr")
        self.program = session.start("weston", *args, env=session.env(XDG_RUNTIME_DIR=self.runtime),
                                     name="weston")
        caption = "Weston Compositor - screen0"
        self.win = session.find_window(caption, timeout=30, program=self.program)
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), 30,
                   what="weston's socket")
        # Ready for clients once its output shows a picture (black until then): red at first,
        # and the shell's desktop fades in over it while clients start, since weston itself
        # serves their windows.
        wait_until(lambda: self.screenshot().getpixel((self.win.get_geometry().width // 2,
                                                       self.win.get_geometry().height - 1))
                   != (0, 0, 0), 30, what="weston's desktop")
        self.xdisplay = None
        self._files = None
        if xwayland:
            self.xdisplay = wait_until(self._xwayland_display, 30, what="weston's XWayland")
            self._files = note_display(self.xdisplay.lstrip(":"))

    def _xwayland_display(self):
        if not self.program.running():
            raise RuntimeError(f"weston ended: {self.program.stderr()!r}")
        with open(self.log, encoding="utf-8", errors="replace") as f:
            found = re.search(r"xserver listening on display (:\d+)", f.read())
        return found.group(1) if found else None

    def close(self):
        """Ends weston as a session's end does (SIGTERM), so that it removes its XWayland's lock
        file and sockets (they are removed here where it had to be killed), and removes the
        runtime folder."""
        proc = self.program.proc
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(30)
            except subprocess.TimeoutExpired:
                pass
        self.program.kill()
        if self.xdisplay:
            remove_stale_x_files(self.xdisplay.lstrip(":"), self._files)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def env(self, **extra):
        """A native Wayland client's environment: SDL told to use Wayland, no X display."""
        env = self.session.env(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket,
                               SDL_VIDEODRIVER="wayland", **extra)
        env.pop("DISPLAY", None)
        return env

    def xwayland_env(self, **extra):
        """An X client's environment on weston's XWayland."""
        env = self.session.env(XDG_RUNTIME_DIR=self.runtime, **extra)
        env["DISPLAY"] = self.xdisplay
        env.pop("XAUTHORITY", None)
        return env

    def screenshot(self, path=None):
        """What weston shows, in its output's pixels."""
        return self.session.screenshot(self.win, path)

    def origin(self):
        """The output's top-left corner on the Xvfb screen."""
        return self.session.origin(self.win)

    def faded_in(self):
        """Waits until the shell's desktop has faded in, as it does for about a second once
        weston starts: weston 14 drops the clicks that come during the fade (it takes pointer
        motion all the same, so a title bar's button lights up and then ignores the click). The
        fade is over once the output's bottom-right corner, the desktop's background, stays the
        same for half a second of pictures."""
        geometry = self.win.get_geometry()
        corner = (geometry.width - 2, geometry.height - 2)
        last = [None, 0.0]

        def still():
            pixel, now = self.screenshot().getpixel(corner), time.monotonic()
            if pixel != last[0]:
                last[:] = pixel, now
            return now - last[1] >= 0.5
        wait_until(still, 30, what="weston's desktop faded in")
