#!/usr/bin/python3
"""Lists the ctest entries of a Python test file, one a line, for tests/pythontests.cmake.

    pythontests.py SCRIPT

An entry is a class of the file with tests: methods named test_* of its own or inherited from
classes of the same file. A class whose `class` line carries the comment
`# ctest: one entry per test` gives one entry Class.test_name per test instead. The file is
parsed, not run, so that listing needs none of the modules the tests import.
"""

import ast
import sys

SPLIT = "# ctest: one entry per test"


def entries(path):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    lines = source.splitlines()
    classes = {node.name: node for node in ast.parse(source, path).body
               if isinstance(node, ast.ClassDef)}

    def tests(name, seen=()):
        node = classes.get(name)
        if node is None or name in seen:
            return []
        found = []
        for base in node.bases:
            if isinstance(base, ast.Name):
                found += tests(base.id, (*seen, name))
        found += [item.name for item in node.body
                  if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef))
                  and item.name.startswith("test")]
        return list(dict.fromkeys(found))

    for name, node in classes.items():
        found = tests(name)
        if not found:
            continue
        if SPLIT in lines[node.lineno - 1]:
            yield from (f"{name}.{test}" for test in found)
        else:
            yield name


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("\n\n")[1])
    print("\n".join(entries(sys.argv[1])))
