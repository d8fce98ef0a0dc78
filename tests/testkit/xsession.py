"""A private X server with the program in it, for window tests and the measuring scripts.

XSession starts its own Xvfb (the server picks a free display number and reports it through
-displayfd), talks to it with python-xlib, drives the pointer and the keyboard through the XTEST
extension (as a real device's events arrive, with no helper process) and takes screenshots with
GetImage. What the program must show is waited for by polling screenshots (a still rope presents
nothing, so only the picture can tell); Frames counts the frames a window presents through the
DAMAGE extension, for what only frames can tell: a span of a moving picture, a frame rate. Every
wait states what it waits for and fails naming it. Every process it starts is killed when the
session closes, and also when the process that started it dies, so a killed test leaves nothing
behind; Xvfb is ended (SIGTERM) so that it removes its socket, and where it is killed outright,
the session removes it.

Run with /usr/bin/python3: it needs Debian's python3-xlib and python3-pil."""

import ctypes
import os
import select
import signal
import socket
import struct
import subprocess
import time

from PIL import Image
from Xlib import X, XK, Xatom, display as xdisplay, error as xerror
from Xlib.ext import damage, xtest
from Xlib.protocol import event as xevent

from testkit.leftovers import note_display, remove_stale_x_files
from testkit.programs import Program, die_with_parent
from testkit.timing import wait_until

SCREEN = (1024, 768)


def _reuse_large_buffers():
    """Lets glibc serve large blocks (a window's screenshot arrives as a 1 MB reply, copied a few
    times on its way) from its heap instead of fresh mappings, whose first touch of every page
    faults: on a virtual machine that made a screenshot cost 15 ms of CPU instead of 2, and the
    tests' polling most of their CPU. Only this process's allocator is tuned: the programs it
    starts get the system's defaults."""
    mallopt = getattr(ctypes.CDLL(None), "mallopt", None)  # glibc's; others keep their own
    if mallopt:
        M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3
        mallopt(M_MMAP_THRESHOLD, 64 << 20)
        mallopt(M_TRIM_THRESHOLD, 256 << 20)  # freed blocks stay for the next screenshot


_reuse_large_buffers()

# The pointer's buttons by name, as X numbers them (the program and the DOM number them
# otherwise: tests name them). A wheel's notch is a click of one of the last four.
BUTTONS = {"left": 1, "middle": 2, "right": 3, "wheel-away": 4, "wheel-toward": 5,
           "wheel-left": 6, "wheel-right": 7}
WHEEL_AWAY, WHEEL_TOWARD = BUTTONS["wheel-away"], BUTTONS["wheel-toward"]

# Modifier names in key combinations ("ctrl+q").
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


def _disconnect(dpy):
    """Closes a connection (if any) whether or not its server is still there."""
    if dpy is not None:
        try:
            dpy.close()
        except Exception:
            pass


def _number(button):
    """X's number for a button named in BUTTONS (a number passes as it is)."""
    return button if isinstance(button, int) else BUTTONS[button]


class Frames:
    """The frames one window presents, counted as its X server sees them.

    With no compositor every presented frame of a double-buffered GL window (a swap, drawn by
    Mesa's software rasteriser into the window, under wine too) changes the whole window in one
    request, and the DAMAGE extension reports each request's change as a run of rectangles (more
    than one where another window covers a part): a run that spans the whole window is one frame.
    The counter has an X connection of its own, so it takes no other client's events.
    """

    _MORE = 0x80  # in a report's level: more rectangles of the same change follow

    def __init__(self, dpy, window_id):
        self._dpy = dpy
        if not dpy.has_extension("DAMAGE"):
            dpy.close()
            raise RuntimeError("the X server has no DAMAGE extension")
        dpy.damage_query_version()  # a client must ask before it uses the extension
        win = dpy.create_resource_object("window", window_id)
        win.damage_create(damage.DamageReportRawRectangles)  # freed with the connection
        dpy.sync()
        self._run = None  # the bounds of the run of rectangles read so far
        # The server reports the whole window once as the counter is made: not a frame.
        self.times = []
        self._read()
        self.times = []  # the server's time (ms) of each frame seen, in order

    def _read(self):
        while self._dpy.pending_events():
            event = self._dpy.next_event()
            # By name: python-xlib loads the extension's module a second time.
            if type(event).__name__ != "DamageNotify":
                continue
            a = event.area
            box = (a.x, a.y, a.x + a.width, a.y + a.height)
            run = self._run
            self._run = box if run is None else (min(run[0], box[0]), min(run[1], box[1]),
                                                 max(run[2], box[2]), max(run[3], box[3]))
            if event.level & self._MORE:
                continue
            whole = (0, 0, event.drawable_geometry.width, event.drawable_geometry.height)
            if self._run == whole:
                self.times.append(event.timestamp)
            self._run = None

    def count(self):
        """How many frames the window has presented since the counter was made, up to now: the
        round trip brings every report the server made before this call, which it may not have
        sent yet (it sends each client's in turn)."""
        self._dpy.sync()
        self._read()
        return len(self.times)

    def wait(self, frames=1, timeout=10, what=None):
        """Waits until the window has presented `frames` more frames after this call (after the
        server has handled whatever this process asked of it before), and returns the count.
        Raises TimeoutError after `timeout` seconds, naming `what` it waited for."""
        target = self.count() + frames
        deadline = time.monotonic() + timeout
        while True:
            self._read()
            if len(self.times) >= target:
                break
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"timed out after {timeout:.1f} s waiting for "
                                   f"{what or f'{frames} frames'}: {len(self.times)} of "
                                   f"{target} seen")
            select.select([self._dpy.fileno()], [], [], left)
        return len(self.times)

    def during(self, seconds):
        """Watches the window for `seconds`: yields the count after each frame it presents in
        that span, and once more as the span ends. A span to watch, not a wait: a still
        picture presents nothing, which is no failure."""
        end = time.monotonic() + seconds
        seen = self.count()
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            select.select([self._dpy.fileno()], [], [], left)
            self._read()
            if len(self.times) > seen:
                seen = len(self.times)
                yield seen
        yield self.count()

    def close(self):
        _disconnect(self._dpy)
        self._dpy = None


class XSession:
    """One Xvfb (1024 x 768 x 24 unless told, no window manager) and the clients a test starts
    in it. A guarded server lets in only clients with its cookie (the session's own, and the
    programs it starts unless their environment names another XAUTHORITY)."""

    def __init__(self, workdir, screen=SCREEN, depth=24, guarded=False):
        self.workdir = workdir
        os.makedirs(workdir, exist_ok=True)
        self._programs = []
        self._counters = []
        self.watched = None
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
                preexec_fn=lambda: die_with_parent(signal.SIGTERM))
            os.close(write_fd)
            write_fd = -1
            self.number = int(self._read_display_number(read_fd, timeout=15))
            self._files = note_display(self.number)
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

    def start(self, program, *args, env=None, name="program", preexec=None, native=False):
        """Starts a program in the session (see testkit.programs); its stderr goes to
        WORKDIR/NAME.stderr. `preexec` runs in the child before the program (a resource
        limit…); `native`: a tool of this machine (a window manager), never behind the
        launcher."""
        p = Program(program, *args, env=self.env() if env is None else env,
                    stderr_path=os.path.join(self.workdir, f"{name}.stderr"), preexec=preexec,
                    native=native)
        self._programs.append(p)
        return p

    def kill_server(self):
        """Kills Xvfb at once, as a crash or a lost connection would; the socket that it leaves
        is removed."""
        self._end_server(signal.SIGKILL)

    def _end_server(self, sig):
        _disconnect(self._dpy)
        self._dpy = None
        if self.xvfb.poll() is None:
            self.xvfb.send_signal(sig)
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if hasattr(self, "_files"):
            remove_stale_x_files(self.number, self._files)

    def close(self):
        for p in self._programs:
            p.kill()
        for counter in self._counters:
            counter.close()
        if hasattr(self, "xvfb"):
            self._end_server(signal.SIGTERM)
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

    def screenshot(self, win, path=None, box=None):
        """What the window shows now, as an RGB image; saved as PNG when `path` is given. `box`
        (x, y, width, height in window pixels) takes that part alone."""
        x, y, width, height = box or (0, 0, *self.size(win))
        raw = win.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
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

    def set_xft_dpi(self, dpi):
        """Sets (or with None removes) Xft.dpi in the root window's RESOURCE_MANAGER, as xrdb
        does for a desktop's scale (192 at 200 %)."""
        atom = self._dpy.intern_atom("RESOURCE_MANAGER")
        if dpi is None:
            self.root.delete_property(atom)
        else:
            self.root.change_property(atom, Xatom.STRING, 8,
                                      f"Xft.antialias:\t1\nXft.dpi:\t{dpi}\n".encode())
        self._dpy.sync()

    # -- frames, through DAMAGE ----------------------------------------------------------------

    def frames(self, win):
        """A new Frames counter of what `win` presents from now on; closed with the session."""
        counter = Frames(self._connect(), win.id)
        self._counters.append(counter)
        return counter

    def watch(self, win):
        """Counts `win`'s frames (see frames()) as the session's watched window. Returns the
        counter; the one watched before is closed."""
        if self.watched is not None:
            self.watched.close()
        self.watched = self.frames(win)
        return self.watched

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

    def buttons_down(self):
        """The pointer's buttons the server holds down now, as X numbers them (1 to 5)."""
        mask = self.root.query_pointer().mask
        return {n for n in range(1, 6) if mask & (X.Button1Mask << (n - 1))}

    def _button_state(self, button, down):
        """Waits until the server has handled the press (or release) it was sent: the button
        shows down (or up) in the pointer's state. Wheel notches leave no state to see."""
        n = _number(button)
        if n > 5:
            return
        wait_until(lambda: (n in self.buttons_down()) == down, 10, interval=0.005,
                   what=f"the server to have the {button} button {'down' if down else 'up'}")

    def _takes_presses(self):
        """Whether a press where the pointer is now would reach a client: a window under it on
        which some client selects presses (the deepest first, as X delivers them), or else a
        client holding the pointer (a grab of ours is refused; when it succeeds it is let go at
        once). Asked before the press: a program may let go of the pointer on its own (SDL does
        as its buttons come up), so the hold a press starts is no lasting sign."""
        chain, win = [self.root], self.root
        while True:
            child = win.query_pointer().child
            if not child or getattr(child, "id", child) == X.NONE:
                break
            chain.append(child)
            win = child
        for win in reversed(chain):
            try:
                attributes = win.get_attributes()
            except xerror.XError:
                continue  # gone meanwhile
            if attributes.all_event_masks & X.ButtonPressMask:
                return True
            if attributes.do_not_propagate_mask & X.ButtonPressMask:
                break
        status = self.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE,
                                        X.NONE, X.CurrentTime)
        if status == X.GrabSuccess:
            self._dpy.ungrab_pointer(X.CurrentTime)
            self._dpy.sync()
            return False
        return True

    def down(self, button):
        """Presses a button (a name in BUTTONS: "left", "right"…) and leaves it down; returns
        once the server has it down."""
        xtest.fake_input(self._dpy, X.ButtonPress, _number(button))
        self._dpy.sync()
        self._button_state(button, True)

    def up(self, button):
        """Releases a button; returns once the server has it up."""
        xtest.fake_input(self._dpy, X.ButtonRelease, _number(button))
        self._dpy.sync()
        self._button_state(button, False)

    def click(self, button, hold=None, shows=None, what=None, timeout=10):
        """Presses and releases a button.

        By default it is first confirmed that a client takes the press where the pointer is
        (see _takes_presses; RuntimeError naming the press if none does), then the release
        follows as soon as the server has the button down: the same answer whether the program
        presents frames or not, so a click on a still rope or one that changes nothing is
        confirmed like any other. `hold` in seconds times the press instead; with hold=0 the
        release follows the press at once, in one request (a touchpad's tap), unconfirmed.

        `shows`, a condition on what the program shows (a screenshot's predicate), is then
        waited for, up to `timeout` seconds, and its value returned; a TimeoutError names
        `what`."""
        if hold is None:
            if _number(button) <= 5 and not self._takes_presses():
                raise RuntimeError(f"the {button} press at {self.pointer()} would reach no "
                                   "window: no client takes presses there")
            self.down(button)
            self.up(button)
        elif hold:
            self.down(button)
            time.sleep(hold)  # the press's length, as a hand holds it
            self.up(button)
        else:
            xtest.fake_input(self._dpy, X.ButtonPress, _number(button))
            xtest.fake_input(self._dpy, X.ButtonRelease, _number(button))
            self._dpy.sync()
        if shows is not None:
            return wait_until(shows, timeout, interval=0.02,
                              what=what or f"what the {button} click must show")
        return None

    def wheel(self, notches):
        """Turns the wheel: positive away from the user, negative toward."""
        button = "wheel-away" if notches > 0 else "wheel-toward"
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

    def key(self, combination, after_ms=0):
        """Types a key combination to the focused window: "ctrl+q" holds Control while Q goes
        down and up. Keys are X keysym names ("q", "Escape"); modifiers as in MODIFIERS. The
        server holds the press back after_ms milliseconds (XTEST's delay): X clients take a
        press that follows a release of the same key within a millisecond or two for the key's
        auto-repeat, so two presses a person makes are never back to back."""
        names = [MODIFIERS.get(name, name) for name in combination.split("+")]
        codes = [self._keycode(name) for name in names]
        for i, code in enumerate(codes):
            xtest.fake_input(self._dpy, X.KeyPress, code, time=after_ms if i == 0 else 0)
        for code in reversed(codes):
            xtest.fake_input(self._dpy, X.KeyRelease, code)
        self._dpy.sync()
