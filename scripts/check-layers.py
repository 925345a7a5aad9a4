#!/usr/bin/env python3
"""Checks that includes point one way, down the layers of docs/architecture.md.

Each folder may include only from the folders listed for it (its own included). "platform/*.h" is
the interfaces alone, the headers right in platform/, not the backend or the fake below it. The
composition root (desktop/) and the tests, benchmarks and fuzzers may include anything. Prints
every include that points elsewhere, and exits 1 if there is one.

Usage: scripts/check-layers.py [SOURCE_DIR]
"""
import pathlib
import re
import sys

# The folder a file belongs to is the longest of these that holds it.
INTERFACES = "platform/*.h"
ALLOWED = {
    "base": {"base"},
    "platform": {"base", INTERFACES},  # the interfaces the core drives
    "memos": {"base", "memos"},
    "web": {"base", INTERFACES, "web"},
    "strips": {"base", INTERFACES, "strips"},
    "shell": {"base", INTERFACES, "web", "strips", "shell"},
    # The command-line face: the memo tools below it, and the desktop module's C entry.
    "launch": {"base", "memos", "launch", "platform/desktop_entry.h"},
    "platform/fake": {"base", INTERFACES, "platform/fake"},
    # The backend carries out what the core decided; it never includes the core.
    "platform/gtk": {"base", INTERFACES, "platform/gtk"},
    # The display-free rules are tested without a display: no room with widgets.
    "platform/gtk/rules": {"base", INTERFACES, "platform/gtk/rules"},
    # The module's spawn hook finds the guard program beside the module.
    "platform/gtk/guard": {"base", "platform/gtk/guard", "platform/gtk/app/module_folder.h"},
    "platform/gtk/webext": {"platform/gtk/webext"},
    # The composition root sees both sides; tests, benchmarks and fuzzers see everything.
    "desktop": None,
    "tests": None,
    "bench": None,
    "fuzz": None,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative: str) -> str | None:
    best = None
    for folder in ALLOWED:
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def allowed(target: str, permitted: set[str]) -> bool:
    if INTERFACES in permitted and target.count("/") == 1 and target.startswith("platform/"):
        return True
    return any(target == p or target.startswith(p + "/") for p in permitted)


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    wrong = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".c"} or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative.startswith(("build", ".git")):
            continue
        folder = folder_of(relative)
        if folder is None or ALLOWED[folder] is None:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            # Generated headers and same-folder names without a path are the folder's own.
            if "/" not in target:
                continue
            if not allowed(target, ALLOWED[folder]):
                wrong.append(f"{relative}:{number}: {folder}/ may not include {target}")
    for line in wrong:
        print(line)
    print(f"{len(wrong)} includes point the wrong way")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
