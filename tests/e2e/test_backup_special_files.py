#!/usr/bin/env python3
"""A backup to a name whose NAME.VEL or NAME.MON is a FIFO or a symbolic link
to a character device, against the real velna and velna-organizer: the
special file is written in place and stays what it was (a rename would have
put a plain file in its stead), and what it received is the whole capture;
the other file takes its name as usual and no .part file is left."""

import os
import shutil
import stat
import tempfile

from e2e_support import FifoReader
from test_organizer_support import (Organizer, Velna, backup, check, example, finish,
                                    read_file)

SAMPLE = example("sample.VEL")
LISTING = example("sample.MON")
NAME = "F"


def run_case(label, special):
    """`special`: the extension (".VEL" or ".MON") made a FIFO, or made a
    symbolic link to /dev/zero; the other file holds an earlier backup."""
    work = tempfile.mkdtemp(prefix="special-")
    kind, ext = special
    path = os.path.join(work, NAME + ext)
    other = os.path.join(work, NAME + (".MON" if ext == ".VEL" else ".VEL"))
    with open(other, "wb") as f:
        f.write(b"earlier")
    reader = None
    if kind == "fifo":
        reader = FifoReader(path)
    else:
        os.symlink("/dev/zero", path)
    organizer = Organizer()
    try:
        velna = Velna(organizer.device, work)
        check(backup(velna, NAME), f"{label}: the backup completes", velna.text()[-300:])
        velna.type("3\r")
        check(velna.wait_exit() == 0, f"{label}: velna ends with status 0")
        received = reader.stop() if reader else None
        reader = None
        mode = os.lstat(path).st_mode
        if kind == "fifo":
            check(stat.S_ISFIFO(mode), f"{label}: {NAME}{ext} is still a FIFO", oct(mode))
            want = SAMPLE if ext == ".VEL" else LISTING
            check(received == want, f"{label}: the FIFO received the whole file",
                  f"{len(received)} bytes: {received[-60:]!r}")
        else:
            check(stat.S_ISLNK(mode) and os.readlink(path) == "/dev/zero",
                  f"{label}: {NAME}{ext} is still the link to /dev/zero", oct(mode))
        want_other = LISTING if ext == ".VEL" else SAMPLE
        check(read_file(other) == want_other, f"{label}: {os.path.basename(other)} is replaced")
        left = sorted(n for n in os.listdir(work) if n.endswith(".part"))
        check(left == [], f"{label}: no .part file is left", left)
        check(stat.S_ISCHR(os.stat("/dev/zero").st_mode), f"{label}: /dev/zero is a device")
    finally:
        if reader:
            reader.stop()
        organizer.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    for label, special in (("capture into a FIFO", ("fifo", ".VEL")),
                           ("listing into a FIFO", ("fifo", ".MON")),
                           ("capture to a link to /dev/zero", ("link", ".VEL")),
                           ("listing to a link to /dev/zero", ("link", ".MON"))):
        run_case(label, special)
    finish("all checks of backups to special files passed")


if __name__ == "__main__":
    main()
