#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix: the three programs in bin/,
runnable from there, and their manual pages in share/man/man1/."""

import filecmp
import os
import subprocess
import tempfile

from e2e_support import BIN, SOURCE, Checks, environment

BUILD = os.path.dirname(os.path.abspath(BIN))
PROGRAMS = ["velna", "velna-organizer", "velna-capture"]
ENV = environment()

checks = Checks(report_passes=True)
check = checks.check


def main():
    with tempfile.TemporaryDirectory(prefix="install-") as prefix:
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                                capture_output=True, env=ENV, timeout=300)
        check(result.returncode == 0, "cmake --install succeeds",
              (result.stdout + result.stderr).decode(errors="replace"))
        for program in PROGRAMS:
            path = os.path.join(prefix, "bin", program)
            check(os.path.isfile(path) and os.access(path, os.X_OK), f"bin/{program} installed")
            page = os.path.join(prefix, "share", "man", "man1", program + ".1")
            check(os.path.isfile(page) and filecmp.cmp(page, os.path.join(SOURCE, "man", program + ".1"),
                                                       shallow=False),
                  f"share/man/man1/{program}.1 installed")
        version = subprocess.run([os.path.join(prefix, "bin", "velna"), "--version"],
                                 capture_output=True, env=ENV, timeout=60)
        check(version.returncode == 0 and b"2.12" in version.stdout, "the installed velna runs")
        capture = subprocess.run([os.path.join(prefix, "bin", "velna-capture"), "--version"],
                                 capture_output=True, env=ENV, timeout=60)
        check(capture.stdout == b"velna-capture 2.12\n", "the installed velna-capture runs")
    checks.finish()


if __name__ == "__main__":
    main()
