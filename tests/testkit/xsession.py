"""A private X server with the program in it, for end-to-end tests and scripts.

XSession starts its own Xvfb (the server picks a free display number and reports it through
-displayfd), talks to it with python-xlib, drives the pointer with xdotool and takes
screenshots with GetImage. Every process it starts is killed when the session closes, and also
when the process that started it dies (PR_SET_PDEATHSIG), so a killed test leaves nothing behind.

Run with /usr/bin/python3: it needs Debian's python3-xlib and python3-pil.
"""

import ctypes
import os
import select
import signal
import subprocess
import time

from PIL import Image
from Xlib import X, display as xdisplay, error as xerror
from Xlib.protocol import event as xevent

SCREEN = (1024, 768)
ORANGE = (255, 192, 64)
BLACK = (0, 0, 0)

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child between fork and exec.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned; raises on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def unused_display_number(start=600):
    """A display number that no X server on this machine serves (no lock file, no socket)."""
    with open("/proc/net/unix", encoding="ascii", errors="replace") as f:
        sockets = f.read()
    for n in range(start, start + 1000):
        path = f"/tmp/.X11-unix/X{n}"
        if (not os.path.exists(path) and not os.path.exists(f"/tmp/.X{n}-lock")
                and path not in sockets):
            return n
    raise RuntimeError("no unused display number")


class Program:
    """The program under test, with its stderr captured in a file."""

    def __init__(self, argv, env, stderr_path, preexec=None):
        self.stderr_path = stderr_path
        self._stderr = open(stderr_path, "wb")
        self.started = time.monotonic()

        def prepare():
            _die_with_parent()
            if preexec:
                preexec()
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self._stderr,
                                     start_new_session=True, preexec_fn=prepare)
        self.pid = self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        """Exit status (negative: killed by that signal), or raises TimeoutExpired."""
        return self.proc.wait(timeout)

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self._stderr.close()


class XSession:
    """One Xvfb (1024 x 768 x 24 unless told, no window manager) and the clients a test starts
    in it."""

    def __init__(self, workdir, screen=SCREEN, depth=24):
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self._programs = []
        self._dpy = None
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb_log = open(os.path.join(workdir, "xvfb.log"), "wb")
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{screen[0]}x{screen[1]}x{depth}", "-nolisten", "tcp"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=self._xvfb_log,
                stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=_die_with_parent)
            os.close(write_fd)
            write_fd = -1
            self.number = int(self._read_display_number(read_fd, timeout=15))
        except BaseException:
            if write_fd >= 0:
                os.close(write_fd)
            self.close()
            raise
        finally:
            os.close(read_fd)
        self.name = f":{self.number}"
        self._dpy = xdisplay.Display(self.name)
        self.root = self._dpy.screen().root

    def _read_display_number(self, fd, timeout):
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not start; see " + self._xvfb_log.name)
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise RuntimeError("Xvfb did not report its display; see "
                                       + self._xvfb_log.name)
                data += chunk
        return data.strip()

    @property
    def dpy(self):
        return self._dpy

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        env.update(extra)
        return env

    # -- processes ---------------------------------------------------------------------------

    def start(self, program, env=None, name="program", preexec=None):
        """Starts `program`; `preexec` runs in the child before it (a resource limit…)."""
        env = self.env() if env is None else env
        p = Program([program], env, os.path.join(self.workdir, f"{name}.stderr"), preexec)
        self._programs.append(p)
        return p

    def kill_server(self):
        """Kills Xvfb at once, as a crash or a lost connection would."""
        if self._dpy is not None:
            try:
                self._dpy.close()
            except Exception:
                pass
            self._dpy = None
        if self.xvfb.poll() is None:
            self.xvfb.kill()
            self.xvfb.wait()

    def close(self):
        for p in self._programs:
            p.kill()
        if hasattr(self, "xvfb"):
            self.kill_server()
        if hasattr(self, "_xvfb_log"):
            self._xvfb_log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- windows -----------------------------------------------------------------------------

    def _caption(self, win):
        try:
            name = win.get_full_text_property(self._dpy.intern_atom("_NET_WM_NAME"))
            if not name:
                name = win.get_wm_name()
            return name
        except xerror.XError:
            return None

    def _viewable(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def find_window(self, caption, timeout=10, program=None):
        """The mapped top-level window with this caption (no window manager: a child of root)."""
        def look():
            if program is not None and not program.running():
                raise RuntimeError(f"the program ended (status {program.proc.returncode}) "
                                   f"before showing a window: {program.stderr()!r}")
            for win in self.root.query_tree().children:
                if self._caption(win) == caption and self._viewable(win):
                    return win
            return None
        return wait_until(look, timeout, what=f"a window captioned {caption!r}")

    def captions(self):
        return [c for c in (self._caption(w) for w in self.root.query_tree().children) if c]

    def origin(self, win):
        """The client area's top-left corner in screen pixels."""
        t = win.translate_coords(self.root, 0, 0)
        return -t.x, -t.y

    def size(self, win):
        g = win.get_geometry()
        return g.width, g.height

    def make_window(self, x=0, y=0, width=100, height=100):
        """A plain mapped window of our own (to take the focus away, for instance)."""
        win = self.root.create_window(x, y, width, height, 0, X.CopyFromParent,
                                      X.InputOutput, X.CopyFromParent,
                                      background_pixel=self._dpy.screen().white_pixel,
                                      event_mask=X.StructureNotifyMask | X.FocusChangeMask)
        win.set_wm_name("helper")
        win.map()
        self._dpy.sync()
        wait_until(lambda: self._viewable(win), 5, what="the helper window to map")
        return win

    def focus(self, win):
        win.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        self._dpy.sync()

    def focused(self):
        return self._dpy.get_input_focus().focus

    def screenshot(self, win, path=None):
        """What the window shows now, as an RGB image; saved as PNG when `path` is given."""
        width, height = self.size(win)
        raw = win.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        # 24-bit depth on a little-endian server: 32 bits per pixel, blue first.
        image = Image.frombytes("RGB", (width, height), raw.data, "raw", "BGRX")
        if path:
            image.save(path)
        return image

    def delete_window(self, win):
        """Asks the window's owner to close it, as a window manager's close button does."""
        protocols = self._dpy.intern_atom("WM_PROTOCOLS")
        delete = self._dpy.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=win, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(message, event_mask=X.NoEventMask)
        self._dpy.flush()

    def supports_delete(self, win):
        atoms = win.get_wm_protocols() or []
        return self._dpy.intern_atom("WM_DELETE_WINDOW") in atoms

    # -- pointer, through xdotool --------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env(), check=True,
                       stdin=subprocess.DEVNULL, timeout=10)

    def move(self, x, y):
        """Moves the pointer to screen pixel (x, y) and waits until the server has it there.

        (Not xdotool's --sync: it waits for a movement, forever when the pointer is there already.)
        """
        self.xdotool("mousemove", x, y)
        wait_until(lambda: self.pointer() == (x, y), 5, interval=0.005, what="the pointer to move")

    def pointer(self):
        p = self.root.query_pointer()
        return p.root_x, p.root_y

    def down(self, button):
        self.xdotool("mousedown", button)

    def up(self, button):
        self.xdotool("mouseup", button)

    def click(self, button, hold=0.15):
        """Presses and releases a button; held long enough for the program's frames to see it."""
        self.down(button)
        time.sleep(hold)
        self.up(button)

    def wheel(self, notches):
        """Turns the wheel: positive away from the user (button 4), negative toward (button 5)."""
        button = 4 if notches > 0 else 5
        for _ in range(abs(notches)):
            self.xdotool("click", button)


# -- what the pixels show ------------------------------------------------------------------------

def colours(image):
    """The set of distinct colours in an image."""
    return {c for _, c in image.getcolors(image.width * image.height)}


def orange_points(image):
    """(x, y) of every pixel in the rope's colour."""
    width = image.width
    return [(i % width, i // width) for i, c in enumerate(image.getdata()) if c == ORANGE]


class Rope:
    """Summary of the orange pixels of one screenshot."""

    def __init__(self, image):
        self.points = orange_points(image)
        self.count = len(self.points)
        if self.points:
            xs = [p[0] for p in self.points]
            ys = [p[1] for p in self.points]
            self.left, self.right = min(xs), max(xs)
            self.top, self.bottom = min(ys), max(ys)
        else:
            self.left = self.right = self.top = self.bottom = None

    def __repr__(self):
        return (f"Rope(count={self.count}, x={self.left}..{self.right}, "
                f"y={self.top}..{self.bottom})")
