#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix: the three programs in bin/,
runnable from there, and their manual pages in share/man/man1/."""

import filecmp
import os
import subprocess
import sys
import tempfile

BIN = os.environ.get("VELNA_BIN", "build/bin")
SOURCE = os.environ.get("VELNA_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(os.path.abspath(BIN))
PROGRAMS = ["velna", "velna-organizer", "velna-capture"]
ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
for _name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
    if os.environ.get(_name):
        ENV[_name] = os.environ[_name]

failures = []


def check(condition, what, detail=""):
    if not condition:
        failures.append(what)
        print("FAIL:", what, detail, file=sys.stderr)
    else:
        print("ok:", what)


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
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
