"""The project's test kit: what the window, package and browser tests and the measuring scripts
share (a private X server with the program in it, waiting on conditions, reading pixels).

Tests reach it through PYTHONPATH=tests (ctest sets it); scripts through scripts/testkit, a link
to this folder.
"""
