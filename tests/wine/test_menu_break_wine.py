#!/usr/bin/env python3
"""The break key (Ctrl+C: a SIGINT, which Wine passes on as CTRL_C_EVENT)
ends the menu program under Wine with standard input a pipe that stays open,
wherever it waits: the menu prompt, the name, a backup's wait for the
organizer and its receiving, the closing Y/N question, a restore's wait for
an answer. Each case runs on the Linux build too, with the same pipe and
signal: both end with *Break* and status 0, the screen byte for byte the
same where what came before the break is fixed, and the same files."""

import os
import re
import subprocess

from wine_support import (LINUX_BIN, Checks, Organizer, Running, SilentLine, example, read_file,
                          run_steps, wait_until)

checks = Checks()
check = checks.check
SAMPLE_VEL = example("sample.VEL")
SAMPLE_MON = example("sample.MON")
EARLIER = {"TEL.VEL": b"earlier capture\r\n", "TEL.MON": b"earlier listing\r\n"}
BREAK = b"*Break*"


class Peer:
    """The organizer, or a silent line when `args` is None."""

    def __init__(self, args, workdir):
        self.organizer = Organizer(*args, workdir=workdir) if args is not None else None
        self.line = SilentLine() if args is None else None
        self.device = (self.organizer or self.line).device

    def stop(self):
        if self.organizer is not None:
            self.organizer.stop()
        else:
            self.line.stop()


def ends_with(text):
    return lambda shown: shown.endswith(text.encode())


def after(text, then):
    """`text` is shown, and `then` after it."""
    def seen(shown):
        at = shown.find(text.encode())
        return at >= 0 and then.encode() in shown[at:]
    return seen


def exactly(expected):
    return lambda got: got == expected


def prefix_of(whole):
    return lambda got: got is not None and whole.startswith(got)


def files_of(folder):
    return {name: read_file(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
            if not name.startswith("organizer-")}


# Rows: what, the lines typed (the pipe stays open after them), the files
# beforehand, the organizer's arguments (None: a silent line), when the
# break comes (a test of the screen so far), whether the screen is fixed
# up to the break (and so compared byte for byte), and what each file must
# hold afterwards on both builds. The stream console shows DC1 as U+2411.
CASES = [
    ("the menu prompt", b"", {}, None, ends_with("番号==> "), True, {}),
    ("the name prompt", b"1\n", EARLIER, None, ends_with("ください。\r\n? "), True,
     {name: exactly(data) for name, data in EARLIER.items()}),
    ("a backup's wait for the organizer", b"1\nTEL\n", EARLIER, None,
     ends_with("データを転送を開始します。\r\n"), True,
     {**{name: exactly(data) for name, data in EARLIER.items()},
      "TEL.VEL.part": exactly(b""), "TEL.MON.part": lambda got: got is not None}),
    # At 300 baud the sample takes over a minute: time for the break.
    ("a backup's receiving", b"1\nTEL\n", EARLIER, ["--speed", "300"], after("受信中", "#"), False,
     {**{name: exactly(data) for name, data in EARLIER.items()},
      "TEL.VEL.part": prefix_of(SAMPLE_VEL), "TEL.MON.part": prefix_of(SAMPLE_MON)}),
    ("the closing Y/N question", b"1\nTEL\n", {}, [], ends_with("(Y/N)\r\n"), True,
     {"TEL.VEL": exactly(SAMPLE_VEL), "TEL.MON": exactly(SAMPLE_MON)}),
    ("a restore's wait for an answer", b"2\nTEL\n", {"TEL.VEL": SAMPLE_VEL}, ["--fault", "no-answer:2"],
     after("\u2411", "#"), True, {"TEL.VEL": exactly(SAMPLE_VEL)}),
]


def start_linux(device, folder):
    stem = os.path.join(folder, "..", os.path.basename(folder))
    out = open(stem + ".out", "wb+")
    err = open(stem + ".err", "wb+")
    proc = subprocess.Popen([os.path.join(LINUX_BIN, "velna"), "--device", device], cwd=folder,
                            stdin=subprocess.PIPE, stdout=out, stderr=err,
                            env=dict(os.environ, LC_ALL="C"))
    return Running(proc, out, err)


def break_in(wine, work, side, case):
    """Runs one case on one side: (result, files, whether the break came
    where the case waits)."""
    what, typed, files, organizer_args, ready, _, _ = case
    folder = os.path.join(work, re.sub(r"[^a-z]+", "-", what) + side)
    os.mkdir(folder)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    peer = Peer(organizer_args, folder)
    if side == "windows":
        wine.follow(peer.device)
        running = wine.start_piped("velna", cwd=folder)
    else:
        running = start_linux(peer.device, folder)
    running.proc.stdin.write(typed)
    running.proc.stdin.flush()
    reached = wait_until(lambda: ready(running.shown()), seconds=60)
    running.interrupt()
    result = running.wait(20)
    peer.stop()
    return result, files_of(folder), reached


def test_break_everywhere(wine, work):
    for case in CASES:
        what, _, _, _, _, fixed_screen, expected = case
        linux, linux_files, linux_reached = break_in(wine, work, "linux", case)
        windows, windows_files, reached = break_in(wine, work, "windows", case)
        check(linux_reached and reached, f"{what}: the program waits there on both builds",
              f"linux {linux!r}\n    windows {windows!r}")
        check(windows.status == 0 and windows.out.endswith(BREAK),
              f"{what}: velna.exe shows *Break* last and ends with status 0", repr(windows))
        check(linux.status == 0 and linux.out.endswith(BREAK),
              f"{what}: the Linux velna shows *Break* last and ends with status 0", repr(linux))
        if fixed_screen:
            check(windows.out == linux.out, f"{what}: the screen is byte for byte the Linux build's",
                  f"windows {windows.out[-200:]!r}\n    linux   {linux.out[-200:]!r}")
        for side, found in (("Linux", linux_files), ("Windows", windows_files)):
            check(sorted(found) == sorted(expected)
                  and all(holds(found[name]) for name, holds in expected.items()),
                  f"{what}: the {side} build leaves {sorted(expected)} as they should be",
                  f"{ {name: (data or b'')[-40:] for name, data in found.items()} }")


def main():
    run_steps(checks, "break", test_break_everywhere)


if __name__ == "__main__":
    main()
