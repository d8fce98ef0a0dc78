"""The project's test kit: what the window, package and browser tests and the measuring scripts
share.

- programs: starting the project's programs (behind DANGLEWICK_LAUNCHER when it is set), exit
  statuses in words, a process's CPU time; no session bus to autolaunch for anything a process
  of the kit's starts;
- timing: waiting on a condition on the monotonic clock, percentiles;
- xsession: a private Xvfb with the program in it, its windows, screenshots, the pointer
  through XTEST;
- pixels: what a picture shows, the rope's orange on black;
- cli: the end-to-end check of a shipped program's command line;
- target: what the program is built for (Windows, another CPU), for the tests to skip what
  cannot mean anything there;
- reports: the commit that measured figures describe;
- goals: what the program-level figures come to against their goals;
- leftovers: the check after each preset's tests that they left nothing running, no X
  server's lock file or socket and no mount (scripts/suites).

Tests reach it through PYTHONPATH=tests (ctest sets it); scripts through scripts/testkit, a link
to this folder.
"""

# Loaded first by whatever uses the kit, so that nothing it starts can autolaunch a session bus
# (see testkit.programs).
from testkit import programs  # noqa: F401
