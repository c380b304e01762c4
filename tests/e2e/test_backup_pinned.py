#!/usr/bin/env python3
"""The sample backed up 20 times at the organizer's full speed (--speed max)
with velna and the organizer pinned together to one CPU, so that velna is
often off the CPU while the organizer sends: every capture equals
examples/sample.VEL and every listing examples/sample.MON byte for byte, and
the organizer counts no fault of velna's. Characters that velna's buffer has
no room for wait in the driver; none may be lost."""

import os
import tempfile

from test_organizer_support import (Organizer, Velna, check, choose, example, finish, read_file)

RUNS = 20
QUESTION = "もう一度行いますか？".encode()
HIT_ANY_KEY = b"Hit any key to return to system"


def backup(velna, name):
    """One backup answered N; False as soon as velna ends it with a failure."""
    mark = choose(velna, "1", "転送するファイル名を入れてください。", name)
    if mark is None:
        return False
    while QUESTION not in velna.screen[mark:]:
        if HIT_ANY_KEY in velna.screen[mark:] or (not velna.read_some(60) and velna.exited()):
            return False
    velna.type("N")
    end = len(velna.screen)
    return velna.wait_for("END", after=mark) and velna.wait_for("==> ", after=end)


def main():
    # Children inherit the affinity: the organizer and velna share one CPU.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    work = tempfile.mkdtemp(prefix="pinned-")
    organizer = Organizer("--speed", "max", workdir=work)
    velna = Velna(organizer.device, work)
    try:
        for run in range(1, RUNS + 1):
            name = f"P{run}"
            if not check(backup(velna, name), f"backup {run} completes", velna.text()[-300:]):
                break
            check(read_file(os.path.join(work, name + ".VEL")) == example("sample.VEL"),
                  f"backup {run}: the capture equals examples/sample.VEL")
            check(read_file(os.path.join(work, name + ".MON")) == example("sample.MON"),
                  f"backup {run}: the listing equals examples/sample.MON")
        velna.type("3\r")
        check(velna.wait_exit() == 0, "velna exits with status 0")
    finally:
        velna.kill()
        status, summary = organizer.stop()
    check(status == 0, "the organizer counts no fault of velna's", summary)
    finish()


if __name__ == "__main__":
    main()
