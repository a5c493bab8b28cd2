#!/usr/bin/env python3
"""Fails when a source file reaches above its layer: an include of a higher layer's header, or
Qt in a layer that must build without it. Prints every offending line as FILE:LINE: TEXT.

    check_layers.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

# Each layer and the layers its files may include (besides its own).
ALLOWED = {
    "platform": set(),
    "model": {"platform"},
    "engine": {"platform", "model"},
    "documents": {"platform", "model", "engine"},
    "editor": {"platform", "model", "engine", "documents"},
    "shell": {"platform", "model", "engine", "documents", "editor"},
    "domainwindows": {"platform", "model", "engine", "documents", "editor", "shell"},
    "app": {"platform", "model", "engine", "documents", "editor", "shell", "domainwindows"},
    "cli": {"platform", "model", "engine"},
    "authopen": {"platform"},
}
WITHOUT_QT = {"platform", "model", "engine", "cli", "authopen"}

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z]+)/[^"]+"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]*|qt[^>]*)(?:/[^>]*)?>")


def main() -> int:
    src = Path(sys.argv[1]) / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"} or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        if layer not in ALLOWED:
            problems.append(f"{path}:1: a folder that belongs to no layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            project = PROJECT_INCLUDE.match(line)
            if project:
                other = project.group(1)
                if other != layer and other not in ALLOWED[layer]:
                    problems.append(f"{path}:{number}: {layer} includes {other}: {line.strip()}")
            elif layer in WITHOUT_QT and SYSTEM_INCLUDE.match(line):
                problems.append(f"{path}:{number}: {layer} must build without Qt: {line.strip()}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) reach above their layer", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
