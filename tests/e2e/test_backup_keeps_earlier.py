#!/usr/bin/env python3
"""A backup to a name whose NAME.VEL and NAME.MON hold an earlier backup,
by how it ends, against the real velna and velna-organizer: what the four
files (NAME.VEL, NAME.MON, NAME.VEL.part, NAME.MON.part) hold afterwards.
A completed transfer replaces the earlier files, and they are on disk when
"受信完了！！" shows; every other ending keeps them and leaves the new files
under their .part names. Without earlier files the new ones take the final
names. The full-disk rows run on a small tmpfs and need root."""

import os
import shutil
import signal
import subprocess
import tempfile

from e2e_support import SilentLine
from test_organizer_support import (ENV, ORGANIZER, Organizer, Velna, check, example, finish,
                                    read_file)

VELNA_CAPTURE = os.path.join(os.path.dirname(ORGANIZER), "velna-capture")
SAMPLE = example("sample.VEL")
LISTING = example("sample.MON")
RECORDS = SAMPLE.split(b"\r\n")
HEADER = LISTING.split(b"\r\n")[0] + b"\r\n"
COMPLETE = "受信完了！！"
QUESTION = "もう一度行いますか？"
HIT_ANY_KEY = "Hit any key to return to system"
NAME = "F"
ROOT = os.geteuid() == 0


def through(n):
    """The sample's stream through record n (1-based)."""
    return b"\r\n".join(RECORDS[:n])


def exported(text, work):
    """The capture and the listing of the organizer's memory `text`."""
    source = os.path.join(work, "data.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    capture = os.path.join(work, "data.VEL")
    listing = os.path.join(work, "data.MON")
    subprocess.run([ORGANIZER, "--data", source, "--export", capture], check=True, env=ENV)
    subprocess.run([VELNA_CAPTURE, "list", capture, "-o", listing], check=True, env=ENV,
                   capture_output=True)
    return source, read_file(capture), read_file(listing)


DATA_DIR = tempfile.mkdtemp(prefix="keeps-data-")
_, EARLIER_VEL, EARLIER_MON = exported(
    "[telephone]\nkanji: 山田太郎\nsingle: 03-3211-4567\nend\nfinish\n", DATA_DIR)


def big_memo_text():
    """About 80 KB of capture: beyond the 64 KiB that velna buffers."""
    lines = ["[memo]"]
    for item in range(80):
        for field in range(2):
            lines.append("single: " + (f"{item:03d}{field}" + "0123456789" * 25)[:250])
        lines.append("end")
    lines.append("finish")
    return "\n".join(lines) + "\n"


BIG_DATA, BIG_VEL, BIG_MON = exported(big_memo_text(), tempfile.mkdtemp(prefix="keeps-big-"))


def files_of(work):
    """What the four files hold: (VEL, MON, VEL.part, MON.part), None when missing."""
    return tuple(read_file(os.path.join(work, NAME + ext))
                 for ext in (".VEL", ".MON", ".VEL.part", ".MON.part"))


class Workplace:
    """velna's working directory: a temporary directory, or a tmpfs of
    `size` bytes mounted on one; `filler` bytes of another file on it."""

    def __init__(self, earlier, size=None, filler=0):
        self.path = tempfile.mkdtemp(prefix="keeps-")
        self.mounted = False
        if size is not None:
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", self.path],
                           check=True)
            self.mounted = True
        if earlier:
            for ext, data in ((".VEL", EARLIER_VEL), (".MON", EARLIER_MON)):
                with open(os.path.join(self.path, NAME + ext), "wb") as f:
                    f.write(data)
        if filler:
            with open(os.path.join(self.path, "filler"), "wb") as f:
                f.write(b"x" * filler)

    def remove(self):
        if self.mounted:
            subprocess.run(["umount", self.path], check=False)
        shutil.rmtree(self.path, ignore_errors=True)


def start(line, work):
    velna = Velna(line.device, work)
    velna.wait_for("==> ")
    velna.type("1\r")
    velna.wait_for("転送するファイル名を入れてください。")
    velna.type(NAME + "\r")
    return velna


def answer_n(velna):
    velna.type("N")
    if velna.wait_for("END"):
        velna.wait_for("==> ", after=velna.screen.rfind(b"END"))
    velna.type("3\r")
    return velna.wait_exit()


def ends_with_message(message):
    def end(velna, work, case):
        if not check(velna.wait_for(message, seconds=120), f"{case}: velna shows {message}",
                     velna.text()[-300:]):
            velna.kill()
            return None
        check(COMPLETE not in velna.text(), f"{case}: no {COMPLETE}")
        if velna.wait_for(HIT_ANY_KEY, seconds=1):
            return velna.press_until_exit()
        check(velna.wait_for(QUESTION, seconds=10), f"{case}: the closing question")
        return answer_n(velna)
    return end


def completes(velna, work, case):
    """Completed: the files are in place when "受信完了！！" shows."""
    if not check(velna.wait_for(COMPLETE, seconds=60), f"{case}: {COMPLETE}", velna.text()[-300:]):
        velna.kill()
        return None
    check(files_of(work) == (SAMPLE, LISTING, None, None),
          f"{case}: the capture and the listing are on disk when {COMPLETE} shows")
    check(velna.wait_for(QUESTION, seconds=10), f"{case}: the closing question")
    return answer_n(velna)


def breaks_before_data(velna, work, case):
    check(velna.wait_for("データを転送を開始します。"), f"{case}: velna waits for the organizer")
    velna.type("\x03")
    check(velna.wait_for("*Break*"), f"{case}: *Break*", velna.text()[-200:])
    return velna.press_until_exit()


def killed_at_question(velna, work, case):
    check(velna.wait_for(QUESTION, seconds=60), f"{case}: the closing question",
          velna.text()[-300:])
    os.kill(velna.pid, signal.SIGKILL)
    velna.wait_exit()
    return 0


def prefix_of(whole):
    return lambda got: got is not None and whole.startswith(got)


def exactly(expected):
    return lambda got: got == expected


EARLIER = (exactly(EARLIER_VEL), exactly(EARLIER_MON))
GONE = (exactly(None), exactly(None))

# The organizer keeps its default pace (9600 baud): at its fastest a loaded
# machine can lose characters, which is another test's concern.
# name, earlier files, line (organizer arguments, or None: a silent line),
# tmpfs size and filler (None: no tmpfs), ending, what (VEL, MON, VEL.part,
# MON.part) must hold.
CASES = [
    ("completed", True, [], None, completes,
     (exactly(SAMPLE), exactly(LISTING)) + GONE),
    ("checksum error", True, ["--fault", "checksum:3"], None,
     ends_with_message("CHECK SUMエラー!"),
     EARLIER + (exactly(through(2) + b"\r\n" + RECORDS[2][:-2] + b"CA"), prefix_of(LISTING))),
    ("the organizer's stop", True, ["--fault", "stop:7"], None,
     ends_with_message("１データ転送終了または転送中断"),
     EARLIER + (exactly(through(6) + b"\r\n!"), prefix_of(LISTING))),
    ("break before any data", True, None, None, breaks_before_data,
     EARLIER + (exactly(b""), exactly(HEADER))),
    ("hang-up mid-transfer", True, ["--fault", "hangup:7"], None,
     ends_with_message("Device I/O error"), EARLIER + (prefix_of(SAMPLE), prefix_of(LISTING))),
    ("disk full mid-transfer", True, ["--speed", "38400", "--data", BIG_DATA], (32 * 1024, 0),
     ends_with_message("Disk full (writing F.VEL.part: no space left on device)"),
     EARLIER + (prefix_of(BIG_VEL), prefix_of(BIG_MON))),
    ("disk full at the end", True, [], (16 * 1024, 4096),
     ends_with_message("Disk full (writing F.VEL.part: no space left on device)"),
     EARLIER + (prefix_of(SAMPLE), exactly(LISTING))),
    ("kill -9 at the closing question", True, [], None, killed_at_question,
     (exactly(SAMPLE), exactly(LISTING)) + GONE),
    ("completed, no earlier files", False, [], None, completes,
     (exactly(SAMPLE), exactly(LISTING)) + GONE),
    ("break before any data, no earlier files", False, None, None, breaks_before_data,
     (exactly(b""), exactly(HEADER)) + GONE),
]


def run_case(name, earlier, organizer_args, tmpfs, end, expected):
    if tmpfs is not None and not ROOT:
        print(f"skipped: {name} (needs root for a tmpfs; the unit tests cover it with a fake)")
        return
    size, filler = tmpfs if tmpfs is not None else (None, 0)
    work = Workplace(earlier, size, filler)
    line = Organizer(*organizer_args) if organizer_args is not None else SilentLine()
    try:
        velna = start(line, work.path)
        status = end(velna, work.path, name)
        check(status == 0, f"{name}: velna's status is 0", status)
        got = files_of(work.path)
        for label, want, have in zip(("VEL", "MON", "VEL.part", "MON.part"), expected, got):
            check(want(have), f"{name}: {NAME}.{label}",
                  "missing" if have is None else f"{len(have)} bytes: {have[-60:]!r}")
    finally:
        line.stop()
        work.remove()


def main():
    for case in CASES:
        run_case(*case)
    finish("all checks of a backup over an earlier one passed")


if __name__ == "__main__":
    main()
