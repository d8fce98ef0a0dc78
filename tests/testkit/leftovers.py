"""What one run of a preset's tests left behind: the check that scripts/suites makes after each.

The run has a folder of its own in the checkout's build/, and ctest's environment names it in
RUN: every process the tests start, and whatever those start in turn (a bus that a program
autolaunched, a daemon that left its parent), carries that marker whatever session or parent it
ends up with, and nothing from another checkout or run carries the same value. The kit notes
in the folder every X display one of its servers served, with the identities (inode and change
time) of its lock file and socket (note_display), which tell its files from those of a later
server on the same number. After the tests:

- the run's wine servers are ended (`wineserver -k` for each one's prefix): they outlive their
  last program by design (scripts/wine-run), and are not the tests' leftovers;
- then nothing may be left: no process with the marker, no noted lock file or socket without
  its server, nothing mounted in the checkout. Whatever is left is named, then killed or
  removed (a mount is only named), so that a machine that runs the suites for months gathers
  nothing, and the run fails.

    /usr/bin/python3 -m testkit.leftovers RUN_FOLDER
"""

import os
import re
import signal
import subprocess
import sys

import psutil

RUN = "DANGLEWICK_TEST_RUN"
# Processes told to end (by a test's clean-up, by the kill of their parent) may take a moment
# to go; only those still there after it are left behind.
ENDING = 5


def _x_paths(number):
    return f"/tmp/.X{number}-lock", f"/tmp/.X11-unix/X{number}"


def _identity(path):
    """A file's inode and change time: a file made anew at the path has other ones (the
    inode's number alone is soon given to the next new file)."""
    try:
        st = os.stat(path)
    except OSError:
        return None
    return f"{st.st_ino}.{st.st_ctime_ns}"


def x_server_files(number):
    """The X server files of display `number` as they are now: the identities of its lock file
    and of its socket, each None where there is none."""
    return tuple(_identity(path) for path in _x_paths(number))


def stale_x_files(number, seen):
    """The lock file and socket of display `number` that are still those its server had when
    x_server_files gave `seen`, with no live server behind them: what a server killed outright
    leaves (the process its lock file names is gone; nothing listens on its socket)."""
    lock, socket = _x_paths(number)
    now = x_server_files(number)
    stale = []
    if seen[0] is not None and now[0] == seen[0] and not _lock_holder_alive(lock):
        stale.append(lock)
    if seen[1] is not None and now[1] == seen[1] and not _listening(socket):
        stale.append(socket)
    return stale


def _lock_holder_alive(lock):
    try:
        with open(lock, encoding="ascii") as f:
            return psutil.pid_exists(int(f.read().strip()))
    except (OSError, ValueError):
        return False


def remove_stale_x_files(number, seen):
    """Removes what stale_x_files finds: for the kit, once it has ended a server."""
    _remove(stale_x_files(number, seen))


def _remove(paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def note_display(number):
    """Notes, in the run's folder (when this process belongs to a run), that a server of the
    kit's serves X display `number` now (it has its lock file or socket): their leftovers are
    the run's. Returns x_server_files(number), for remove_stale_x_files."""
    seen = x_server_files(number)
    run = os.environ.get(RUN)
    if run:
        with open(os.path.join(run, "displays"), "a", encoding="ascii") as f:
            f.write(f"{number} {seen[0] or '-'} {seen[1] or '-'}\n")
    return seen


def marked(run):
    """The live processes that carry the run's marker, but this one."""
    found = []
    for p in psutil.process_iter():
        try:
            if p.pid != os.getpid() and p.environ().get(RUN) == run:
                found.append(p)
        except (psutil.Error, OSError):
            pass  # gone, a zombie, or another user's (never the tests')
    return found


def end_wine_servers(run):
    """Ends the run's wine servers and the programs in their sessions."""
    servers = [p for p in marked(run) if p.name().startswith("wineserver")]  # wineserver64…
    for prefix in {_prefix(p) for p in servers} - {None}:
        env = {k: v for k, v in os.environ.items() if k != RUN}
        subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=prefix),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
    psutil.wait_procs(servers, timeout=30)


def _prefix(p):
    try:
        env = p.environ()
    except psutil.Error:
        return None
    return env.get("WINEPREFIX") or os.path.join(env.get("HOME", os.path.expanduser("~")),
                                                 ".wine")


def _listening(path):
    """Whether a live socket is bound to `path`."""
    with open("/proc/net/unix", encoding="ascii", errors="replace") as f:
        return any(line.split()[-1] == path for line in f if len(line.split()) > 7)


def noted_x_files(run):
    """The stale lock files and sockets of the displays noted in the run's folder."""
    try:
        with open(os.path.join(run, "displays"), encoding="ascii") as f:
            notes = [line.split() for line in f]
    except FileNotFoundError:
        return []
    return sorted({path for n, lock, socket in notes
                   for path in stale_x_files(n, (_noted(lock), _noted(socket)))})


def _noted(field):
    return None if field == "-" else field


def mounts(root):
    """Mount points in the checkout `root` (in this process's mount namespace)."""
    with open("/proc/self/mountinfo", encoding="utf-8", errors="replace") as f:
        points = [re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
                  for line in f]  # a space is \040 there
    return [p for p in points if p == root or p.startswith(root + "/")]


def describe(p):
    """A process in a line, as `ps` would name it."""
    try:
        return f"pid {p.pid} (parent {p.ppid()}): {' '.join(p.cmdline()) or p.name()}"
    except psutil.Error:
        return f"pid {p.pid}"


def main(run):
    run = os.path.abspath(run)
    root = os.path.dirname(os.path.dirname(run))  # the run's folder is in the checkout's build/
    end_wine_servers(run)
    _, processes = psutil.wait_procs(marked(run), timeout=ENDING)
    left = ["process " + describe(p) for p in processes]
    for p in processes:
        try:
            p.send_signal(signal.SIGKILL)
        except psutil.Error:
            pass
    psutil.wait_procs(processes, timeout=ENDING)
    # After the kill: the files of a server that was left running are stale now.
    files = noted_x_files(run)
    left += ["X server file " + path for path in files]
    _remove(files)
    left += ["mount " + point for point in mounts(root)]
    if not left:
        print("leftovers: the tests left no process, X server file or mount behind")
        return 0
    print(f"leftovers: the tests left behind (marked {RUN}={run}):", file=sys.stderr)
    for what in left:
        print("  " + what, file=sys.stderr)
    print("leftovers: those processes are killed and those files removed now; a mount is left "
          "to you", file=sys.stderr)
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().split("\n\n")[-1].strip())
    sys.exit(main(sys.argv[1]))
