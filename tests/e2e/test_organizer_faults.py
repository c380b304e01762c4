#!/usr/bin/env python3
"""Every fault that velna-organizer makes on demand, against the real velna:
velna's exact message, its exit status 0, and files that hold everything
read up to the fault (the capture exactly, the listing as a prefix of the
reviewed one). A fresh organizer and velna for each case."""

import os
import shutil
import signal
import subprocess
import tempfile

from test_organizer_support import (ENV, ORGANIZER, Organizer, Velna, check, example, finish,
                                    read_file, wait_until)

SAMPLE = example("sample.VEL")
RECORDS = SAMPLE.split(b"\r\n")
LISTING = example("sample.MON")
JUNK = b"\r\n~ line noise ~\x00\x7f\xa5\xff\r\n"
HIT_ANY_KEY = "Hit any key to return to system"


def through(n):
    """The sample's stream through record n (1-based)."""
    return b"\r\n".join(RECORDS[:n])


def listing_lines(data):
    return data.count(b"\r\n")


def big_memo_text():
    """Items of four long fields: bursts far beyond velna's 256-character buffer."""
    lines = ["[memo]", "single: a short memo first", "end"]
    for item in range(6):
        for field in range(4):
            lines.append("single: " + (chr(ord("A") + item) + "0123456789" * 25)[:250])
        lines.append("end")
    lines.append("finish")
    return "\n".join(lines) + "\n"


# name, organizer arguments, message, expected capture (None: a prefix of the
# data), listing lines (None: not checked), records read at least.
BACKUP_CASES = [
    ("wrong checksum in record 3", ["--fault", "checksum:3"], "CHECK SUMエラー!",
     through(2) + b"\r\n" + RECORDS[2][:-2] + b"CA", 5),
    ('"!" before record 7', ["--fault", "stop:7"], "１データ転送終了または転送中断",
     through(6) + b"\r\n!", 9),
    ("'\"' before record 7", ["--fault", "error:7"], "転送エラー！", through(6) + b'\r\n"', 9),
    ("junk before record 7", ["--fault", "junk:7"], "受信完了！！",
     through(6) + b"\r\n" + JUNK + b"\r\n".join(RECORDS[6:]), listing_lines(LISTING)),
    ("hang-up at record 7", ["--fault", "hangup:7"], "Device I/O error", None, 9),
]


def run_velna_until(velna, message):
    """Waits for the message; answers a key wait; returns velna's status."""
    if not check(velna.wait_for(message, seconds=30), f"velna shows {message}", velna.text()[-400:]):
        velna.kill()
        return None
    if velna.wait_for(HIT_ANY_KEY, seconds=1):
        return velna.press_until_exit()
    if velna.wait_for("もう一度行いますか？", seconds=5):
        velna.type("N")
        if velna.wait_for("END"):
            velna.wait_for("==> ", after=velna.screen.rfind(b"END"))
        velna.type("3\r")
    return velna.wait_exit()


def backup_case(name, args, message, capture, lines, data=None):
    work = tempfile.mkdtemp(prefix="fault-")
    organizer = Organizer("--speed", "max", *args, *(["--data", data] if data else []), workdir=work)
    velna = Velna(organizer.device, work)
    velna.wait_for("==> ")
    velna.type("1\r")
    velna.wait_for("転送するファイル名を入れてください。")
    velna.type("F\r")
    status = run_velna_until(velna, message)
    check(status == 0, f"{name}: velna exits with status 0", status)
    got = read_file(os.path.join(work, "F.VEL")) or b""
    source = read_file(data) if data and data.endswith(".VEL") else SAMPLE
    if capture is None:
        check(got and (source or b"").startswith(got), f"{name}: the capture is what was read",
              got[-40:])
    else:
        check(got == capture, f"{name}: the capture holds everything read", got[-40:])
    listing = read_file(os.path.join(work, "F.MON")) or b""
    if lines is not None:
        check(LISTING.startswith(listing) and listing_lines(listing) == lines,
              f"{name}: the listing holds the {lines} lines written", listing[-60:])
    ostatus, summary = organizer.stop()
    check(ostatus == 0, f"{name}: the organizer counts no fault of velna's", summary)
    return got


def test_ignored_dc3():
    """An organizer that floods the line past DC3 is slowed by the driver, which
    holds what velna's buffer has no room for: nothing is lost."""
    work = tempfile.mkdtemp(prefix="fault-")
    text = os.path.join(work, "big.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write(big_memo_text())
    data = os.path.join(work, "big.VEL")
    subprocess.run([ORGANIZER, "--data", text, "--export", data], check=True, env=ENV)
    backup_case("DC3 ignored", ["--fault", "ignore-dc3"], "受信完了！！", read_file(data), None,
                data=data)


def restore_case(name, args, screen_text, ends=True):
    work = tempfile.mkdtemp(prefix="fault-")
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "..", "examples", "sample.VEL"),
                os.path.join(work, "R.VEL"))
    organizer = Organizer("--speed", "max", *args, workdir=work)
    velna = Velna(organizer.device, work)
    velna.wait_for("==> ")
    velna.type("2\r")
    velna.wait_for("回復ファイル名を入れてください。")
    velna.type("R\r")
    if ends:
        status = run_velna_until(velna, screen_text)
    else:
        check(wait_until(lambda: "no answer to item 2" in organizer.log_text()),
              f"{name}: the organizer leaves item 2 unanswered")
        check(not velna.wait_for("##", seconds=1.0, after=velna.screen.rfind("てください".encode())),
              f"{name}: velna waits after the first item")
        check(not velna.exited(), f"{name}: velna is still waiting")
        os.kill(velna.pid, signal.SIGINT)
        status = run_velna_until(velna, screen_text)
    check(status == 0, f"{name}: velna exits with status 0", status)
    ostatus, summary = organizer.stop()
    check(ostatus == 0, f"{name}: the organizer counts no fault of velna's", summary)


def main():
    for case in BACKUP_CASES:
        backup_case(*case)
    test_ignored_dc3()
    restore_case("wrong answer to item 2", ["--fault", "wrong-answer:2"], "\r\n#?転送エラー No. 63 ")
    restore_case('"!" in the pause after item 2', ["--fault", "stop-in-pause:2"], "\r\n#W転送中断")
    restore_case("no answer to item 2", ["--fault", "no-answer:2"], "*Break*", ends=False)
    finish()


if __name__ == "__main__":
    main()
