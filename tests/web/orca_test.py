#!/usr/bin/python3
"""The page with a real screen reader: Orca in Chromium and in Firefox, with real X key presses.

Each class starts a private X session (Xvfb), its own D-Bus session bus (the accessibility bus
and its registry come up on it when Orca asks for them), Orca with its debug log, and one
browser showing the published folder over http. What Orca says is read from its log's
"SPEECH OUTPUT" lines; Orca has no speech synthesiser here and says it all the same. The
rope's top is read from the screen, in the frame's pixels whatever the canvas's size there.

    orca_test.py --site build/site --shots DIR [TestClass ...]

One Orca at a time for a user on the whole machine: Orca will not start while another of the
same user runs, on any display. ctest keeps these tests apart with a resource lock; where
another Orca of the user runs (another run's, a desktop's), they fail at once and name it.
"""
import ctypes
import functools
import http.server
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import psutil

from testkit import browsers, suite
from testkit.pixels import BLACK, ORANGE, Rope, orange_points
from testkit.programs import die_with_parent
from testkit.timing import wait_until
from testkit.xsession import XSession

SITE = None
SHOTS = None
# Orca is slow to answer on a loaded machine: bounds for what must come, never a pace.
SPEECH_TIMEOUT = 60
# The frame, in the pointer's units, and where four Right arrows hang the rope when no pointer
# came first: the first at the start (the middle, a quarter down), three steps of 8 frame pixels
# right from there.
FRAME = 512
ARROWED = (FRAME // 2 + 3 * 8, FRAME // 4)
# A fast typist's keys, this many milliseconds apart.
FAST_MS = 30
# The page's buttons' face (#2a2a32), to find them on the screen.
BUTTON = (42, 42, 50)
COUNT = re.compile(r"^(?:No branches|\d+ branch(?:es)?)$")
HELP = "arrow keys move it, Space or Enter adds a branch, Backspace or Delete removes one"

# Read by Orca from its preferences folder once it has opened its debug log: a line a write, so
# that the test reads each utterance as it is made, and no event dumps.
CUSTOMIZATIONS = """
import orca.debug
orca.debug.debugFile.reconfigure(line_buffering=True)
orca.debug.debugLevel = orca.debug.LEVEL_INFO
"""

FIREFOX_PREFS = """
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
"""

_PR_SET_CHILD_SUBREAPER = 36


class Speech:
    """What Orca has said, from its debug log."""

    LINE = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{.*\})?$", re.M)

    def __init__(self, path, orca, output):
        self.path = path
        self.orca = orca
        self.output = output

    # Closes the log of each event Orca has handled; what Orca does for an event (taking its key
    # grabs off for focus mode, say) comes after what it says for it.
    HANDLED = "TOTAL PROCESSING TIME"

    def _read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def all(self):
        return [m.group(1).rstrip() for m in self.LINE.finditer(self._read())]

    def wait(self, since, wanted, what, handled=False):
        """The utterances after the first `since` until one of them contains `wanted`, a string
        or a compiled pattern (searched for); with `handled`, until Orca has also finished the
        event it said that for."""
        found = wanted.search if isinstance(wanted, re.Pattern) else lambda s: wanted in s
        def heard():
            text = self._read()
            lines = list(self.LINE.finditer(text))[since:]
            hit = next((m for m in lines if found(m.group(1))), None)
            if hit is None or handled and self.HANDLED not in text[hit.end():]:
                return None
            return [m.group(1).rstrip() for m in lines]
        return self.wait_for(heard, what, since)

    def wait_for(self, heard, what, since=0):
        """Until heard() returns something, which it returns; on a timeout says what Orca said
        after the first `since` utterances; fails at once if Orca has ended."""
        def heard_while_running():
            said = heard()
            if not said and self.orca.poll() is not None:
                self.ended(what)
            return said
        try:
            return wait_until(heard_while_running, SPEECH_TIMEOUT, interval=0.1, what=what)
        except TimeoutError as e:
            raise AssertionError("%s; Orca said %r" % (e, self.all()[since:])) from None

    def ended(self, what):
        """Fails for Orca's end while waiting for `what`, with what it wrote and, since a starting
        Orca quits while another of its user runs, any other Orca of this user."""
        with open(self.output, encoding="utf-8", errors="replace") as f:
            wrote = f.read().strip()
        others = [" ".join(p.info["cmdline"] or [p.info["name"]]) + " (%d)" % p.pid
                  for p in psutil.process_iter(["name", "uids", "cmdline"])
                  if p.info["name"] == "orca" and p.info["uids"].real == os.getuid()]
        raise AssertionError("Orca ended (status %d) while waiting for %s; it wrote %r; other "
                             "Orcas of this user: %s" % (self.orca.returncode, what, wrote,
                                                         others or "none"))


class ChromiumOrcaTest(unittest.TestCase):
    """Chromium with Orca; the subclass runs the same in Firefox."""

    engine = "chromium"

    @classmethod
    def setUpClass(cls):
        # Daemons started on the session bus leave their parents: they become this process's
        # children, and go with everything else when the class ends.
        ctypes.CDLL(None).prctl(_PR_SET_CHILD_SUBREAPER, 1)
        cls.addClassCleanup(cls.end_everything)
        cls.work = tempfile.mkdtemp(prefix="danglewick-orca-")
        os.chmod(cls.work, 0o700)
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        cls.xsession = XSession(os.path.join(SHOTS, "orca-" + cls.engine), screen=(1280, 1024))
        cls.addClassCleanup(cls.xsession.close)
        # The pointer on the page's margin below the canvas, in the browser's window (1200 x 950
        # from the top-left corner): with no window manager, the keyboard's focus follows it
        # there, and the canvas never sees it, so the rope goes where the keys take it.
        cls.xsession.move(40, 900)
        env = cls.xsession.env(HOME=cls.work, XDG_RUNTIME_DIR=cls.work,
                               XDG_CONFIG_HOME=os.path.join(cls.work, "config"),
                               XDG_CACHE_HOME=os.path.join(cls.work, "cache"),
                               GNOME_ACCESSIBILITY="1", NO_AT_BRIDGE="0", GTK_USE_PORTAL="0")
        read, write = os.pipe()
        cls.dbus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write],
            pass_fds=(write,), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        os.close(write)
        with os.fdopen(read) as f:
            env["DBUS_SESSION_BUS_ADDRESS"] = f.readline().strip()
        cls.env = env

        prefs = os.path.join(cls.work, "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "orca-customizations.py"), "w", encoding="utf-8") as f:
            f.write(CUSTOMIZATIONS)
        log = os.path.join(cls.xsession.workdir, "orca.log")
        if os.path.exists(log):
            os.remove(log)  # an earlier run's
        output = os.path.join(cls.xsession.workdir, "orca.out")
        with open(output, "wb") as out:
            cls.orca = subprocess.Popen(
                ["orca", "--user-prefs", prefs, "--debug-file", log, "--disable", "braille",
                 "--disable", "braille-monitor"], env=env, stdin=subprocess.DEVNULL,
                stdout=out, stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        cls.speech = Speech(log, cls.orca, output)
        cls.speech.wait(0, "Screen reader on", "Orca to start")

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_request(self, *args):
                pass
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                 functools.partial(Quiet, directory=SITE))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        cls.addClassCleanup(server.server_close)
        cls.addClassCleanup(server.shutdown)
        cls.url = "http://127.0.0.1:%d/index.html" % server.server_port

    @classmethod
    def end_everything(cls):
        children = psutil.Process().children(recursive=True)
        for p in children:
            try:
                p.kill()
            except psutil.NoSuchProcess:
                pass
        psutil.wait_procs(children, timeout=10)
        for p in (cls.orca, cls.dbus):
            p.wait()

    def start_browser(self):
        """Starts the browser on the page; returns its top-level X window."""
        profile = os.path.join(self.work, "chromium")
        # --test-type: no bar warning of --no-sandbox above the page, whose shadow would fall
        # on the canvas's top rows, where the rope hangs first.
        self.browser = subprocess.Popen(
            [browsers.CHROMIUM, "--no-sandbox", "--test-type", "--user-data-dir=" + profile,
             "--no-first-run",
             "--no-default-browser-check", "--password-store=basic",
             "--force-renderer-accessibility", "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", "--window-position=0,0", "--window-size=1200,950",
             self.url], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        return self.xsession.find_window("Danglewick - Chromium", timeout=60)

    def key(self, name):
        """Presses and releases an X key; returns how many utterances came before it."""
        since = len(self.speech.all())
        self.xsession.key(name, after_ms=5)
        return since

    def canvas(self, shot):
        """(left, top, size) of the canvas on the screenshot `shot`, or None: the first row with a
        long run of pure black (the page around it is dark grey, and the focus ring is set off
        from it by a gap of that grey), as wide as the black and orange there, and as high."""
        width, height = shot.size
        data = shot.tobytes()
        run = bytes(3 * 200)
        for y in range(height):
            at = data.find(run, 3 * width * y, 3 * width * (y + 1))
            while at >= 0 and at % 3:
                at = data.find(run, at + 1, 3 * width * (y + 1))
            if at < 0:
                continue
            left = right = (at - 3 * width * y) // 3
            while left > 0 and shot.getpixel((left - 1, y)) in (BLACK, ORANGE):
                left -= 1  # the rope at the canvas's left edge
            while right < width and shot.getpixel((right, y)) in (BLACK, ORANGE):
                right += 1
            return left, y, right - left
        return None

    def rope_top(self):
        """The rope's highest lit pixel on the canvas, the leftmost of its row, in frame pixels
        (x, y) from the canvas's top-left corner; None while no canvas or rope shows."""
        shot = self.xsession.screenshot(self.xsession.root)
        found = self.canvas(shot)
        if found is None:
            return None
        left, top, size = found
        canvas = shot.crop((left, top, left + size, top + size))
        rope = Rope(canvas)
        if not rope.count:
            return None
        x = orange_points(canvas.crop((0, rope.top, size, rope.top + 1)))[0][0]
        scale = size / FRAME
        return (x + 0.5) / scale - 0.5, (rope.top + 0.5) / scale - 0.5

    def click_take_away(self):
        """Clicks the page's second button, "Take a branch away", as a mouse user does: the
        second button face from the left below the canvas."""
        shot = self.xsession.screenshot(self.xsession.root)
        left, top, size = self.canvas(shot)
        for y in range(top + size, shot.height):
            row = [x for x in range(shot.width) if shot.getpixel((x, y)) == BUTTON]
            starts = [x for i, x in enumerate(row) if i == 0 or x > row[i - 1] + 1]
            if len(starts) >= 2:
                self.xsession.move(starts[1] + 20, y + 8)
                self.xsession.down("left")
                self.xsession.up("left")
                return
        raise AssertionError("no second button below the canvas")

    def wait_rope_top(self, where, what, since):
        """Waits until the rope hangs from `where`, (x, y) on the canvas; on a timeout says where
        it was seen last and what Orca said after the first `since` utterances, and keeps the
        screen."""
        seen = []
        def there():  # within a frame pixel: the rope is drawn as wide as the canvas's scale
            seen[:] = [self.rope_top()]
            return seen[0] is not None and math.dist(seen[0], where) <= 1
        try:
            wait_until(there, SPEECH_TIMEOUT, what=what)
        except TimeoutError as e:
            self.xsession.screenshot(self.xsession.root,
                                     os.path.join(SHOTS, "orca-%s-failed.png" % self.engine))
            raise AssertionError("%s: its top was last at %s; Orca said %r" % (
                e, seen[0] if seen else None, self.speech.all()[since:])) from None

    def test_tab_keys_and_buttons_are_spoken(self):
        since = len(self.speech.all())
        # The keyboard's focus to the browser from the start: set later, the window's
        # activation would reach Orca around the first key.
        self.xsession.focus(self.start_browser())
        # No pointer has been over the page: the rope hangs from the canvas's corner.
        self.wait_rope_top((0, 0), "the rope to hang from the canvas's corner", since)
        # Orca has the page once it has said so. A key before that is lost: when the page
        # finishes loading, Orca moves its caret to the top and reads the page out in its
        # reading mode, whatever the key had focused.
        self.speech.wait(since, "Finished loading", "Orca to say that the page has loaded")

        # Tab from the top of the page: the rope, what it is, its count and its keys, and Orca
        # takes the keys off its reading mode by itself.
        # Orca lets the arrows through once it has switched to focus mode, which ends after it
        # says so: an arrow pressed in between is its own, and lost.
        said = self.speech.wait(self.key("Tab"), "Focus mode", "the rope to be announced",
                                handled=True)
        # From the rope's name on: Firefox may still be reading the page out when Tab comes.
        named = [i for i, s in enumerate(said) if s.startswith("Danglewick: an orange rope")]
        self.assertTrue(named, "the rope's name was not said")
        spoken = " ".join(said[named[-1]:])
        for words in ("Danglewick: an orange rope that swings under gravity", "rope",
                      "No branches", HELP):
            self.assertIn(words, spoken)
        steps = [("Tab", said)]

        # The arrows reach the rope: the first puts its top where a keyboard user starts, and
        # each other steps it right. Orca says nothing for them (in its reading mode it would
        # say letters of the heading).
        since = len(self.speech.all())
        for _ in range(4):
            self.key("Right")
        self.wait_rope_top(ARROWED, "the rope to hang from %s, where the arrows take it" % (
            ARROWED,), since)
        self.xsession.screenshot(self.xsession.root,
                                 os.path.join(SHOTS, "orca-%s-arrows.png" % self.engine))
        said = self.speech.all()[since:]
        steps.append(("Right ×4", said))
        self.assertEqual([s for s in said if len(s) <= 2], [],
                         "Orca read letters instead of passing the arrows on")

        # Each button is named with its role right after: "push button" in Orca 43, "button" in
        # later releases.
        def button(name):
            return re.compile(re.escape(name) + r" (?:push )?button\b")

        # The rope's keys, each answered; the last changes nothing and is answered too.
        for key, words in (("space", "1 branch"), ("Return", "2 branches"),
                           ("BackSpace", "1 branch"), ("Delete", "No branches"),
                           ("Delete", "No branches")):
            steps.append((key, self.speech.wait(self.key(key), words,
                                                "%r after %s" % (words, key))))

        # Keys at a fast typist's pace: a press that changes nothing, then changes both ways, to
        # no branch again. However they come, the last count said is the one the rope shows:
        # none said for a press of the burst comes after it. Then a mouse click on "Take a
        # branch away", whose count, "No branches" again, Orca says in the live region after
        # every live message already waiting there (a click, unlike a key, drops none of them):
        # a count of the burst's that came late is said between the two.
        burst = ["Delete", "space", "space", "BackSpace", "BackSpace"]
        since = len(self.speech.all())
        for i, key in enumerate(burst):
            self.xsession.key(key, after_ms=5 if i == 0 else FAST_MS)
        def first(said, start, found):
            return next((i for i in range(start, len(said)) if found(said[i])), None)
        def done():
            said = self.speech.all()[since:]
            # The page answers a key after Orca has echoed its name.
            echoes = [i for i, s in enumerate(said) if s == "backspace"]
            end = first(said, echoes[1], lambda s: s == "No branches") if len(echoes) == 2 else None
            return said[:end + 1] if end is not None else None
        last = len(self.speech.wait_for(done, "the burst's last count")) - 1
        self.click_take_away()
        # Orca names the button that the click focused, or moves its focus there silently (it
        # does either, by when it sees the click): the click's answer is the next count.
        def clicked():
            said = self.speech.all()[since:]
            count = first(said, last + 1, lambda s: COUNT.match(s.rstrip("\u00a0")))
            return said[:count + 1] if count is not None else None
        said = self.speech.wait_for(clicked, "the click's count")
        steps.append(("%s %d ms apart, a click" % (" ".join(burst), FAST_MS), said))
        self.assertEqual(said[-1].rstrip("\u00a0"), "No branches",
                         "an older count said after the burst's last")

        # The buttons, pressed with Space as a screen reader user does (the click put the focus
        # on the second, with no branch).
        for key, words in (("space", "No branches"), ("shift+Tab", button("Hang a branch")),
                           ("space", "1 branch"), ("space", "2 branches"),
                           ("Tab", button("Take a branch away")), ("space", "1 branch")):
            steps.append((key, self.speech.wait(self.key(key), words, "%s after %s" % (
                getattr(words, "pattern", repr(words)), key))))
        print("\n%s with Orca:" % self.engine, file=sys.stderr)
        for step, said in steps:
            print("  %-40s %r" % (step, said), file=sys.stderr)


class FirefoxOrcaTest(ChromiumOrcaTest):
    engine = "firefox"

    def start_browser(self):
        profile = os.path.join(self.work, "firefox")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
            f.write(FIREFOX_PREFS)
        self.browser = subprocess.Popen(
            [browsers.FIREFOX, "--no-remote", "--profile", profile, "--width", "1200",
             "--height", "950", self.url], env=self.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        return self.xsession.find_window("Danglewick — Mozilla Firefox", timeout=60)


def configure(args):
    global SITE, SHOTS
    SITE = os.path.abspath(args.site)
    SHOTS = args.shots
    if not os.path.isfile(os.path.join(SITE, "index.html")):
        sys.exit("missing %s: build the web preset first (make web)" % SITE)


if __name__ == "__main__":
    suite.main(__doc__, configure, [("--site", "the folder to publish, build/site"),
                                    ("--shots", "folder for screenshots", suite.FOLDER)])
