#!/usr/bin/env python3
"""velna with piped standard input and output: the menu's bytes as the
locale's UTF-8, wrong answers, the normal end, exhausted input, the break
signal and the command line."""

import os
import re
import select
import signal
import subprocess
import sys
import time

from e2e_support import Checks, environment, missing_program, program

BIN = program("velna")
# No transfer is started here, so the port is never opened.
ARGS = [BIN, "--device", "/nonexistent/velna-e2e"]
ENV = environment()

# The screen texts, written here in Unicode: U+FF0D is the full-width minus
# of code page 932's 81 7C.
TITLE = "***** ＶＥＬＮＡ電子手帳  データ転送  システム ***** 2.12\r\n".encode()
MENU = ("    １．バックアップ（電子手帳\uff0d\uff0d＞パソコン）\r\n"
        "    ２．リストア\u3000\u3000（パソコン\uff0d\uff0d＞電子手帳）\r\n"
        "    ３．終\u3000了\r\n").encode()
PROMPT = "番号==> ".encode()
REDO = b"\r\nRedo from start\r\n"

checks = Checks()
check = checks.check


def run(stdin_bytes, args=ARGS):
    result = subprocess.run(args, input=stdin_bytes, capture_output=True, env=ENV, timeout=60)
    return result.returncode, result.stdout, result.stderr


def answered(answer):
    """The prompt, the answer as the console echoes it, and the line end."""
    return PROMPT + answer + b"\r\n"


def test_title_and_choice_three():
    status, out, err = run(b"3\n")
    check(status == 0, "choice 3 exits with status 0", f"status {status}, stderr {err!r}")
    check(out == TITLE + MENU + answered(b"3"), "title, menu and prompt in UTF-8, then nothing",
          repr(out))


def test_plain_and_utf8_locales_agree():
    outs = []
    for locale in ("C", "C.UTF-8", "POSIX"):
        env = dict(ENV, LC_ALL=locale)
        outs.append(subprocess.run(ARGS, input=b"3\n", capture_output=True, env=env,
                                   timeout=60).stdout)
    check(outs[0] == outs[1] == outs[2], "C, POSIX and C.UTF-8 give the same UTF-8 bytes",
          repr(outs))
    check(outs[0].startswith(TITLE), "the title leads the output", repr(outs[0][:80]))


def test_out_of_range_and_redo():
    status, out, _ = run(b"5\r\n2x\n\n3\n")
    expected = (TITLE + MENU + answered(b"5") + MENU + answered(b"2x") + REDO +
                answered(b"") + MENU + answered(b"3"))
    check(status == 0, "status 0 after wrong answers", f"status {status}")
    check(out == expected, "out of range: menu again; not a number: Redo from start and the prompt",
          f"\n    got      {out!r}\n    expected {expected!r}")


def test_exhausted_input():
    status, out, _ = run(b"0\n")
    head = TITLE + MENU + answered(b"0") + MENU + PROMPT
    check(status == 0, "exhausted input exits with status 0", f"status {status}")
    check(out.startswith(head), "menu again before the input runs out", repr(out))
    tail = out[len(head):]
    check(re.fullmatch(rb"\r\nInput past end of file( \([^\r\n]+\))?\r\n", tail) is not None,
          "exhausted input gives the report and no key wait", repr(tail))


def read_until(stream, ending=None, seconds=60):
    """Reads from the pipe until its bytes end with `ending`, or to its end."""
    data = b""
    deadline = time.monotonic() + seconds
    while ending is None or not data.endswith(ending):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([stream], [], [], left)
        if not ready:
            break
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        data += chunk
    return data


def test_break_at_the_prompt():
    process = subprocess.Popen(ARGS, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=ENV)
    shown = read_until(process.stdout, PROMPT)
    check(shown == TITLE + MENU + PROMPT, "the prompt waits for an answer", repr(shown))
    # Standard input stays open: the signal, not its end, must end the run.
    process.send_signal(signal.SIGINT)
    rest = read_until(process.stdout)
    process.wait(timeout=60)
    process.stdin.close()
    check(rest == b"*Break*", "SIGINT shows *Break* right after the prompt and nothing else",
          repr(rest))
    check(process.returncode == 0, "SIGINT exits with status 0", f"status {process.returncode}")


def test_termination_at_the_prompt():
    process = subprocess.Popen(ARGS, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=ENV)
    read_until(process.stdout, PROMPT)
    # Standard input stays open: the signal, not its end, must end the run.
    process.send_signal(signal.SIGTERM)
    rest = read_until(process.stdout)
    process.wait(timeout=60)
    process.stdin.close()
    check(rest == b"", "SIGTERM ends quietly", repr(rest))
    check(process.returncode == 0, "SIGTERM exits with status 0", f"status {process.returncode}")


def test_command_line():
    status, out, err = run(b"", [BIN, "--version"])
    check((status, out, err) == (0, b"velna 2.12\n", b""), "--version prints velna 2.12",
          repr((status, out, err)))
    status, out, err = run(b"", [BIN, "--help"])
    check(status == 0 and out.startswith(b"usage: velna [--device PATH]\n") and err == b"",
          "--help prints the usage on standard output", repr((status, out, err)))
    for args in ([BIN, "--bogus"], [BIN, "extra"], [BIN, "--device"], [BIN, "-d"]):
        status, out, err = run(b"3\n", args)
        check(status == 2, f"{args[1:]} exits with status 2", f"status {status}")
        check(out == b"", f"{args[1:]} shows nothing on standard output", repr(out))
        lines = err.split(b"\n")
        check(len(lines) == 3 and lines[0].startswith(b"velna: ")
              and lines[1] == b"Try 'velna --help' for more information.",
              f"{args[1:]} prints the problem and where help is on standard error", repr(err))
    for args in (["-d", "/nonexistent/other"], ["--device=/nonexistent/other"], ["-h"]):
        status, out, _ = run(b"3\n", [BIN, *args])
        if args == ["-h"]:
            check(status == 0 and out.startswith(b"usage: velna"), "-h prints the usage", repr(out[:60]))
        else:
            check(status == 0 and out.startswith(TITLE), f"{args} starts the program", repr(out[:60]))


def main():
    if missing_program(BIN):
        return 1
    test_title_and_choice_three()
    test_plain_and_utf8_locales_agree()
    test_out_of_range_and_redo()
    test_exhausted_input()
    test_break_at_the_prompt()
    test_termination_at_the_prompt()
    test_command_line()
    return checks.summary("menu over pipes: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
