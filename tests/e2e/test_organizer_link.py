#!/usr/bin/env python3
"""velna-organizer on a serial device (--link), here a pseudo-terminal whose
other side this script plays as the PC. A line like that never shows the PC
closing its port, so a session ends when its conversation is over: a backup
after its last record, a restore with the record that completes it; the
organizer then ends by itself, after one session or after --sessions N."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

from e2e_support import EXAMPLES, Checks, environment, missing_program, program

ORGANIZER = program("velna-organizer")
WAIT = 30
SAMPLE_ITEMS = 18

checks = Checks(report_passes=True)
check = checks.check


def sample():
    with open(os.path.join(EXAMPLES, "sample.VEL"), "rb") as f:
        return f.read()


class Link:
    """A pseudo-terminal pair: the organizer opens the slave as its device,
    this script is the PC on the master."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)

    def read(self, until, seconds=WAIT):
        """Reads until `until(data)` holds; returns what was read."""
        data, deadline = b"", time.monotonic() + seconds
        while not until(data):
            ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                break
            data += os.read(self.master, 4096)
        return data

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def start(link, work, *arguments):
    log = os.path.join(work, "organizer.log")
    proc = subprocess.Popen([ORGANIZER, "--link", link.path, "--speed", "max", "--log", log,
                             *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=environment())
    return proc, log


def wait_for_session(proc, log, number):
    """Until the log shows the `number`th session begun (the device set up)."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline and proc.poll() is None:
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                if f.read().count("-- session: ") >= number:
                    return True
        time.sleep(0.01)
    return False


def ended(proc):
    """(status, standard error) once the organizer has ended by itself."""
    try:
        _, err = proc.communicate(timeout=WAIT)
        return proc.returncode, err.decode(errors="replace")
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate()
        return None, err.decode(errors="replace")


def test_restore_sessions(work):
    link = Link()
    saved = os.path.join(work, "saved.VEL")
    proc, log = start(link, work, "--mode", "restore", "--sessions", "2", "--save", saved)
    for number in (1, 2):
        if not check(wait_for_session(proc, log, number), f"restore session {number} begins"):
            break
        os.write(link.master, b"\r\n\r")
        check(link.read(lambda d: d == b"\x11") == b"\x11",
              f"restore session {number}: DC1 answers the start line")
        os.write(link.master, sample())
        answers = link.read(lambda d: len(d) >= SAMPLE_ITEMS)
        check(answers == b"#" * SAMPLE_ITEMS, f"restore session {number}: every item answered",
              repr(answers))
    status, err = ended(proc)
    check(status == 0 and "2 session(s)" in err and "no protocol fault" in err,
          "the organizer ends by itself after --sessions 2 restores", f"{status} {err}")
    with open(saved, "rb") if os.path.exists(saved) else open(os.devnull, "rb") as f:
        check(f.read() == sample(), "the restore kept the capture whole")
    link.close()


def item_ends(stream, answered):
    """Positions of the item-end records (type 01) complete in `stream` and
    not yet answered."""
    found, at = [], stream.find(b":")
    while at >= 0:
        if at not in answered and len(stream) >= at + 11 and stream[at + 7:at + 9] == b"01":
            found.append(at)
        at = stream.find(b":", at + 1)
    return found


def test_backup_session(work):
    link = Link()
    proc, _ = start(link, work, "--mode", "backup")
    stream = link.read(lambda d: len(d) >= 2)
    check(stream == b"\r\n", "backup: two start characters", repr(stream))
    os.write(link.master, b"\x11\r")
    answered, deadline = set(), time.monotonic() + WAIT
    while proc.poll() is None and time.monotonic() < deadline:
        stream += link.read(lambda d: len(d) > 0, seconds=0.2)
        for at in item_ends(stream, answered):
            answered.add(at)
            os.write(link.master, b"#\r")
    stream += link.read(lambda d: False, seconds=0)
    status, err = ended(proc)
    check(status == 0 and "no protocol fault" in err,
          "backup: the organizer ends by itself after its last record", f"{status} {err}")
    check(stream == b"\r\n" + sample(), "backup: the sample, its transfer end last",
          f"{len(stream)} bytes")
    check(len(answered) == SAMPLE_ITEMS, f"backup: {SAMPLE_ITEMS} items acknowledged",
          str(len(answered)))
    link.close()


def test_refused_devices(work):
    """A device that cannot serve: refused in the system's reasons as the
    programs word them (the locale's own words never appear)."""
    plain = os.path.join(work, "plain")
    with open(plain, "wb"):
        pass
    missing = os.path.join(work, "missing")
    cases = [
        (missing, f"cannot open {missing}: no such file or directory"),
        (plain, f"{plain} is no serial device: not a terminal"),
    ]
    for path, problem in cases:
        proc = subprocess.run([ORGANIZER, "--link", path, "--mode", "backup"], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=WAIT, env=environment())
        err = proc.stderr.decode(errors="replace")
        check(proc.returncode == 2 and err == f"velna-organizer: {problem}\n",
              f"--link {path} is refused with status 2 and its reason", (proc.returncode, err))


def main():
    if missing_program(ORGANIZER):
        return 1
    with tempfile.TemporaryDirectory() as work:
        test_restore_sessions(work)
        test_backup_session(work)
        test_refused_devices(work)
    return checks.summary("velna-organizer on a link: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
