#!/usr/bin/env python3
"""The line settings velna finds on its serial device are the ones it
leaves there: the software organizer's pseudo-terminal is given settings of
its own (115200 baud, two stop bits, no HUPCL, canonical input with echo and
XON/XOFF), then velna runs a command-mode transfer on it; once velna has
ended, every field of the terminal's settings is as before. One row per way
of ending: a backup and a restore that complete, a restore whose wait for
the organizer gives up, and a backup ended by each of SIGTERM, SIGHUP and
SIGINT while the organizer sends."""

import os
import shutil
import signal
import subprocess
import tempfile
import termios
import time

from e2e_support import wait_background
from test_organizer_support import (ENV, VELNA, Organizer, check, example, finish, wait_until)

SAMPLE = example("sample.VEL")
WAIT = 60
I, O, C, L, ISPEED, OSPEED, CC = range(7)


def settings_of(device):
    """The terminal settings of the device, read through a descriptor of
    this script's own (it opens no session: the organizer waits for raw
    mode before it takes an open for one)."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def give_settings(device):
    """Settings unlike velna's in every field it sets. A pseudo-terminal
    keeps CS8 and no parity whatever it is told, so those stay."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        t = termios.tcgetattr(fd)
        t[I] = (t[I] | termios.IXON | termios.IXOFF | termios.ICRNL) & ~termios.INPCK
        t[O] |= termios.OPOST | termios.ONLCR
        t[C] = (t[C] | termios.CSTOPB) & ~termios.HUPCL
        t[L] |= termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN
        t[ISPEED] = t[OSPEED] = termios.B115200
        t[CC][termios.VMIN] = 4
        termios.tcsetattr(fd, termios.TCSANOW, t)
    finally:
        os.close(fd)
    return settings_of(device)


def differences(before, after):
    names = ("iflag", "oflag", "cflag", "lflag", "ispeed", "ospeed", "cc")
    return ", ".join(f"{n} {b!r} -> {a!r}" for n, b, a in zip(names, before, after) if b != a)


# name, organizer arguments, velna arguments after the device, signal, status
CASES = [
    ("a completed backup", ["--speed", "max"], ["backup", "T"], None, 0),
    ("a completed restore", ["--speed", "max"], ["restore", "T"], None, 0),
    ("a restore that gives up waiting", ["--fault", "no-answer:2"], ["restore", "T", "--timeout", "1"],
     None, 1),
    ("a backup ended by SIGTERM", [], ["backup", "T"], signal.SIGTERM, 128 + signal.SIGTERM),
    ("a backup ended by SIGHUP", [], ["backup", "T"], signal.SIGHUP, 128 + signal.SIGHUP),
    ("a backup ended by SIGINT", [], ["backup", "T"], signal.SIGINT, 128 + signal.SIGINT),
]


def test_case(name, organizer_args, args, signum, status):
    cwd = tempfile.mkdtemp(prefix="velna-settings-")
    with open(os.path.join(cwd, "T.VEL"), "wb") as f:
        f.write(SAMPLE)
    # Paced like a 9600-baud line unless --speed max: about 3 s for a backup.
    organizer = Organizer(*organizer_args, workdir=cwd)
    before = give_settings(organizer.device)
    check(before[ISPEED] == termios.B115200 and before[C] & termios.CSTOPB,
          f"{name}: the device takes the test's settings first", repr(before))
    proc = subprocess.Popen([VELNA, *args, "-d", organizer.device], cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
    if signum is not None:
        # velna's DC1 after the start characters: the organizer sends from now on.
        started = wait_until(lambda: "pc>organizer 11 0D" in organizer.log_text(), 10)
        check(started, f"{name}: the organizer starts sending")
        time.sleep(0.3)
        proc.send_signal(signum)
    err = wait_background(proc, WAIT)
    after = settings_of(organizer.device)
    organizer.stop()
    check(proc.returncode == status, f"{name}: status {status}",
          f"status {proc.returncode}: {err.decode(errors='replace')}")
    check(after == before, f"{name}: the device's settings are as velna found them",
          differences(before, after))
    shutil.rmtree(cwd)


def main():
    for case in CASES:
        test_case(*case)
    finish("port settings put back: all checks passed")


if __name__ == "__main__":
    main()
