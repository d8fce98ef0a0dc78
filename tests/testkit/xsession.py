"""A private X server with the program in it, for window tests and the measuring scripts.

XSession starts its own Xvfb (the server picks a free display number and reports it through
-displayfd), talks to it with python-xlib, drives the pointer and the keyboard through the XTEST
extension (as a real device's events arrive, with no helper process) and takes screenshots with
GetImage. Every
process it starts is killed when the session closes, and also when the process that started it
dies, so a killed test leaves nothing behind.

Run with /usr/bin/python3: it needs Debian's python3-xlib and python3-pil.
"""

import os
import select
import socket
import struct
import subprocess
import time

from PIL import Image
from Xlib import X, XK, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

from testkit.programs import Program, die_with_parent
from testkit.timing import wait_until

SCREEN = (1024, 768)

# Wheel notches are clicks of these buttons.
WHEEL_AWAY, WHEEL_TOWARD = 4, 5

# Modifier names in key combinations ("ctrl+q"), as xdotool spells them.
MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}

_FAMILY_LOCAL = 256


def write_cookie(path):
    """An X authority file with one new cookie for this host and any display number (the number
    left empty, which libXau and python-xlib both read as any)."""
    def field(data):
        return struct.pack(">H", len(data)) + data
    entry = (struct.pack(">H", _FAMILY_LOCAL) + field(socket.gethostname().encode()) + field(b"")
             + field(b"MIT-MAGIC-COOKIE-1") + field(os.urandom(16)))
    with open(path, "wb") as f:
        f.write(entry)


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


class XSession:
    """One Xvfb (1024 x 768 x 24 unless told, no window manager) and the clients a test starts
    in it. A guarded server lets in only clients with its cookie (the session's own, and the
    programs it starts unless their environment names another XAUTHORITY)."""

    def __init__(self, workdir, screen=SCREEN, depth=24, guarded=False):
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self._programs = []
        self._dpy = None
        self.xauthority = None
        access = []
        if guarded:
            self.xauthority = os.path.join(workdir, "xauthority")
            write_cookie(self.xauthority)
            access = ["-auth", self.xauthority]
        read_fd, write_fd = os.pipe()
        try:
            self._xvfb_log = open(os.path.join(workdir, "xvfb.log"), "wb")
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{screen[0]}x{screen[1]}x{depth}", "-nolisten", "tcp", *access],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=self._xvfb_log,
                stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=die_with_parent)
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
        self._dpy = self._connect()
        self.root = self._dpy.screen().root
        if not self._dpy.has_extension("XTEST"):
            self.close()
            raise RuntimeError("Xvfb offers no XTEST extension")

    def _connect(self):
        if not self.xauthority:
            return xdisplay.Display(self.name)
        # python-xlib finds the cookie through the environment only.
        saved = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = self.xauthority
        try:
            return xdisplay.Display(self.name)
        finally:
            if saved is None:
                del os.environ["XAUTHORITY"]
            else:
                os.environ["XAUTHORITY"] = saved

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
        """This process's environment, with the session as the only display."""
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        env.update(extra)
        return env

    # -- processes ---------------------------------------------------------------------------

    def start(self, program, *args, env=None, name="program", preexec=None):
        """Starts a program in the session (see testkit.programs); its stderr goes to
        WORKDIR/NAME.stderr. `preexec` runs in the child before the program (a resource
        limit…)."""
        p = Program(program, *args, env=self.env() if env is None else env,
                    stderr_path=os.path.join(self.workdir, f"{name}.stderr"), preexec=preexec)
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

    def make_window(self, x=0, y=0, width=100, height=100, event_mask=0):
        """A plain mapped window of our own (to take the focus away, for instance)."""
        win = self.root.create_window(x, y, width, height, 0, X.CopyFromParent,
                                      X.InputOutput, X.CopyFromParent,
                                      background_pixel=self._dpy.screen().white_pixel,
                                      event_mask=(X.StructureNotifyMask | X.FocusChangeMask
                                                  | event_mask))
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

    # -- pointer, through XTEST ----------------------------------------------------------------

    def jump(self, x, y):
        """Sends the pointer to screen pixel (x, y) without waiting: the request is on its way
        to the server, as a device's motion would be."""
        xtest.fake_input(self._dpy, X.MotionNotify, x=x, y=y)
        self._dpy.flush()

    def move(self, x, y):
        """Moves the pointer to screen pixel (x, y) and waits until the server has it there."""
        self.jump(x, y)
        wait_until(lambda: self.pointer() == (x, y), 5, interval=0.005, what="the pointer to move")

    def pointer(self):
        p = self.root.query_pointer()
        return p.root_x, p.root_y

    def down(self, button):
        """Presses a button (1 left, 2 middle, 3 right, 4 to 7 the wheels) and leaves it down."""
        xtest.fake_input(self._dpy, X.ButtonPress, button)
        self._dpy.sync()

    def up(self, button):
        xtest.fake_input(self._dpy, X.ButtonRelease, button)
        self._dpy.sync()

    def click(self, button, hold=0.15):
        """Presses and releases a button. Held `hold` seconds, long enough by default for the
        program's frames to see it; with hold=0 the release follows the press at once (a
        touchpad's tap, or `xdotool click`)."""
        if hold:
            self.down(button)
            time.sleep(hold)
            self.up(button)
        else:
            xtest.fake_input(self._dpy, X.ButtonPress, button)
            xtest.fake_input(self._dpy, X.ButtonRelease, button)
            self._dpy.sync()

    def wheel(self, notches):
        """Turns the wheel: positive away from the user, negative toward."""
        button = WHEEL_AWAY if notches > 0 else WHEEL_TOWARD
        for _ in range(abs(notches)):
            self.click(button, hold=0)

    # -- keyboard, through XTEST ---------------------------------------------------------------

    def _keycode(self, name):
        code = self._dpy.keysym_to_keycode(XK.string_to_keysym(name))
        if not code:
            raise ValueError(f"no key for {name!r} on this server")
        return code

    def key_down(self, name):
        """Presses one key (an X keysym name) and leaves it down: the server repeats it."""
        xtest.fake_input(self._dpy, X.KeyPress, self._keycode(name))
        self._dpy.sync()

    def key_up(self, name):
        xtest.fake_input(self._dpy, X.KeyRelease, self._keycode(name))
        self._dpy.sync()

    def key(self, combination):
        """Types a key combination to the focused window: "ctrl+q" holds Control while Q goes
        down and up. Keys are X keysym names ("q", "Escape"); modifiers as in MODIFIERS."""
        names = [MODIFIERS.get(name, name) for name in combination.split("+")]
        codes = [self._keycode(name) for name in names]
        for code in codes:
            xtest.fake_input(self._dpy, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self._dpy, X.KeyRelease, code)
        self._dpy.sync()
