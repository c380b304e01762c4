#!/usr/bin/env python3
"""The names of a capture and its listing against the real velna and
velna-organizer: in the command mode a NAME ending in .VEL in any case is
the capture itself, its listing's extension in the same case (backup, the
restore that sends it back, and velna-capture check, which compares the
listing beside it); any other NAME gets .VEL and .MON. The menu takes the
typed name as it is and adds .VEL and .MON."""

import os
import shutil
import subprocess
import tempfile

from e2e_support import program
from test_organizer_support import ENV, VELNA, Organizer, check, example, finish, read_file

SAMPLE = example("sample.VEL")
LISTING = example("sample.MON")
CAPTURE_TOOL = program("velna-capture")
WAIT = 60

# NAME as given, then the capture and the listing it names.
NAMES = [
    ("low.vel", "low.vel", "low.mon"),
    ("LOW.VEL", "LOW.VEL", "LOW.MON"),
    ("Low.Vel", "Low.Vel", "Low.Mon"),
    ("low", "low.VEL", "low.MON"),
    ("x.vel.VEL", "x.vel.VEL", "x.vel.MON"),
    ("表.vel", "表.vel", "表.mon"),
]


def run(args, cwd):
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, env=ENV,
                          timeout=WAIT)
    return done.returncode, done.stderr.decode("utf-8", errors="replace")


def test_backup(name, capture, listing):
    cwd = tempfile.mkdtemp(prefix="velna-names-")
    organizer = Organizer("--speed", "max")
    status, text = run([VELNA, "backup", name, "-d", organizer.device], cwd)
    organizer.stop()
    check(status == 0 and f" {capture} and {listing} written; 18 items" in text,
          f"backup {name}: the closing line names {capture} and {listing}", f"{status}: {text}")
    check(sorted(os.listdir(cwd)) == sorted([capture, listing]),
          f"backup {name}: only {capture} and {listing} are written", repr(os.listdir(cwd)))
    check(read_file(os.path.join(cwd, capture)) == SAMPLE and
          read_file(os.path.join(cwd, listing)) == LISTING,
          f"backup {name}: the sample's capture and listing")
    # check compares the listing beside the capture: a damaged one is told.
    with open(os.path.join(cwd, capture), "wb") as f:
        f.write(SAMPLE)
    with open(os.path.join(cwd, listing), "wb") as f:
        f.write(LISTING[:100])
    done = subprocess.run([CAPTURE_TOOL, "check", capture], cwd=cwd, capture_output=True,
                          env=ENV, timeout=WAIT)
    out = done.stdout.decode("utf-8", errors="replace")
    check(done.returncode == 1 and f"{listing} is not the listing of this capture" in out,
          f"check {capture}: the listing beside it is {listing}", f"{done.returncode}: {out}")
    shutil.rmtree(cwd)


def test_restore(name, capture, _listing):
    cwd = tempfile.mkdtemp(prefix="velna-names-")
    with open(os.path.join(cwd, capture), "wb") as f:
        f.write(SAMPLE)
    organizer_dir = tempfile.mkdtemp(prefix="velna-names-organizer-")
    saved = os.path.join(organizer_dir, "saved.VEL")
    organizer = Organizer("--save", saved, workdir=organizer_dir)
    status, text = run([VELNA, "restore", name, "-d", organizer.device], cwd)
    organizer.stop()
    check(status == 0 and text.startswith(f"velna: restore complete; restore of {capture}: 18 items"),
          f"restore {name}: sends {capture}", f"{status}: {text}")
    check(read_file(saved) == SAMPLE, f"restore {name}: the organizer received the capture")
    shutil.rmtree(cwd)
    shutil.rmtree(organizer_dir)


def test_menu_takes_the_typed_name():
    cwd = tempfile.mkdtemp(prefix="velna-names-")
    organizer = Organizer("--speed", "max")
    done = subprocess.run([VELNA, "--device", organizer.device], cwd=cwd, input=b"1\nlow.vel\nN\n3\n",
                          capture_output=True, env=ENV, timeout=WAIT)
    organizer.stop()
    check(done.returncode == 0 and sorted(os.listdir(cwd)) == ["low.vel.MON", "low.vel.VEL"],
          "the menu's backup low.vel writes low.vel.VEL and low.vel.MON",
          f"{done.returncode}: {os.listdir(cwd)} {done.stderr[-300:]!r}")
    check(read_file(os.path.join(cwd, "low.vel.VEL")) == SAMPLE, "the menu's capture is the sample's")
    shutil.rmtree(cwd)


def main():
    for case in NAMES:
        test_backup(*case)
        test_restore(*case)
    test_menu_takes_the_typed_name()
    finish()


if __name__ == "__main__":
    main()
