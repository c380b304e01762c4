#!/usr/bin/env python3
"""A stop request in the middle of a command-mode backup (velna backup T)
against the software organizer: SIGINT, SIGTERM and SIGHUP, to a new name
and over an earlier pair, as one table. Every stop finishes the files as
the break key does: the capture holds what arrived (a non-empty prefix of
the sample's stream), the listing is that capture's listing (as
velna-capture list writes it), and the last line tells where they are and
how many characters arrived, as many as the capture holds on disk.

The organizer sends at 2400 baud (about 12 s for the sample); the signal
is sent once its log shows a few items sent, so that it lands in the
middle of the transfer."""

import os
import re
import shutil
import signal
import subprocess
import tempfile

from e2e_support import wait_background
from test_organizer_support import (ENV, ORGANIZER, VELNA, Organizer, check, example, finish,
                                    read_file, wait_until)

VELNA_CAPTURE = os.path.join(os.path.dirname(ORGANIZER), "velna-capture")
SAMPLE = example("sample.VEL")
NAME = "T"
EARLIER_VEL = b"earlier capture\r\n"
EARLIER_MON = b"earlier listing\r\n"
# The characters the organizer has sent (its log has a line for each) when
# the signal goes: some items, well short of the sample's 2553.
SENT_BEFORE_SIGNAL = 500
WAIT = 60

NEW = "T.VEL and T.MON hold what arrived"
BESIDE = "what arrived is in T.VEL.part and T.MON.part, the earlier T.VEL and T.MON are unchanged"

# signal, earlier pair, what the last line reports, where it says the files are.
CASES = [
    (signal.SIGINT, False, "*Break*", NEW),
    (signal.SIGTERM, False, "Terminated (SIGTERM)", NEW),
    (signal.SIGHUP, False, "Terminated (SIGHUP)", NEW),
    (signal.SIGINT, True, "*Break*", BESIDE),
    (signal.SIGTERM, True, "Terminated (SIGTERM)", BESIDE),
    (signal.SIGHUP, True, "Terminated (SIGHUP)", BESIDE),
]


def sent_characters(organizer):
    return organizer.log_text().count(" organizer>pc ")


def listing_of(capture, work):
    """The listing velna-capture list writes for the bytes `capture`."""
    source = os.path.join(work, "given.VEL")
    listing = os.path.join(work, "given.MON")
    with open(source, "wb") as f:
        f.write(capture)
    subprocess.run([VELNA_CAPTURE, "list", source, "-o", listing], env=ENV, capture_output=True,
                   timeout=WAIT)
    return read_file(listing)


def stopped_backup(signum, work):
    """Runs velna backup T, signalled mid-transfer: (signalled in time,
    status, last line)."""
    organizer = Organizer("--speed", "2400", workdir=work)
    proc = subprocess.Popen([VELNA, "backup", NAME, "-d", organizer.device], cwd=work,
                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
    in_time = wait_until(lambda: sent_characters(organizer) >= SENT_BEFORE_SIGNAL, WAIT)
    proc.send_signal(signum)
    err = wait_background(proc, WAIT)
    organizer.stop()
    lines = err.decode("utf-8", errors="replace").splitlines()
    return in_time, proc.returncode, lines[-1] if lines else ""


def run_case(signum, earlier, report, placement):
    label = f"{signal.Signals(signum).name}, {'an earlier pair' if earlier else 'a new name'}"
    work = tempfile.mkdtemp(prefix="velna-stops-")
    try:
        if earlier:
            for ext, data in ((".VEL", EARLIER_VEL), (".MON", EARLIER_MON)):
                with open(os.path.join(work, NAME + ext), "wb") as f:
                    f.write(data)
        in_time, status, last = stopped_backup(signum, work)
        check(in_time, f"{label}: the organizer was sending when the signal went")
        check(status == 128 + signum, f"{label}: status {128 + signum}", f"status {status}: {last}")
        check(last.startswith(f"velna: {report}; {placement}; "), f"{label}: the last line", last)
        kept = ".part" if earlier else ""
        capture = read_file(os.path.join(work, NAME + ".VEL" + kept))
        listing = read_file(os.path.join(work, NAME + ".MON" + kept))
        check(capture and SAMPLE.startswith(capture) and len(capture) < len(SAMPLE),
              f"{label}: the capture is a non-empty prefix of what the organizer sent",
              "missing" if capture is None else f"{len(capture)} bytes")
        check(capture is not None and listing == listing_of(capture, work),
              f"{label}: the listing is that capture's listing",
              "missing" if listing is None else f"{len(listing)} bytes")
        received = re.search(r"; (\d+) items?, (\d+) characters? received$", last)
        check(received is not None and capture is not None and int(received[2]) == len(capture),
              f"{label}: the characters the last line counts are the capture's on disk",
              f"{last!r}, {0 if capture is None else len(capture)} bytes on disk")
        if earlier:
            check(read_file(os.path.join(work, NAME + ".VEL")) == EARLIER_VEL and
                  read_file(os.path.join(work, NAME + ".MON")) == EARLIER_MON,
                  f"{label}: the earlier pair is unchanged")
        else:
            check(not any(os.path.exists(os.path.join(work, NAME + ext))
                          for ext in (".VEL.part", ".MON.part")),
                  f"{label}: no partial files beside a new pair")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    for case in CASES:
        run_case(*case)
    finish("all checks of stopped backups passed")


if __name__ == "__main__":
    main()
