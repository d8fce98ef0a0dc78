"""The end-to-end check of a shipped program's command line.

The unit table (tests/commandline_test.cpp) holds every case; this check runs the program as
shipped (the built binary, the packaged one) to see that the answers reach the real stdout and
stderr and the exit status, before any window is opened.
"""

from testkit.programs import describe, run, without_display


def check_command_line(test, program, version, timeout=10):
    """Runs `program` without a display: had an answer tried to open the window, it would have
    failed with status 1. `test` is the unittest.TestCase that reports; each run gets `timeout`
    seconds (more under an emulator that is slow to start)."""
    cases = [
        # argument, exit status, what stdout must be or start with, whether stderr is one line
        ("--version", 0, f"danglewick {version}\n", False),
        ("--help", 0, "Usage: danglewick ", False),
        ("--no-such-option", 2, "", True),
    ]
    for argument, status, out, complaint in cases:
        with test.subTest(argument=argument):
            result = run(program, argument, env=without_display(), timeout=timeout)
            test.assertEqual(result.returncode, status,
                             f"{describe(result.returncode)}: {result.stderr!r}")
            if out.endswith("\n") or not out:
                test.assertEqual(result.stdout, out)
            else:
                test.assertTrue(result.stdout.startswith(out), repr(result.stdout))
            if complaint:
                lines = result.stderr.splitlines()
                test.assertEqual(len(lines), 1, repr(result.stderr))
                test.assertIn(f"'{argument}'", lines[0])
                test.assertIn("--help", lines[0])
            else:
                test.assertEqual(result.stderr, "")
