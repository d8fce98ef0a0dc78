#!/usr/bin/python3
"""Lists the ctest entries of a Python test file, one a line, for tests/pythontests.cmake.

    pythontests.py [--smoke] [--windows | --emulated] SCRIPT

An entry is a class of the file with tests: methods named test_* of its own or inherited from
classes of the same file. A `class` line, or a test's `def` line, may end in a comment
`# ctest: TAG; TAG…`, a class's tags holding for each of its tests:

- `one entry per test` (a class's only): one entry Class.test_name per test instead of one for
  the class (for slow tests that should run in parallel);
- `smoke`: in the smoke set, all that --smoke lists (for a build whose window tests would only
  repeat the checks of another);
- `Windows build only`: listed with --windows alone; `not for Windows`, `not emulated`: left out
  with --windows (a Windows build, under wine) or --emulated (a program for another CPU, under
  qemu-user), where the test skips itself: no entry is made that can never run.

A class whose tests are not all listed must have one entry per test. The file is parsed, not
run, so that listing needs none of the modules the tests import.
"""

import ast
import sys

MARK = "# ctest:"
TAGS = ("one entry per test", "smoke", "Windows build only", "not for Windows", "not emulated")


def tags(line, path):
    """The tags of a line's ctest comment, as a set."""
    if MARK not in line:
        return set()
    found = {text.strip() for text in line.split(MARK, 1)[1].split(";")}
    if found - set(TAGS):
        raise SystemExit(f"{path}: unknown ctest tag in: {line.strip()}")
    return found


def entries(path, smoke=False, windows=False, emulated=False):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    lines = source.splitlines()
    classes = {node.name: node for node in ast.parse(source, path).body
               if isinstance(node, ast.ClassDef)}

    def tests(name, seen=()):
        """{test name: its def line's tags}, in order, its bases' first."""
        node = classes.get(name)
        if node is None or name in seen:
            return {}
        found = {}
        for base in node.bases:
            if isinstance(base, ast.Name):
                found.update(tests(base.id, (*seen, name)))
        found.update({item.name: tags(lines[item.lineno - 1], path) for item in node.body
                      if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef))
                      and item.name.startswith("test")})
        return found

    def listed(marks):
        if "Windows build only" in marks and not windows:
            return False
        if ("not for Windows" in marks and windows) or ("not emulated" in marks and emulated):
            return False
        return not smoke or "smoke" in marks

    for name, node in classes.items():
        found = tests(name)
        if not found:
            continue
        own = tags(lines[node.lineno - 1], path)
        chosen = [test for test, marks in found.items() if listed(own | marks)]
        if "one entry per test" in own:
            yield from (f"{name}.{test}" for test in chosen)
        elif len(chosen) == len(found):
            yield name
        elif chosen:
            raise SystemExit(f"{path}: {name} is one entry, but only some of its tests are "
                             "listed: tag it `one entry per test`")


if __name__ == "__main__":
    flags = {arg for arg in sys.argv[1:] if arg.startswith("--")}
    files = [arg for arg in sys.argv[1:] if not arg.startswith("--")]
    if len(files) != 1 or flags - {"--smoke", "--windows", "--emulated"}:
        sys.exit(__doc__.split("\n\n")[1])
    print("\n".join(entries(files[0], **{flag[2:]: True for flag in flags})))
