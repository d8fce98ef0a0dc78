"""The command line of a Python test file: its own options first, then unittest's.

    def configure(args): ...               # sets the file's globals from its options
    suite.main(__doc__, configure, [("--program", "the danglewick executable"),
                                    ("--shots", "folder for screenshots", FOLDER)])

Each option is (flag, help) when it must be given, or (flag, help, default). A default of FOLDER
marks a folder that must be given: it reaches `configure` as an absolute path, made if missing.
Whatever else is on the command line goes to unittest (test names such as Class.test_method),
which runs verbosely. A run whose every test skipped itself exits with SKIPPED, after the
reasons, so that ctest shows it as skipped (SKIP_RETURN_CODE), not as passed.
"""

import argparse
import os
import sys
import unittest

FOLDER = object()
SKIPPED = 77  # the exit status of a run that only skipped: ctest's SKIP_RETURN_CODE


def main(doc, configure, options):
    parser = argparse.ArgumentParser(description=doc.strip().split("\n")[0])
    folders = []
    for flag, help, *default in options:
        if default and default[0] is FOLDER:
            folders.append(flag.lstrip("-").replace("-", "_"))
            default = []
        if default:
            parser.add_argument(flag, default=default[0], help=help)
        else:
            parser.add_argument(flag, required=True, help=help)
    args, rest = parser.parse_known_args()
    for name in folders:
        setattr(args, name, os.path.abspath(getattr(args, name)))
        os.makedirs(getattr(args, name), exist_ok=True)
    configure(args)
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A test skipped as a whole; a subtest's skip leaves the rest of its test run.
    skipped = [(test, why) for test, why in result.skipped
               if not isinstance(test, unittest.case._SubTest)]
    if result.testsRun and len(skipped) == result.testsRun:
        for test, why in skipped:
            print(f"skipped {test.id()}: {why}", file=sys.stderr)
        sys.exit(SKIPPED)
    sys.exit(0)
