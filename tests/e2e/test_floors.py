#!/usr/bin/env python3
"""The source folders are floors: every #include of the product's own
headers runs downward (app -> backup, restore -> link -> base), and the two
transfers do not include each other."""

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

checks = Checks()
check = checks.check


def main():
    src = os.path.join(SOURCE, "src")
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    check(folders == sorted(ALLOWED), "src/ holds exactly the known floors", folders)
    for floor, allowed in ALLOWED.items():
        for path in glob.glob(os.path.join(src, floor, "**", "*.[ch]*"), recursive=True):
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match and match.group(1) in ALLOWED:
                        where = f"{os.path.relpath(path, SOURCE)}:{number}"
                        check(match.group(1) in allowed,
                              f"{where} includes {match.group(1)}/ from {floor}/", line.strip())
    checks.finish("every include runs downward")


if __name__ == "__main__":
    main()
