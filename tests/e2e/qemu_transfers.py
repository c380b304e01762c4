"""The transfers both driver tests run on their guest, with their checks.
Not a test itself (ctest runs test_*.py only)."""

import os
import sys
import time

import qemu_support as q
from e2e_support import EXAMPLES, missing_program, program

FAST_BACKUPS = 10


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


SAMPLE_VEL = example("sample.VEL")
SAMPLE_MON = example("sample.MON")


def cannot_run():
    """True, with the reasons on standard error, when the guests cannot run
    here: that is a failure, never a skip."""
    missing = q.missing_tools()
    for problem in missing:
        print(problem, file=sys.stderr)
    if missing:
        print("the tests on real serial drivers cannot run on this machine: run scripts/setup",
              file=sys.stderr)
    return bool(missing) or missing_program(program("velna")) or \
        missing_program(program("velna-organizer"))


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Transfers:
    """The common transfers on one rig; `stops` collects the stop bits of
    each open of the port, for the line check."""

    def __init__(self, rig, work, check, proc_flags):
        self.rig = rig
        self.work = work
        self.check = check
        self.proc_flags = proc_flags   # the guest's /proc shows the port's lines
        self.stops = []

    def organizer_ok(self, what, transfer):
        status, err = transfer.organizer
        self.check(status == 0 and "no protocol fault" in err,
                   f"{what}: the organizer ended by itself and saw no protocol fault",
                   f"{status} {err}")

    def flags_ok(self, what, transfer):
        """DTR on and RTS off in every sample while the port is open, both off
        after velna ends."""
        if not self.proc_flags:
            return
        flags = transfer.flags
        self.check(any("DTR" in f for f in flags),
                   f"{what}: /proc shows DTR on while velna has the port", repr(flags))
        self.check(all("RTS" not in f for f in flags), f"{what}: /proc never shows RTS on",
                   repr(flags))
        self.check(bool(flags) and not flags[-1] & {"DTR", "RTS"},
                   f"{what}: /proc shows DTR and RTS off after velna ends", repr(flags[-1:]))

    def backup(self):
        transfer = self.rig.backup("SAMPLE")
        self.stops.append(2)
        self.check(transfer.status == 0, "backup: velna exits with status 0",
                   repr(transfer.screen[-300:]))
        self.check(transfer.capture == SAMPLE_VEL, "backup: the capture is examples/sample.VEL")
        self.check(transfer.listing == SAMPLE_MON, "backup: the listing is examples/sample.MON")
        self.organizer_ok("backup", transfer)
        self.flags_ok("backup", transfer)

    def restores(self):
        """Restores of the backup's capture, plain and with pauses."""
        for what, extra in (("restore", ()), ("restore with pauses", ("--pause-every", "3"))):
            saved = os.path.join(self.work, f"saved-{len(self.stops)}.VEL")
            transfer = self.rig.restore("SAMPLE", saved, *extra)
            self.stops.append(1)
            self.check(transfer.status == 0, f"{what}: velna exits with status 0",
                       repr(transfer.screen[-300:]))
            self.check(transfer.screen.count(q.TITLE) == 2, f"{what}: velna returns to the menu",
                       repr(transfer.screen[-300:]))
            self.check(read(saved) == SAMPLE_VEL,
                       f"{what}: the organizer received the capture unchanged")
            self.organizer_ok(what, transfer)
            self.flags_ok(what, transfer)
            if extra:
                self.check(b"##W##W##W" in transfer.screen, f"{what}: the pauses are shown",
                           repr(transfer.screen[-300:]))

    def fast_backups(self):
        broken = []
        for number in range(FAST_BACKUPS):
            transfer = self.rig.backup(f"FAST{number}", "--speed", "max")
            self.stops.append(2)
            if transfer.status != 0 or transfer.capture != SAMPLE_VEL:
                broken.append(transfer.screen[-100:])
        self.check(not broken, f"--speed max: {FAST_BACKUPS} of {FAST_BACKUPS} backups whole",
                   f"{len(broken)} broken, their screens end {broken!r}")

    def lines(self, what, states):
        raised = q.judge_lines(self.check, what, states, self.stops)
        print(f"{what}: RTS was on at open, before velna lowered it, in {raised} of "
              f"{len(self.stops)} opens")


def timed(what, started):
    print(f"{what}: {time.monotonic() - started:.1f} s")
