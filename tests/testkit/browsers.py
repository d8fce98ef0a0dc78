"""The three browser engines, driven alike for the browser tests.

One browser per test class, a new page per test:

    browser = Chromium()                    # headless, WebGL through SwiftShader; selenium + CDP
    browser = Firefox(xsession, node_modules)  # Debian's firefox-esr in Xvfb; puppeteer-core
    browser = WebKit(xsession)              # WebKitGTK's MiniBrowser in Xvfb; selenium, X input
    page = browser.new_page()
    page.open(url)
    page.js("return document.title")        # a function body; its arguments are arguments[i]
    page.mouse("down", x, y, "left")        # viewport CSS pixels; "move", "down" or "up"
    page.key("down", "ArrowLeft")           # to the focused element; DOM key names, "down"/"up"
    page.viewport(width, height)            # CSS pixels; the page may take a moment to follow
    page.shot(x, y, width, height)          # an RGB image of that part of the viewport
    page.console_errors()                   # what the page logged as errors since open()
    browser.close()

    browser = Chromium(trace=["toplevel"])  # Chromium's own tracing, from its start
    browser.trace_events()                  # what it recorded: trace events as JSON dicts

Firefox and WebKit need a display: headless Firefox refuses software WebGL. WebKitGTK's driver
reports a right button's release as the left one's, so WebKit's pointer is real X input through
the session instead; and it has no log of the page's console, so the kit puts a listener first in
the page. Firefox's driver is puppeteer-core from npm: `node_modules` names the folder `npm ci`
installed it into.

Every wait on a browser or its driver is bounded (DRIVER_TIMEOUT) and, when it runs out, raises
TimeoutError naming what it waited for.

Run with /usr/bin/python3: it needs Debian's python3-selenium and python3-pil.
"""

import base64
import contextlib
import glob
import inspect
import io
import json
import os
import select
import subprocess
import tempfile
import time
import warnings

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.service import Service as DriverService
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.webkitgtk.service import Service as WebKitService
from urllib3.exceptions import TimeoutError as HttpTimeout

from testkit.timing import wait_until

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
FIREFOX = "/usr/lib/firefox-esr/firefox-esr"
# In the machine's multiarch folder (/usr/lib/x86_64-linux-gnu/ on amd64).
MINIBROWSER = next(iter(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser")),
                   "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
WEBKITDRIVER = "/usr/bin/WebKitWebDriver"
BRIDGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "puppeteer_bridge.cjs")
# The bits of a DOM pointer event's `buttons` for each button, by name.
BUTTONS = {"left": 1, "right": 2, "middle": 4}
# DOM key names: Windows virtual key codes (for the DevTools protocol) and X keysym names.
KEYS = {"Tab": (9, "Tab"), "Enter": (13, "Return"), " ": (32, "space"),
        "Backspace": (8, "BackSpace"), "Delete": (46, "Delete"), "ArrowLeft": (37, "Left"),
        "ArrowUp": (38, "Up"), "ArrowRight": (39, "Right"), "ArrowDown": (40, "Down")}

# How long any one request to a browser or its driver may take: a page load, a script, a
# screenshot. A driver that hangs fails the test with a message instead of holding it until
# ctest's own timeout.
DRIVER_TIMEOUT = 120
RemoteConnection.set_timeout(DRIVER_TIMEOUT)

# Records what the page logs as errors, and what goes uncaught, for a driver without a console
# log (WebKit's): first in the page, before its own scripts.
CONSOLE_LISTENER = """
(() => {
  const errors = window.__consoleerrors = [];
  const error = console.error.bind(console);
  console.error = (...args) => { errors.push(args.map(String).join(" ")); error(...args); };
  addEventListener("error", (e) => errors.push(String(e.message)));
  addEventListener("unhandledrejection", (e) => errors.push("unhandled rejection: " + e.reason));
})();
"""


def _png(data):
    return Image.open(io.BytesIO(data)).convert("RGB")


@contextlib.contextmanager
def _bounded(what):
    """Turns a driver's timeout into a TimeoutError that names `what` was waited for."""
    try:
        yield
    except (TimeoutException, HttpTimeout) as e:
        raise TimeoutError(f"timed out after {DRIVER_TIMEOUT} s waiting for {what}: {e}") from e


def _parameters(cls):
    return inspect.signature(cls.__init__).parameters


def _selenium_timeouts(driver):
    driver.set_page_load_timeout(DRIVER_TIMEOUT)
    driver.set_script_timeout(DRIVER_TIMEOUT)


class Chromium:
    """Headless Chromium through chromedriver, with the DevTools protocol at hand (page.cdp)."""

    name = "chromium"

    def __init__(self, args=(), window=(900, 1000), trace=()):
        """`trace`: the categories of Chromium's own tracing to record from the start, for
        trace_events()."""
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for a in ("--headless=new", "--no-sandbox", "--use-angle=swiftshader",
                  "--enable-unsafe-swiftshader", "--window-size=%d,%d" % window,
                  "--disable-gpu-vsync", *args):
            options.add_argument(a)
        logs = {"browser": "ALL"}
        if trace:
            # chromedriver traces over the DevTools protocol (Tracing.start at once, Tracing.end
            # when its performance log is read) and hands the events over in that log.
            logs["performance"] = "ALL"
            options.add_experimental_option("perfLoggingPrefs", {
                "traceCategories": ",".join(trace), "enableNetwork": False, "enablePage": False})
        options.set_capability("goog:loggingPrefs", logs)
        with _bounded("Chromium to start"):
            self.driver = webdriver.Chrome(
                service=webdriver.chrome.service.Service(CHROMEDRIVER), options=options)
            _selenium_timeouts(self.driver)
        self.version = self.driver.capabilities.get("browserVersion")
        self._page = None

    def new_page(self):
        """A fresh tab in place of the last one: no script, emulation or log carries over."""
        if self._page is not None:
            old = self.driver.current_window_handle
            self.driver.switch_to.new_window("tab")
            new = self.driver.current_window_handle
            self.driver.switch_to.window(old)
            self.driver.close()
            self.driver.switch_to.window(new)
        self._page = ChromiumPage(self.driver)
        return self._page

    def trace_events(self):
        """The trace events recorded (Chromium(trace=...)) since the start or the last call, in
        Chromium's JSON trace format: dicts with name, cat, ph, pid, tid, ts and dur in µs."""
        with _bounded("Chromium's trace"):
            log = self.driver.get_log("performance")
        events = []
        for entry in log:
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Tracing.dataCollected":
                events.append(message["params"])
        return events

    def close(self):
        self.driver.quit()


class ChromiumPage:
    def __init__(self, driver):
        self.driver = driver
        self._held = 0
        self.driver.get_log("browser")  # what earlier pages logged

    def cdp(self, command, **params):
        with _bounded(f"Chromium's answer to {command}"):
            return self.driver.execute_cdp_cmd(command, params)

    def open(self, url, preload=None):
        if preload:
            self.cdp("Page.addScriptToEvaluateOnNewDocument", source=preload)
        with _bounded(f"Chromium to load {url}"):
            self.driver.get(url)

    def js(self, body, *args):
        with _bounded("a script's result from Chromium"):
            return self.driver.execute_script(body, *args)

    def mouse(self, kind, x, y, button="left"):
        if kind == "down":
            self._held |= BUTTONS[button]
        elif kind == "up":
            self._held &= ~BUTTONS[button]
        if kind == "move":  # a drag names its button, or Chromium forgets the capture
            button = next((b for b, m in BUTTONS.items() if self._held & m), "none")
        types = {"move": "mouseMoved", "down": "mousePressed", "up": "mouseReleased"}
        self.cdp("Input.dispatchMouseEvent", type=types[kind], x=x, y=y,
                 button=button, buttons=self._held,
                 clickCount=0 if kind == "move" else 1)

    def viewport(self, width, height):
        """Emulated, at the screen's own device scale."""
        self.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height,
                 deviceScaleFactor=0, mobile=False)

    def key(self, kind, key):
        code, _ = KEYS[key]
        # Keys that type text come as keyDown (with their text), the others as rawKeyDown.
        params = {"type": "keyUp" if kind == "up" else "keyDown" if key == " " else "rawKeyDown",
                  "key": key, "code": "Space" if key == " " else key,
                  "windowsVirtualKeyCode": code}
        if kind == "down" and key == " ":
            params["text"] = " "
        self.cdp("Input.dispatchKeyEvent", **params)

    def shot(self, x, y, width, height):
        """In device pixels: twice the CSS size at a device scale factor of 2."""
        png = self.cdp("Page.captureScreenshot", format="png",
                       clip={"x": x, "y": y, "width": width, "height": height, "scale": 1})
        return _png(base64.b64decode(png["data"]))

    def console_errors(self):
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]


class Firefox:
    """Debian's Firefox ESR in an X session, driven over WebDriver BiDi by puppeteer-core."""

    name = "firefox"

    def __init__(self, xsession, node_modules, viewport=(900, 1000)):
        launch = {"browser": "firefox", "executablePath": FIREFOX, "headless": False,
                  "defaultViewport": {"width": viewport[0], "height": viewport[1]},
                  "env": xsession.env()}
        self._log = open(os.path.join(xsession.workdir, "firefox.log"), "wb")
        self._proc = subprocess.Popen(
            ["node", BRIDGE, json.dumps(launch)], env=xsession.env(NODE_PATH=node_modules),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log)
        self._id = 0
        self._unread = b""
        if self._answer(0, "Firefox to start") != "ready":
            raise RuntimeError("Firefox did not start; see " + self._log.name)
        self.version = self.call("version")

    def _line(self, what):
        """The driver's next line, waiting at most DRIVER_TIMEOUT seconds; b"" when it ended."""
        deadline = time.monotonic() + DRIVER_TIMEOUT
        fd = self._proc.stdout.fileno()
        while b"\n" not in self._unread:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError(f"timed out after {DRIVER_TIMEOUT} s waiting for {what}; "
                                   f"see {self._log.name}")
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return b""
            self._unread += chunk
        line, self._unread = self._unread.split(b"\n", 1)
        return line

    def _answer(self, wanted, what):
        line = self._line(what)
        if not line:
            self._proc.wait(DRIVER_TIMEOUT)
            raise RuntimeError("the Firefox driver ended (status %s); see %s"
                               % (self._proc.returncode, self._log.name))
        answer = json.loads(line)
        assert answer["id"] == wanted, answer
        if "error" in answer:
            raise RuntimeError("Firefox: " + answer["error"])
        return answer["value"]

    def call(self, op, **args):
        self._id += 1
        self._proc.stdin.write((json.dumps({"id": self._id, "op": op, "args": args}) + "\n")
                               .encode())
        self._proc.stdin.flush()
        return self._answer(self._id, f"Firefox's answer to {op}")

    def new_page(self):
        self.call("newpage")
        return FirefoxPage(self)

    def close(self):
        if self._proc.poll() is None:
            self._proc.stdin.close()
            try:
                self._proc.wait(30)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        self._log.close()


class FirefoxPage:
    def __init__(self, browser):
        self.call = browser.call

    def open(self, url, preload=None):
        if preload:
            self.call("preload", source=preload)
        self.call("goto", url=url)

    def js(self, body, *args):
        return self.call("js", body=body, args=list(args))

    def mouse(self, kind, x, y, button="left"):
        if kind != "move":
            self.call("mouse", kind="move", x=x, y=y)
        self.call("mouse", kind=kind, x=x, y=y, button=button)

    def key(self, kind, key):
        self.call("key", kind=kind, key=key)

    def viewport(self, width, height):
        self.call("viewport", width=width, height=height)

    def shot(self, x, y, width, height):
        return _png(base64.b64decode(self.call("screenshot", x=x, y=y, width=width,
                                               height=height)))

    def console_errors(self):
        return self.call("errors")


class WebKit:
    """WebKitGTK's MiniBrowser in an X session through WebKitWebDriver; the pointer is the X
    server's own, moved and pressed through the session as a user's would be."""

    name = "webkit"

    def __init__(self, xsession, window=(900, 1040)):
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        self.xsession = xsession
        self._log = os.path.join(xsession.workdir, "webkitdriver.log")
        # The driver starts MiniBrowser with its own environment: the session's display.
        saved = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = xsession.name
        try:
            with warnings.catch_warnings(), _bounded("WebKit to start"):
                warnings.simplefilter("ignore", DeprecationWarning)  # selenium 4.8's own use
                # The driver as a service of its own, reached as a remote one: the form that
                # selenium 4.8 and 4.24 both take (WebKitGTK's own constructor has no service
                # in 4.8 and no executable_path in 4.24). The log goes by the keyword the
                # drivers' common Service reads (4.24's WebKit one passes its log_path on to
                # nothing).
                log = "log_output" if "log_output" in _parameters(DriverService) else "log_path"
                self.service = WebKitService(WEBKITDRIVER, **{log: self._log})
                self.service.start()
                try:
                    self.driver = webdriver.Remote(command_executor=self.service.service_url,
                                                   options=options)
                    _selenium_timeouts(self.driver)
                except BaseException:
                    self.service.stop()
                    raise
        finally:
            if saved is None:
                os.environ.pop("DISPLAY", None)
            else:
                os.environ["DISPLAY"] = saved
        self._window = window
        self.driver.set_window_rect(0, 0, *window)
        self.version = self.driver.capabilities.get("browserVersion")
        self._page = None

    def new_page(self):
        """The one window on a blank page, at its first size again."""
        if self._page is not None:
            self._page.remove_copies()
            self.driver.set_window_rect(0, 0, *self._window)
        self._page = WebKitPage(self)
        return self._page

    def close(self):
        if self._page is not None:
            self._page.remove_copies()
        try:
            self.driver.quit()
        finally:
            self.service.stop()


class WebKitPage:
    def __init__(self, browser):
        self.driver = browser.driver
        self.xsession = browser.xsession
        self._copies = []
        self._open("about:blank")
        self._offset = None

    def _open(self, url):
        with _bounded(f"WebKit to load {url}"):
            self.driver.get(url)

    def open(self, url, preload=None):
        """WebKitWebDriver runs no script before the page's own: a page from a file is opened
        as a copy with the console listener and `preload` first in its head. Any other page
        gets the listener once loaded (and can have no preload)."""
        if url.startswith("file://"):
            with open(url[len("file://"):], encoding="utf-8") as f:
                page = f.read()
            scripts = CONSOLE_LISTENER + (preload or "")
            page = page.replace("<head>", "<head>\n<script>%s</script>" % scripts, 1)
            with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".html",
                                             dir=self.xsession.workdir, delete=False) as f:
                f.write(page)
            self._copies.append(f.name)
            self._open("file://" + f.name)
        elif preload:
            raise NotImplementedError("WebKitWebDriver runs no script before the page's own")
        else:
            self._open(url)
            self.js(CONSOLE_LISTENER)
        self._offset = None

    def js(self, body, *args):
        with _bounded("a script's result from WebKit"):
            return self.driver.execute_script(body, *args)

    def remove_copies(self):
        for path in self._copies:
            os.remove(path)
        self._copies = []

    def _screen(self, x, y):
        """Screen pixel of viewport position (x, y), found once per document from where a real
        pointer event lands."""
        if self._offset is None:
            self.js("window.__screenprobe = null; addEventListener('pointermove', (e) => {"
                    "window.__screenprobe = [e.screenX - e.clientX, e.screenY - e.clientY];"
                    "}, {once: true, capture: true});")
            rect = self.driver.get_window_rect()
            for dx in (0, 1):  # a move to where the pointer already is makes no event
                self.xsession.move(rect["x"] + rect["width"] // 2 + dx,
                                   rect["y"] + rect["height"] // 2)
            self._offset = wait_until(lambda: self.js("return window.__screenprobe"), 10,
                                      what="a pointer event in WebKit")
        return round(x + self._offset[0]), round(y + self._offset[1])

    def mouse(self, kind, x, y, button="left"):
        self.xsession.move(*self._screen(x, y))
        if kind == "down":
            self.xsession.down(button)
        elif kind == "up":
            self.xsession.up(button)

    def key(self, kind, key):
        (self.xsession.key_down if kind == "down" else self.xsession.key_up)(KEYS[key][1])

    def viewport(self, width, height):
        """The window resized by what its viewport lacks: the driver sets the window's size."""
        inner = self.js("return [innerWidth, innerHeight]")
        rect = self.driver.get_window_rect()
        self.driver.set_window_rect(rect["x"], rect["y"], rect["width"] + width - inner[0],
                                    rect["height"] + height - inner[1])

    def shot(self, x, y, width, height):
        with _bounded("a screenshot from WebKit"):
            whole = _png(self.driver.get_screenshot_as_png())
        return whole.crop((round(x), round(y), round(x + width), round(y + height)))

    def console_errors(self):
        return self.js("return window.__consoleerrors || []")
