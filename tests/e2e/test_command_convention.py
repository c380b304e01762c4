#!/usr/bin/env python3
"""The one command-line convention of velna, velna-organizer and
velna-capture: -h and --help, --version printing "PROGRAM 2.12",
--option=value beside --option value, options after operands, and a
refused command line in one shape (the problem, then where help is, status
2, nothing on standard output); and whatever any of the three writes to
standard output, when it cannot be written (standard output on /dev/full),
said on standard error with the one status 3."""

import os
import re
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


# The one status of all three programs when standard output cannot be
# written.
STDOUT_FAILED = 3

# Each row: the program, its arguments, and the whole of standard error (a
# regular expression) when standard output is /dev/full: every command of
# the three programs that writes to standard output.
FULL = rb" \(writing standard output: no space left on device\)\n"
CLOSING_FULL = rb" \((writing|closing) standard output: no space left on device\)\n"
SUMMARY = rb"velna-organizer: 0 session\(s\); .*\n"
OUTPUT_FAILURES = [
    (VELNA, ["--help"], rb"velna: cannot show the help" + FULL),
    (VELNA, ["--version"], rb"velna: cannot show the version" + FULL),
    (VELNA, ["backup", "--help"], rb"velna: cannot show the help" + FULL),
    (VELNA, ["restore", "TEL", "-h"], rb"velna: cannot show the help" + FULL),
    (VELNA, ["devices", "--version"], rb"velna: cannot show the version" + FULL),
    (VELNA, ["devices"], rb"velna: cannot show the device list" + FULL),
    (ORGANIZER, ["--help"], rb"velna-organizer: cannot show the help" + FULL),
    (ORGANIZER, ["--version"], rb"velna-organizer: cannot show the version" + FULL),
    (ORGANIZER, [], rb"velna-organizer: cannot show the device path" + FULL),
    (ORGANIZER, ["--export", "-"], rb"velna-organizer: cannot export the memory" + FULL),
    (ORGANIZER, ["--log", "-", "--", "true"], rb"velna-organizer: cannot write the log" + FULL + SUMMARY),
    (CAPTURE, ["--help"], rb"velna-capture: cannot write the report" + FULL),
    (CAPTURE, ["--version"], rb"velna-capture: cannot write the report" + FULL),
    (CAPTURE, ["export", "--version"], rb"velna-capture: cannot write the report" + FULL),
    (CAPTURE, ["list", SAMPLE_VEL], rb"velna-capture: cannot write the listing" + CLOSING_FULL),
    (CAPTURE, ["list", SAMPLE_VEL, "--utf8", "-o", "-"], rb"velna-capture: cannot write the listing" + CLOSING_FULL),
    (CAPTURE, ["check", SAMPLE_VEL], rb"velna-capture: cannot write the report" + FULL),
    (CAPTURE, ["diff", SAMPLE_VEL, "OTHER.VEL"], rb"velna-capture: cannot write the report" + FULL),
    (CAPTURE, ["export", SAMPLE_VEL, "--format", "json"], rb"velna-capture: cannot export the capture" + FULL),
    (CAPTURE, ["export", SAMPLE_VEL, "--format", "csv", "-o", "-"],
     rb"velna-capture: cannot export the capture" + FULL),
    (CAPTURE, ["export", SAMPLE_VEL, "--format", "vcard"], rb"velna-capture: cannot export the capture" + FULL),
    (CAPTURE, ["build", "other.txt", "-o", "-"], rb"velna-capture: cannot build the capture" + FULL),
]


def test_output_failures():
    if not os.path.exists("/dev/full"):
        check(False, "/dev/full exists for the output failures")
        return
    with tempfile.TemporaryDirectory(prefix="convention-full-") as work:
        # A second capture for diff, one item short of the sample.
        with open(os.path.join(EXAMPLES, "sample.txt"), "rb") as f:
            text = f.read().replace("kanji: 佐藤花子\n".encode(), b"")
        with open(os.path.join(work, "other.txt"), "wb") as f:
            f.write(text)
        built = subprocess.run([CAPTURE, "build", "other.txt", "-o", "OTHER.VEL"], cwd=work,
                               capture_output=True, env=ENV, timeout=60)
        check(built.returncode == 0, "a second capture for diff", built.stderr)
        for binary, args, message in OUTPUT_FAILURES:
            what = f"{name_of(binary)} {' '.join(args)} >/dev/full"
            with open("/dev/full", "wb") as full:
                result = subprocess.run([binary, *args], cwd=work, stdin=subprocess.DEVNULL, stdout=full,
                                        stderr=subprocess.PIPE, env=ENV, timeout=60)
            check(result.returncode == STDOUT_FAILED, f"{what}: status {STDOUT_FAILED}", result.returncode)
            check(re.fullmatch(message, result.stderr, re.DOTALL) is not None,
                  f"{what}: what failed, on standard error", result.stderr)


def test_values_and_order():
    with tempfile.TemporaryDirectory(prefix="convention-") as work:
        expected = run(CAPTURE, "list", "--sjis", SAMPLE_VEL).stdout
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
