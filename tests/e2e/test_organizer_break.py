#!/usr/bin/env python3
"""Ctrl+C (SIGINT) in the middle of a paced backup from velna-organizer:
velna shows *Break*, exits with status 0, and its capture holds every
character it read: the start of what the organizer sent after its two start
characters, at least the first five items, at most a character short."""

import os
import signal
import tempfile
import time

from test_organizer_support import Organizer, Velna, check, example, finish, read_file

SAMPLE = example("sample.VEL")


def sent_by_organizer(log_text, before):
    """The bytes the organizer's log shows as sent before a monotonic time."""
    sent, origin = bytearray(), None
    for line in log_text.splitlines():
        fields = line.split(None, 2)
        if origin is None and "times count from" in line:
            origin = float(line.split("times count from ")[1].split()[0])
        if len(fields) == 3 and fields[1] == "organizer>pc" and origin + float(fields[0]) < before:
            sent += bytes.fromhex(fields[2].split("  |")[0])
    return bytes(sent)


def main():
    work = tempfile.mkdtemp(prefix="break-")
    organizer = Organizer(workdir=work)
    velna = Velna(organizer.device, work)
    velna.wait_for("==> ")
    velna.type("1\r")
    velna.wait_for("転送するファイル名を入れてください。")
    velna.type("BRK\r")
    check(velna.wait_for("#####", seconds=60), "five items arrive")
    broke = time.monotonic()
    os.kill(velna.pid, signal.SIGINT)
    check(velna.wait_for("*Break*", seconds=10), "velna shows *Break*", velna.text()[-200:])
    status = velna.wait_exit(2)
    if status is None and velna.wait_for("Hit any key to return to system", seconds=1):
        status = velna.press_until_exit()
    check(status == 0, "velna exits with status 0", status)

    capture = read_file(os.path.join(work, "BRK.VEL")) or b""
    organizer.stop()
    sent = sent_by_organizer(organizer.log_text(), broke)[2:]
    items = capture.count(b":00000001FF") + capture.count(b":008000017F")
    check(SAMPLE.startswith(capture) and items >= 5, "the capture holds the first five items",
          f"{items} items, ends {capture[-40:]!r}")
    check(capture.startswith(sent[:-1]) and SAMPLE.startswith(capture),
          "the capture holds every character sent before the break",
          f"sent {len(sent)}, captured {len(capture)}")
    finish()


if __name__ == "__main__":
    main()
