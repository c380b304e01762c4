#!/usr/bin/env python3
"""How the programs start: velna with its standard input closed reaches the
menu and ends as it does with /dev/null as input; without iconv's CP932
converter (glibc's gconv modules hidden in a private mount namespace, as
root) velna, velna-capture and velna-organizer write one plain-ASCII line on
standard error and exit with status 1."""

import glob
import os
import shlex
import shutil
import subprocess
import sys

from e2e_support import EXAMPLES, Checks, environment, missing_program, program

VELNA = program("velna")
CAPTURE = program("velna-capture")
ORGANIZER = program("velna-organizer")
ENV = environment()
TIMEOUT = 30
TITLE = "ＶＥＬＮＡ電子手帳".encode()

checks = Checks()
check = checks.check


def run(args, **options):
    try:
        return subprocess.run(args, env=ENV, capture_output=True, timeout=TIMEOUT, **options)
    except subprocess.TimeoutExpired:
        return None


def test_closed_standard_input():
    args = [VELNA, "--device", "/nonexistent"]
    with_null = run(args, stdin=subprocess.DEVNULL)
    closed = run(args, stdin=None, preexec_fn=lambda: os.close(0))
    check(with_null is not None and TITLE in with_null.stdout, "with /dev/null: the menu")
    if not check(closed is not None, "stdin closed: velna ends (does not wait for ever)"):
        return
    check(TITLE in closed.stdout, "stdin closed: the menu", closed.stdout[-200:])
    check((closed.returncode, closed.stdout, closed.stderr) ==
          (with_null.returncode, with_null.stdout, with_null.stderr),
          "stdin closed: the same screen and status as with /dev/null",
          f"{closed.returncode} {closed.stdout[-120:]!r}")


def gconv_directories():
    """Every directory of gconv modules (one per architecture)."""
    found = glob.glob("/usr/lib*/gconv/CP932.so") + glob.glob("/usr/lib*/*/gconv/CP932.so")
    return [os.path.dirname(path) for path in found]


def without_converter(args):
    """`args` run where the gconv modules are hidden, each directory under an
    empty tmpfs in a mount namespace of its own."""
    mounts = " && ".join(f"mount -t tmpfs none {shlex.quote(d)}" for d in gconv_directories())
    return run(["unshare", "-m", "sh", "-c", mounts + ' && exec "$@"', "sh", *args],
               stdin=subprocess.DEVNULL)


def test_missing_converter():
    if os.geteuid() != 0 or shutil.which("unshare") is None or not gconv_directories():
        print("skipped: missing converter (needs root, unshare and the gconv modules; "
              "the unit test covers it)")
        return
    sample = os.path.join(EXAMPLES, "sample.VEL")
    for name, args in (("velna", [VELNA, "--device", "/nonexistent"]),
                       ("velna-capture", [CAPTURE, "list", sample, "-o", "/dev/null"]),
                       ("velna-organizer", [ORGANIZER, "--export", "/dev/null"])):
        result = without_converter(args)
        if not check(result is not None, f"{name}: ends without a converter"):
            continue
        err = result.stderr
        check(result.returncode == 1, f"{name}: status 1", f"{result.returncode} {err!r}")
        check(err.startswith(name.encode() + b": ") and err.count(b"\n") == 1 and
              err.endswith(b"\n") and b"CP932" in err and b"libc6" in err,
              f"{name}: one line on standard error naming CP932 and libc6", repr(err))
        check(all(0x20 <= c < 0x7F for c in err.rstrip(b"\n")), f"{name}: plain ASCII", repr(err))
        check(result.stdout == b"", f"{name}: nothing on standard output", repr(result.stdout))
    # The same programs with the converter in place: not refused.
    check(run([CAPTURE, "list", sample, "-o", "/dev/null"]).returncode == 0,
          "velna-capture lists with the converter")


def main():
    if missing_program(VELNA):
        return 1
    test_closed_standard_input()
    test_missing_converter()
    return checks.summary("all program start checks passed")


if __name__ == "__main__":
    sys.exit(main())
