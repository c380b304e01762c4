#!/usr/bin/env python3
"""The one command-line convention of velna, velna-organizer and
velna-capture: -h and --help, --version printing "PROGRAM 2.12",
--option=value beside --option value, options after operands, and a
refused command line in one shape (the problem, then where help is, status
2, nothing on standard output); a help, a version or a device list that
cannot be written (standard output on /dev/full) said on standard error
with a failure status."""

import os
import subprocess
import tempfile

from e2e_support import EXAMPLES, Checks, environment, program

VELNA = os.path.abspath(program("velna"))
ORGANIZER = os.path.abspath(program("velna-organizer"))
CAPTURE = os.path.abspath(program("velna-capture"))
ENV = environment()
SAMPLE_VEL = os.path.abspath(os.path.join(EXAMPLES, "sample.VEL"))

checks = Checks(report_passes=True)
check = checks.check


def run(*args):
    return subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True, env=ENV,
                          timeout=60)


def name_of(binary):
    return os.path.basename(binary)


def test_help_and_version():
    for binary in (VELNA, ORGANIZER, CAPTURE):
        name = name_of(binary)
        version = run(binary, "--version")
        check((version.returncode, version.stdout, version.stderr) == (0, f"{name} 2.12\n".encode(), b""),
              f"{name} --version", repr(version))
        for flag in ("-h", "--help"):
            shown = run(binary, flag)
            check(shown.returncode == 0 and shown.stdout.startswith(f"usage: {name}".encode())
                  and b"  -h, --help" in shown.stdout and b"Exit status" in shown.stdout
                  and shown.stderr == b"", f"{name} {flag}: the usage on standard output", repr(shown))


# Each row: the program, its arguments, a fragment of the problem's line.
REFUSALS = [
    (VELNA, ["--bogus"], b"unknown option '--bogus'"),
    (VELNA, ["--device"], b"option '--device' needs a value"),
    (VELNA, ["--help=1"], b"option '--help' takes no value"),
    (VELNA, ["TEL"], b"unexpected argument 'TEL'"),
    (ORGANIZER, ["--speed=fast"], b"--speed takes a baud rate or max"),
    (ORGANIZER, ["--data"], b"option '--data' needs a value"),
    (ORGANIZER, ["velna"], b"unexpected argument 'velna'"),
    (ORGANIZER, ["--"], b"no command after --"),
    (ORGANIZER, ["--\x1b[2J"], b"unknown option '--\\x1B[2J'"),
    (CAPTURE, [], b"no command given"),
    (CAPTURE, ["lisst", SAMPLE_VEL], b"unknown command 'lisst'"),
    (CAPTURE, ["list", SAMPLE_VEL, "--bogus"], b"unknown option '--bogus'"),
    (CAPTURE, ["check", SAMPLE_VEL, "-o", "X"], b"unknown option '-o'"),
    (CAPTURE, ["build", SAMPLE_VEL], b"build needs -o NAME.VEL"),
]


def test_refusals():
    for binary, args, problem in REFUSALS:
        name = name_of(binary)
        result = run(binary, *args)
        lines = result.stderr.split(b"\n")
        what = f"{name} {' '.join(args)!r}"
        check(result.returncode == 2, f"{what}: status 2", result.returncode)
        check(result.stdout == b"", f"{what}: nothing on standard output", result.stdout)
        check(len(lines) == 3 and lines[0].startswith(f"{name}: ".encode()) and problem in lines[0]
              and lines[1] == f"Try '{name} --help' for more information.".encode(),
              f"{what}: the problem and where help is", result.stderr)


# Each row: the program, its arguments, the exit status and the whole of
# standard error when standard output is /dev/full.
FULL = b"(writing standard output: no space left on device)\n"
OUTPUT_FAILURES = [
    (VELNA, ["--help"], 1, b"velna: cannot show the help " + FULL),
    (VELNA, ["--version"], 1, b"velna: cannot show the version " + FULL),
    (VELNA, ["backup", "--help"], 3, b"velna: cannot show the help " + FULL),
    (VELNA, ["restore", "TEL", "-h"], 3, b"velna: cannot show the help " + FULL),
    (VELNA, ["devices", "--version"], 3, b"velna: cannot show the version " + FULL),
    (VELNA, ["devices"], 3, b"velna: cannot show the device list " + FULL),
    (ORGANIZER, ["--help"], 3, b"velna-organizer: cannot show the help " + FULL),
    (ORGANIZER, ["--version"], 3, b"velna-organizer: cannot show the version " + FULL),
    (CAPTURE, ["--help"], 2, b"velna-capture: cannot write the report " + FULL),
    (CAPTURE, ["export", "--version"], 2, b"velna-capture: cannot write the report " + FULL),
]


def test_output_failures():
    if not os.path.exists("/dev/full"):
        check(False, "/dev/full exists for the output failures")
        return
    for binary, args, status, message in OUTPUT_FAILURES:
        what = f"{name_of(binary)} {' '.join(args)} >/dev/full"
        with open("/dev/full", "wb") as full:
            result = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, env=ENV, timeout=60)
        check(result.returncode == status, f"{what}: status {status}", result.returncode)
        check(result.stderr == message, f"{what}: what failed, on standard error", result.stderr)


def test_values_and_order():
    with tempfile.TemporaryDirectory(prefix="convention-") as work:
        expected = run(CAPTURE, "list", SAMPLE_VEL).stdout
        for args in (["list", SAMPLE_VEL, "--output=A.MON"], ["list", "-oA.MON", SAMPLE_VEL],
                     ["list", "--output", "A.MON", SAMPLE_VEL]):
            target = os.path.join(work, "A.MON")
            if os.path.exists(target):
                os.remove(target)
            result = subprocess.run([CAPTURE, *args], cwd=work, capture_output=True, env=ENV,
                                    timeout=60)
            with open(target, "rb") as f:
                written = f.read()
            check(result.returncode == 0 and written == expected, f"velna-capture {args}", result.stderr)
        exported = os.path.join(work, "E.VEL")
        result = run(ORGANIZER, f"--export={exported}")
        with open(SAMPLE_VEL, "rb") as sample, open(exported, "rb") as written:
            check(result.returncode == 0 and written.read() == sample.read(),
                  "velna-organizer --export=FILE", result.stderr)


def main():
    test_help_and_version()
    test_refusals()
    test_output_failures()
    test_values_and_order()
    checks.finish()


if __name__ == "__main__":
    main()
