"""Which code measured figures describe."""

import subprocess


def source_commit(root):
    """The commit checked out at `root`, as `git describe --always --dirty` names it: "1a2b3c4",
    or "1a2b3c4-dirty" when tracked files differ from it; "unknown" outside a checkout."""
    try:
        out = subprocess.run(["git", "-C", root, "describe", "--always", "--dirty"],
                             capture_output=True, text=True, check=True)
        return out.stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def is_clean(commit):
    """Whether figures measured at `commit` (as source_commit names it) name exactly one commit."""
    return commit not in ("", "unknown", None) and not commit.endswith("-dirty")
