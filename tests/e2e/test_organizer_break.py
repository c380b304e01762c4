#!/usr/bin/env python3
"""Ctrl+C (SIGINT) in the middle of a paced backup from velna-organizer:
velna shows *Break*, exits with status 0, and its capture holds every
character it read.

Characters velna has not taken yet may still wait in the pseudo-terminal,
so how far the capture reaches depends on when the break lands. To know
exactly what velna has read, the organizer is stopped (SIGSTOP) after five
items, and the break comes once the line's input queue is empty and velna
sleeps: everything the organizer's log shows as sent before the stop (after
its two start characters) is then read and must be in the capture, except
when the stop fell inside a pair of hexadecimal characters: a record's
characters are taken and captured in pairs, so a lone first character of a
pair is read but not yet captured. (The log can lag behind the line by the
characters written just before the stop, so it gives a lower bound.)"""

import fcntl
import os
import signal
import struct
import tempfile
import termios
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


def captured_of(sent):
    """What the capture holds once velna has read `sent`: all of it, less a
    trailing first character of a pair inside a record."""
    colon = sent.rfind(b":")
    if colon < 0:
        return sent
    inside = sent[colon + 1:]
    length = int(inside[:2], 16) if len(inside) >= 2 else 0
    record_chars = 2 * (5 + length)
    if len(inside) % 2 == 1 and (len(inside) < 2 or len(inside) < record_chars):
        return sent[:-1]
    return sent


def waiting_on_line(device):
    """Characters in the line's input queue that nobody has read yet."""
    fd = os.open(device, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]
    finally:
        os.close(fd)


def sleeping(pid):
    """True when the process is in an interruptible sleep (state S)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "S"


def drained(velna, device, samples=3):
    """True once velna has taken everything the line holds and waits for
    more, seen in `samples` checks in a row 20 ms apart (velna's screen is
    read meanwhile so that its console never blocks it)."""
    deadline, seen = time.monotonic() + 30, 0
    while seen < samples:
        if time.monotonic() > deadline or velna.exited():
            return False
        velna.read_some(0.02)
        seen = seen + 1 if waiting_on_line(device) == 0 and sleeping(velna.pid) else 0
    return True


def main():
    work = tempfile.mkdtemp(prefix="break-")
    organizer = Organizer(workdir=work)
    velna = Velna(organizer.device, work)
    velna.wait_for("==> ")
    velna.type("1\r")
    velna.wait_for("転送するファイル名を入れてください。")
    velna.type("BRK\r")
    check(velna.wait_for("#####", seconds=60), "five items arrive")
    organizer.proc.send_signal(signal.SIGSTOP)
    check(drained(velna, organizer.device), "velna takes everything the line holds")
    broke = time.monotonic()
    os.kill(velna.pid, signal.SIGINT)
    check(velna.wait_for("*Break*", seconds=10), "velna shows *Break*", velna.text()[-200:])
    status = velna.wait_exit(2)
    if status is None and velna.wait_for("Hit any key to return to system", seconds=1):
        status = velna.press_until_exit()
    check(status == 0, "velna exits with status 0", status)

    capture = read_file(os.path.join(work, "BRK.VEL")) or b""
    organizer.proc.send_signal(signal.SIGCONT)
    organizer.stop()
    sent = sent_by_organizer(organizer.log_text(), broke)[2:]
    items = capture.count(b":00000001FF") + capture.count(b":008000017F")
    check(SAMPLE.startswith(capture) and items >= 5, "the capture holds the first five items",
          f"{items} items, ends {capture[-40:]!r}")
    check(len(sent) > 2 and capture.startswith(captured_of(sent)) and SAMPLE.startswith(capture),
          "the capture holds every character sent before the break",
          f"sent {len(sent)}, captured {len(capture)}")
    finish()


if __name__ == "__main__":
    main()
