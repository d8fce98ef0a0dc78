"""Starting the project's own programs: the one way every test and script does it.

A program runs behind the launcher named in the environment variable DANGLEWICK_LAUNCHER when
that is set: a command prefix in shell quoting, such as an emulator
(`qemu-aarch64-static -L /usr/aarch64-linux-gnu`) or `wine`, for a build made for another
machine. The prefix is split with shlex and run directly, never through a shell.

Every process started here is killed when the process that started it dies (PR_SET_PDEATHSIG),
so a killed test or script leaves nothing behind.

The session bus: a program that has an X display and finds no session bus starts one of its
own (libdbus and GLib autolaunch it through dbus-launch, where dbus-x11 is installed), and that
bus outlives the program, its X server and the test. So, as this module is loaded (the kit's
package loads it first), a process of the kit's that has no session bus gets NO_SESSION_BUS, an
address that no client can reach: whatever it starts, by any means (its programs, the browsers
and their drivers, Orca, the window managers, weston, wine), inherits either the bus its
owner set up (dbus-run-session, a test's own dbus-daemon) or none, with autolaunch turned off,
as on a machine without a bus.
"""

import ctypes
import os
import shlex
import signal
import subprocess
import time

import psutil

LAUNCHER = "DANGLEWICK_LAUNCHER"
SESSION_BUS = "DBUS_SESSION_BUS_ADDRESS"
NO_SESSION_BUS = "disabled:"

if not os.environ.get(SESSION_BUS):
    os.environ[SESSION_BUS] = NO_SESSION_BUS

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent(sig=signal.SIGKILL):
    """For preexec_fn: runs in the child between fork and exec; the child gets `sig` when its
    parent dies."""
    _libc.prctl(_PR_SET_PDEATHSIG, sig)


def _prepare(preexec):
    """The child's set-up: dies with its parent, then `preexec` (a resource limit, a closed
    descriptor…), which runs after the standard streams are in place."""
    def prepare():
        die_with_parent()
        if preexec:
            preexec()
    return prepare


def command(program, *args):
    """The argv that runs `program` with `args`, behind the launcher if one is set."""
    prefix = shlex.split(os.environ.get(LAUNCHER, ""))
    return [*prefix, os.fspath(program), *map(str, args)]


def run(program, *args, env=None, timeout=60, stdout=subprocess.PIPE, preexec=None):
    """Runs a program to its end with no input and its output captured as UTF-8 text
    (subprocess.CompletedProcess); `stdout` may be an open file instead. Raises
    subprocess.TimeoutExpired after `timeout` seconds."""
    return subprocess.run(command(program, *args), env=env, stdin=subprocess.DEVNULL,
                          stdout=stdout, stderr=subprocess.PIPE, encoding="utf-8",
                          errors="replace", timeout=timeout, preexec_fn=_prepare(preexec))


def tool(*argv, env=None, timeout=120):
    """Runs a tool of this machine (never behind the launcher: `file`, `dpkg-deb`…) to its end,
    with no input and its output captured as text."""
    return subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env=env, timeout=timeout)


def without_display(env=None):
    """The environment (by default this process's) with no way to reach a display."""
    env = dict(os.environ if env is None else env)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    return env


def describe(status):
    """An exit status in words: a negative status is the signal that killed the process."""
    if status is None:
        return "still running"
    if status < 0:
        return f"killed by {signal.Signals(-status).name}"
    return f"exit status {status}"


def cpu_seconds(pid):
    """CPU time (user and system, all threads) that process `pid` has used, in seconds."""
    times = psutil.Process(pid).cpu_times()
    return times.user + times.system


class Program:
    """A program running in the background in a session of its own, its stderr kept in a file."""

    def __init__(self, program, *args, env=None, stderr_path, preexec=None, native=False):
        self.stderr_path = stderr_path
        self._stderr = open(stderr_path, "wb")
        self.started = time.monotonic()
        argv = [os.fspath(program), *map(str, args)] if native else command(program, *args)
        self.proc = subprocess.Popen(argv, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self._stderr, start_new_session=True,
                                     preexec_fn=_prepare(preexec))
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
        """Kills the program and whatever it started, if still running."""
        if self.proc.poll() is None:
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self._stderr.close()
