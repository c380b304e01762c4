#!/usr/bin/env python3
"""The manual pages render with groff without a single warning and cover
their sections: options, files, exit status and examples."""

import glob
import os
import subprocess

from e2e_support import SOURCE, Checks, environment

PAGES = ["velna.1", "velna-organizer.1", "velna-capture.1"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"]

checks = Checks(report_passes=True)
check = checks.check


def main():
    found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "man", "*.1")))
    check(found == sorted(PAGES), "one page per program", found)
    for page in PAGES:
        path = os.path.join(SOURCE, "man", page)
        if not os.path.exists(path):
            continue
        result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", path], capture_output=True,
                                env=environment(passthrough=()),
                                timeout=60)
        check(result.returncode == 0 and result.stderr == b"", f"{page}: no groff warning",
              result.stderr.decode(errors="replace"))
        with open(path, encoding="ascii") as f:
            headings = [line[4:].strip().strip('"') for line in f if line.startswith(".SH ")]
        for section in SECTIONS:
            check(section in headings, f"{page}: section {section}")
    checks.finish()


if __name__ == "__main__":
    main()
