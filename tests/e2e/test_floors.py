#!/usr/bin/env python3
"""The source folders are floors: every #include of the product's own
headers runs downward (app -> backup, restore -> link -> base), and the two
transfers do not include each other; inside base, the text stands lowest
and the program's lifetime on it, under the console and the files. And the
program's ending (ProgramExit) is caught only by the main of a program: no
other source of the programs (src/, tools/) catches it, nor catches
everything (catch (...)), which would swallow it. Tests and benchmarks
stand in for main and may catch it."""

import glob
import os
import re

from e2e_support import SOURCE, Checks

# What each folder of src/ may include, itself included.
ALLOWED = {
    "base": {"base"},
    "link": {"base", "link"},
    "backup": {"base", "link", "backup"},
    "restore": {"base", "link", "restore"},
    "app": {"base", "link", "backup", "restore", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
# What the lower rooms of base/ may include from base/.
BASE_ALLOWED = {
    "text": {"text"},
    "lifetime": {"text", "lifetime"},
}
BASE_INCLUDE = re.compile(r'^\s*#\s*include\s+"base/([a-z_]+)/')

# The programs' entries, the only places that catch the program's ending.
MAINS = {"src/app/main.cpp", "tools/capture/capture_main.cpp", "tools/organizer/organizer_main.cpp"}
CATCHES_ENDING = re.compile(
    r"\bcatch\s*\(\s*(?:const\s+)?(?:(?:::)?velna\s*::\s*)?ProgramExit\b|\bcatch\s*\(\s*\.\.\.\s*\)")

checks = Checks()
check = checks.check


def sources(folder):
    return glob.glob(os.path.join(SOURCE, folder, "**", "*.[ch]*"), recursive=True)


def check_includes():
    src = os.path.join(SOURCE, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    check(folders == sorted(ALLOWED), "src/ holds exactly the known floors", folders)
    for floor, allowed in ALLOWED.items():
        for path in sources(os.path.join("src", floor)):
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match and match.group(1) in ALLOWED:
                        where = f"{os.path.relpath(path, SOURCE)}:{number}"
                        check(match.group(1) in allowed,
                              f"{where} includes {match.group(1)}/ from {floor}/", line.strip())


def check_base_includes():
    for room, allowed in BASE_ALLOWED.items():
        for path in sources(os.path.join("src", "base", room)):
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = BASE_INCLUDE.match(line)
                    if match:
                        where = f"{os.path.relpath(path, SOURCE)}:{number}"
                        check(match.group(1) in allowed,
                              f"{where} includes base/{match.group(1)}/ from base/{room}/", line.strip())


def check_endings():
    for path in sources("src") + sources("tools"):
        name = os.path.relpath(path, SOURCE)
        if name in MAINS:
            continue
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                code = line.split("//", 1)[0]
                check(not CATCHES_ENDING.search(code),
                      f"{name}:{number} catches the program's ending outside main", line.strip())


def main():
    check_includes()
    check_base_includes()
    check_endings()
    checks.finish("every include runs downward and only main catches the program's ending")


if __name__ == "__main__":
    main()
