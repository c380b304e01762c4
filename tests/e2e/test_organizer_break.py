#!/usr/bin/env python3
"""Ctrl+C (SIGINT) in the middle of a paced backup from velna-organizer:
velna shows *Break*, exits with status 0, and its capture holds every
character it read.

The organizer is stopped (SIGSTOP) after five items, and the break comes
once velna has taken what the line holds and sleeps. Characters may still
be on their way through the pseudo-terminal, or wait in the driver beyond
what velna's receive buffer takes, so how far the capture reaches depends
on the timing; what holds whatever it is: the capture is a prefix of what
the organizer sends, it reaches at least the fifth item, and it holds every
character velna took, which the listing shows: everything velna decoded
while it read is what the capture decodes to, byte for byte."""

import fcntl
import os
import signal
import struct
import subprocess
import tempfile
import termios
import time

from e2e_support import environment, program
from test_organizer_support import Organizer, Velna, check, example, finish, read_file

CAPTURE = program("velna-capture")
ENV = environment()

SAMPLE = example("sample.VEL")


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
    os.kill(velna.pid, signal.SIGINT)
    check(velna.wait_for("*Break*", seconds=10), "velna shows *Break*", velna.text()[-200:])
    status = velna.wait_exit(2)
    if status is None and velna.wait_for("Hit any key to return to system", seconds=1):
        status = velna.press_until_exit()
    check(status == 0, "velna exits with status 0", status)

    capture = read_file(os.path.join(work, "BRK.VEL")) or b""
    listing = read_file(os.path.join(work, "BRK.MON")) or b""
    organizer.proc.send_signal(signal.SIGCONT)
    organizer.stop()
    items = capture.count(b":00000001FF") + capture.count(b":008000017F")
    check(SAMPLE.startswith(capture) and items >= 5,
          "the capture is a prefix of what the organizer sends, with the first five items",
          f"{items} items, ends {capture[-40:]!r}")
    decoded = subprocess.run([CAPTURE, "list", "--sjis", "-"], input=capture,
                             capture_output=True, env=ENV, timeout=60)
    check(decoded.stdout == listing and listing.count(b"\r\n") > 5,
          "the listing velna wrote while it read is what its capture decodes to",
          f"listing {len(listing)} bytes, the capture's {len(decoded.stdout)}; "
          f"{decoded.stderr.decode(errors='replace').strip()}")
    finish()


if __name__ == "__main__":
    main()
