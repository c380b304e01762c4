#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix: the three programs in bin/,
runnable from there, their manual pages in share/man/man1/, and velna's
bash completion in share/bash-completion/completions/, which completes the
subcommands, the options, device paths and capture names in a real bash."""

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


def complete(script, words, cwd):
    """The words bash's completion offers for the command line `words`, the
    last of them being completed."""
    line = " ".join(f"'{w}'" for w in words)
    program = (f"source '{script}'; COMP_WORDS=({line}); COMP_CWORD={len(words) - 1}; "
               "_velna; printf '%s\\n' \"${COMPREPLY[@]}\"")
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", program], capture_output=True,
                            cwd=cwd, env=ENV, timeout=60)
    return sorted(w for w in result.stdout.decode().split("\n") if w)


def check_completion(script):
    check(os.path.isfile(script), "bash completion installed")
    with tempfile.TemporaryDirectory(prefix="complete-") as cwd:
        for name in ("TEL.VEL", "TEL.MON", "MEMO.VEL", "notes.txt"):
            open(os.path.join(cwd, name), "w").close()
        cases = [
            (["velna", ""], ["backup", "devices", "restore"]),
            (["velna", "re"], ["restore"]),
            (["velna", "restore", "--f"], ["--force"]),
            (["velna", "backup", "--"], ["--device", "--help", "--progress", "--quiet", "--timeout"]),
            (["velna", "restore", ""], ["MEMO", "TEL"]),
            (["velna", "-d", "/dev/null", "backup", "T"], ["TEL"]),
        ]
        for words, expected in cases:
            got = complete(script, words, cwd)
            check(got == expected, "completion of " + " ".join(words), repr(got))
        devices = complete(script, ["velna", "backup", "T", "-d", "/dev/tty"], cwd)
        check(all(d.startswith("/dev/tty") and os.path.exists(d) for d in devices),
              "completion of -d offers serial devices", repr(devices))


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
        check_completion(os.path.join(prefix, "share", "bash-completion", "completions", "velna"))
    checks.finish()


if __name__ == "__main__":
    main()
