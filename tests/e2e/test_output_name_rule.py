#!/usr/bin/env python3
"""One rule for what an output's name holds, the same for every program
that replaces a file: a table of what is found under T.VEL, run for a
backup (velna backup T), a tool's -o (velna-capture build -o T.VEL) and
the organizer's --export T.VEL, all of which write the sample capture:
- a symbolic link to a file: followed; the file it leads to is replaced
  beside itself (a new file renamed over it) and the link stays;
- a link to no file yet: that file is created, the link stays;
- a FIFO with a reader, a link to a device: written in place, still what
  they were;
- a directory: refused, nothing created.
No .part file is left beside the link nor beside its target. A backup that
does not complete over an earlier capture that T.VEL links to leaves that
capture as it was and what arrived beside it, as its closing line says."""

import os
import shutil
import stat
import subprocess
import tempfile

from e2e_support import EXAMPLES, FifoReader, program
from test_organizer_support import ENV, VELNA, Organizer, check, example, finish, read_file

SAMPLE = example("sample.VEL")
SAMPLE_TEXT = os.path.abspath(os.path.join(EXAMPLES, "sample.txt"))
CAPTURE = program("velna-capture")
ORGANIZER = program("velna-organizer")
WAIT = 60


def run(args, work):
    return subprocess.run(args, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, env=ENV,
                          timeout=WAIT)


def backup(work):
    organizer = Organizer("--speed", "max", workdir=tempfile.mkdtemp(prefix="rule-organizer-"))
    try:
        return run([VELNA, "backup", "T", "-d", organizer.device], work)
    finally:
        organizer.stop()


WRITERS = (
    ("velna backup T", backup),
    ("velna-capture build -o T.VEL",
     lambda work: run([CAPTURE, "build", SAMPLE_TEXT, "-o", "T.VEL"], work)),
    ("velna-organizer --export T.VEL", lambda work: run([ORGANIZER, "--export", "T.VEL"], work)),
)


def link_says(path):
    """What the symbolic link `path` holds; None when it is no link."""
    return os.readlink(path) if os.path.islink(path) else None


def inode(path):
    return os.stat(path).st_ino if os.path.exists(path) else None


def link_to_file(work, elsewhere):
    target = os.path.join(elsewhere, "T.VEL")
    with open(target, "wb") as f:
        f.write(b"older")
    os.symlink(target, os.path.join(work, "T.VEL"))
    before = inode(target)

    def verdict(done):
        yield done.returncode == 0, "completes", done.stderr[-300:]
        yield link_says(os.path.join(work, "T.VEL")) == target, "the link stays", ""
        yield read_file(target) == SAMPLE, "the target holds the new file", ""
        yield inode(target) != before, "the target is replaced by a rename", ""
    return verdict


def link_to_no_file(work, elsewhere):
    target = os.path.join(elsewhere, "NEW.VEL")
    os.symlink(os.path.relpath(target, work), os.path.join(work, "T.VEL"))

    def verdict(done):
        yield done.returncode == 0, "completes", done.stderr[-300:]
        yield os.path.islink(os.path.join(work, "T.VEL")), "the link stays", ""
        yield read_file(target) == SAMPLE, "the target is created with the new file", ""
    return verdict


def fifo(work, elsewhere):
    path = os.path.join(work, "T.VEL")
    reader = FifoReader(path)

    def verdict(done):
        received = reader.stop()
        yield done.returncode == 0, "completes", done.stderr[-300:]
        yield stat.S_ISFIFO(os.lstat(path).st_mode), "still a FIFO", ""
        yield received == SAMPLE, "the FIFO received the whole capture", len(received)
    return verdict


def device(work, elsewhere):
    path = os.path.join(work, "T.VEL")
    os.symlink("/dev/null", path)

    def verdict(done):
        yield done.returncode == 0, "completes", done.stderr[-300:]
        yield link_says(path) == "/dev/null", "the link to the device stays", ""
        yield stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is still a device", ""
    return verdict


def directory(work, elsewhere):
    path = os.path.join(work, "T.VEL")
    os.mkdir(path)

    def verdict(done):
        yield (done.returncode != 0 and b"T.VEL: is a directory" in done.stderr,
               "refused: is a directory", done.stderr[-300:])
        yield os.path.isdir(path) and not os.listdir(path), "the directory stays empty", ""
        yield sorted(os.listdir(work)) == ["T.VEL"], "nothing is created", os.listdir(work)
    return verdict


CASES = (("a link to a file", link_to_file), ("a link to no file yet", link_to_no_file),
         ("a FIFO with a reader", fifo), ("a link to a device", device),
         ("a directory", directory))


def test_unfinished_backup_over_a_link():
    work = tempfile.mkdtemp(prefix="rule-")
    elsewhere = tempfile.mkdtemp(prefix="rule-target-")
    target = os.path.join(elsewhere, "T.VEL")
    with open(target, "wb") as f:
        f.write(b"earlier capture")
    with open(os.path.join(work, "T.MON"), "wb") as f:
        f.write(b"earlier listing")
    os.symlink(target, os.path.join(work, "T.VEL"))
    organizer = Organizer("--speed", "max", "--fault", "checksum:3",
                          workdir=tempfile.mkdtemp(prefix="rule-organizer-"))
    done = run([VELNA, "backup", "T", "-d", organizer.device], work)
    organizer.stop()
    said = done.stderr.decode(errors="replace")
    what = "an unfinished backup, T.VEL a link to an earlier capture"
    check(done.returncode == 1 and f"what arrived is in {target}.part and T.MON.part, the earlier "
          "T.VEL and T.MON are unchanged" in said, f"{what}: the closing line says where", said)
    check(read_file(target) == b"earlier capture" and link_says(os.path.join(work, "T.VEL")) == target,
          f"{what}: the earlier capture and the link stay")
    check(read_file(target + ".part").startswith(SAMPLE[:40]), f"{what}: what arrived is beside it")
    check(not os.path.lexists(os.path.join(work, "T.VEL.part")), f"{what}: nothing beside the link")
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(elsewhere, ignore_errors=True)


def main():
    for label, case in CASES:
        for writer, write in WRITERS:
            work = tempfile.mkdtemp(prefix="rule-")
            elsewhere = tempfile.mkdtemp(prefix="rule-target-")
            verdict = case(work, elsewhere)
            done = write(work)
            for passed, what, detail in verdict(done):
                check(passed, f"{writer}, T.VEL {label}: {what}", detail)
            left = [n for d in (work, elsewhere) for n in os.listdir(d) if n.endswith(".part")]
            check(left == [], f"{writer}, T.VEL {label}: no .part file is left", left)
            shutil.rmtree(work, ignore_errors=True)
            shutil.rmtree(elsewhere, ignore_errors=True)
    test_unfinished_backup_over_a_link()
    finish("one rule for the names of the backup's and the tools' outputs")


if __name__ == "__main__":
    main()
