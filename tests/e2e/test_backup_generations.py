#!/usr/bin/env python3
"""velna backup --backup keeps the earlier pair, against the real velna and
velna-organizer: --backup=numbered three times leaves the first two pairs as
NAME.VEL.~1~/NAME.MON.~1~ and ~2~, each pair from one backup; a backup that
does not complete renames nothing; --backup (existing) goes on numbering
where numbered pairs are; --backup=simple keeps NAME.VEL~ and NAME.MON~."""

import os
import shutil
import subprocess
import tempfile

from e2e_support import program
from test_organizer_support import ENV, ORGANIZER, VELNA, Organizer, check, finish, read_file

CAPTURE_TOOL = program("velna-capture")
WAIT = 60
NAME = "TEL"


def memory(number, work):
    """An organizer memory of its own for each backup: (data file, capture, listing)."""
    source = os.path.join(work, f"data{number}.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(f"[telephone]\nkanji: 山田{number}\nsingle: 03-3211-000{number}\nend\nfinish\n")
    capture = os.path.join(work, f"data{number}.VEL")
    listing = os.path.join(work, f"data{number}.MON")
    subprocess.run([ORGANIZER, "--data", source, "--export", capture], check=True, env=ENV)
    subprocess.run([CAPTURE_TOOL, "list", capture, "-o", listing], check=True, env=ENV,
                   capture_output=True)
    return source, (read_file(capture), read_file(listing))


def backup(cwd, source, *options, fault=None):
    faults = ["--fault", fault] if fault else []
    organizer = Organizer("--speed", "max", "--data", source, *faults)
    done = subprocess.run([VELNA, "backup", NAME, "-d", organizer.device, *options], cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, env=ENV, timeout=WAIT)
    organizer.stop()
    return done.returncode, done.stderr.decode("utf-8", errors="replace")


def pairs(cwd):
    """Each pair's suffix ("" for TEL.VEL/TEL.MON) with what its two files hold."""
    found = {}
    for name in sorted(os.listdir(cwd)):
        for ext in (".VEL", ".MON"):
            if name.startswith(NAME + ext):
                found.setdefault(name[len(NAME + ext):], [None, None])[ext == ".MON"] = \
                    read_file(os.path.join(cwd, name))
    return {suffix: tuple(files) for suffix, files in found.items()}


def test_numbered(work):
    cwd = tempfile.mkdtemp(prefix="velna-generations-")
    data = [memory(n, work) for n in range(1, 6)]
    for n in range(3):
        status, text = backup(cwd, data[n][0], "--backup=numbered")
        check(status == 0 and "TEL.VEL and TEL.MON written" in text,
              f"numbered backup {n + 1} completes", f"{status}: {text}")
    check(pairs(cwd) == {"": data[2][1], ".~1~": data[0][1], ".~2~": data[1][1]},
          "three numbered backups: the first two pairs kept as .~1~ and .~2~, each whole",
          repr(sorted(os.listdir(cwd))))

    status, text = backup(cwd, data[3][0], "--backup=numbered", fault="stop:2")
    check(status == 1, "a backup the organizer stops does not complete", f"{status}: {text}")
    left = pairs(cwd)
    check({k: v for k, v in left.items() if k != ".part"} ==
          {"": data[2][1], ".~1~": data[0][1], ".~2~": data[1][1]},
          "a backup that does not complete renumbers nothing", repr(sorted(os.listdir(cwd))))

    status, text = backup(cwd, data[4][0], "--backup")
    check(status == 0, "--backup completes", f"{status}: {text}")
    check({k: v for k, v in pairs(cwd).items() if k != ".part"} ==
          {"": data[4][1], ".~1~": data[0][1], ".~2~": data[1][1], ".~3~": data[2][1]},
          "--backup numbers on where numbered pairs are", repr(sorted(os.listdir(cwd))))
    shutil.rmtree(cwd)


def test_simple_and_none(work):
    cwd = tempfile.mkdtemp(prefix="velna-generations-")
    data = [memory(n, work) for n in range(6, 9)]
    status, _ = backup(cwd, data[0][0])
    status2, _ = backup(cwd, data[1][0], "--backup=simple")
    check(status == 0 and status2 == 0 and pairs(cwd) == {"": data[1][1], "~": data[0][1]},
          "--backup=simple keeps TEL.VEL~ and TEL.MON~", repr(sorted(os.listdir(cwd))))
    status, _ = backup(cwd, data[2][0])
    check(status == 0 and pairs(cwd) == {"": data[2][1], "~": data[0][1]},
          "without --backup the earlier pair is replaced", repr(sorted(os.listdir(cwd))))
    shutil.rmtree(cwd)


def main():
    work = tempfile.mkdtemp(prefix="velna-generations-data-")
    test_numbered(work)
    test_simple_and_none(work)
    shutil.rmtree(work)
    finish()


if __name__ == "__main__":
    main()
