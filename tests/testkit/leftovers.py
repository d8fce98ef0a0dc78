"""What one run of a preset's tests left behind: the check that scripts/suites makes after each.

The run has a folder of its own in the checkout's build/, and ctest's environment names it in
RUN: every process the tests start, and whatever those start in turn (a bus that a program
autolaunched, a daemon that left its parent), carries that marker whatever session or parent it
ends up with, and nothing from another checkout or run carries the same value. The kit notes
in the folder the number of every X display one of its servers served (note_display). After
the tests:

- the run's wine servers are ended (`wineserver -k` for each one's prefix): they outlive their
  last program by design (scripts/wine-run), and are not the tests' leftovers;
- then nothing may be left: no process with the marker, no lock file or socket of a noted
  display that no live server of someone else's holds, nothing mounted in the checkout.
  Whatever is left is named, then ended or removed (a mount is only named), so that a machine
  that runs the suites for months gathers nothing, and the run fails.

    /usr/bin/python3 -m testkit.leftovers RUN_FOLDER
"""

import os
import signal
import subprocess
import sys

import psutil

RUN = "DANGLEWICK_TEST_RUN"
# Processes told to end (by a test's clean-up, by the kill of their parent) may take a moment
# to go; only those still there after it are left behind.
ENDING = 5


def note_display(number):
    """Notes, in the run's folder (when this process belongs to a run), that a server of the
    kit's serves X display `number`: its lock file and socket must go with it."""
    run = os.environ.get(RUN)
    if run:
        with open(os.path.join(run, "displays"), "a", encoding="ascii") as f:
            f.write(f"{number}\n")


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
    servers = [p for p in marked(run) if p.name() == "wineserver"]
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
    return env.get("WINEPREFIX") or os.path.join(env.get("HOME", "/root"), ".wine")


def _listening(path):
    """Whether a live socket is bound to `path`."""
    with open("/proc/net/unix", encoding="ascii", errors="replace") as f:
        return any(line.split()[-1] == path for line in f if len(line.split()) > 7)


def _lock_holder(path):
    """The live process named in an X lock file, or None."""
    try:
        with open(path, encoding="ascii") as f:
            return psutil.Process(int(f.read().strip()))
    except (OSError, ValueError, psutil.Error):
        return None


def display_files(run, ours):
    """The lock files and sockets of the displays the run's servers served, left without a
    server, or held by a process of the run's (`ours`)."""
    try:
        with open(os.path.join(run, "displays"), encoding="ascii") as f:
            numbers = sorted({int(n) for n in f.read().split()})
    except FileNotFoundError:
        return []
    left = []
    for n in numbers:
        lock, socket = f"/tmp/.X{n}-lock", f"/tmp/.X11-unix/X{n}"
        holder = _lock_holder(lock)
        if os.path.exists(lock) and (holder is None or holder.pid in ours):
            left.append(lock)
        if os.path.exists(socket) and not _listening(socket):
            left.append(socket)
    return left


def mounts(root):
    """Mount points in the checkout `root` (in this process's mount namespace)."""
    with open("/proc/self/mountinfo", encoding="utf-8", errors="replace") as f:
        points = [line.split()[4].encode().decode("unicode_escape") for line in f]
    return [p for p in points if p == root or p.startswith(root + "/")]


def describe(p):
    try:
        return f"pid {p.pid} (parent {p.ppid()}): {' '.join(p.cmdline()) or p.name()}"
    except psutil.Error:
        return f"pid {p.pid}"


def main(run):
    run = os.path.abspath(run)
    root = os.path.dirname(os.path.dirname(run))  # the run's folder is in the checkout's build/
    end_wine_servers(run)
    _, processes = psutil.wait_procs(marked(run), timeout=ENDING)
    files = display_files(run, {p.pid for p in processes})
    mounted = mounts(root)
    if not (processes or files or mounted):
        return 0
    print(f"leftovers: the tests left behind (marked {RUN}={run}):", file=sys.stderr)
    for p in processes:
        print("  process " + describe(p), file=sys.stderr)
    for path in files:
        print("  X file " + path, file=sys.stderr)
    for point in mounted:
        print("  mount " + point, file=sys.stderr)
    for p in processes:
        try:
            p.send_signal(signal.SIGKILL)
        except psutil.Error:
            pass
    psutil.wait_procs(processes, timeout=ENDING)
    for path in files:
        try:
            os.remove(path)
        except OSError:
            pass
    print("leftovers: the processes were killed and the X files removed; mounts are left to "
          "you", file=sys.stderr)
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().split("\n\n")[-1].strip())
    sys.exit(main(sys.argv[1]))
