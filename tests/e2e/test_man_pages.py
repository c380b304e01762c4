#!/usr/bin/env python3
"""The manual pages render with groff without a single warning and cover
their sections: options, files, exit status and examples."""

import glob
import os
import subprocess
import sys

SOURCE = os.environ.get("VELNA_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
PAGES = ["velna.1", "velna-organizer.1", "velna-capture.1"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"]

failures = []


def check(condition, what, detail=""):
    if not condition:
        failures.append(what)
        print("FAIL:", what, detail, file=sys.stderr)
    else:
        print("ok:", what)


def main():
    found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "man", "*.1")))
    check(found == sorted(PAGES), "one page per program", found)
    for page in PAGES:
        path = os.path.join(SOURCE, "man", page)
        if not os.path.exists(path):
            continue
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", path], capture_output=True,
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"},
                                timeout=60)
        check(result.returncode == 0 and result.stderr == b"", f"{page}: no groff warning",
              result.stderr.decode(errors="replace"))
        with open(path, encoding="ascii") as f:
            headings = [line[4:].strip().strip('"') for line in f if line.startswith(".SH ")]
        for section in SECTIONS:
            check(section in headings, f"{page}: section {section}")
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
