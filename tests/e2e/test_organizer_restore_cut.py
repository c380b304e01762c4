#!/usr/bin/env python3
"""A restore that does not complete leaves velna-organizer's memory as it
was: after a restore cut short (the organizer's stop in a pause, a wrong
answer to an item) the next backup, by a new velna on the same organizer,
returns the earlier memory, while --save holds the part the restore
received (a prefix of the capture, short of its transfer end)."""

import os
import shutil
import subprocess
import tempfile

from e2e_support import SAMPLE_VEL
from test_organizer_support import (ENV, ORGANIZER, Organizer, Velna, check, choose, example,
                                    finish, read_file, restore, wait_until)

EARLIER_TEXT = """[memo]
kanji: 会議は３時から
end
finish
"""

CASES = (
    ('"!" in the pause after item 2', "stop-in-pause:2", "転送中断"),
    ("wrong answer to item 2", "wrong-answer:2", "転送エラー No. 63 "),
)


def cut_case(name, fault, message):
    work = tempfile.mkdtemp(prefix="restore-cut-")
    shutil.copy(SAMPLE_VEL, os.path.join(work, "R.VEL"))
    earlier_text = os.path.join(work, "earlier.txt")
    with open(earlier_text, "w", encoding="utf-8") as f:
        f.write(EARLIER_TEXT)
    earlier = os.path.join(work, "EARLIER.VEL")
    subprocess.run([ORGANIZER, "--data", earlier_text, "--export", earlier], check=True, env=ENV)
    saved = os.path.join(work, "saved.VEL")
    organizer = Organizer("--speed", "max", "--data", earlier_text, "--fault", fault, "--save", saved,
                          workdir=work)

    velna = Velna(organizer.device, work)
    check(restore(velna, "R"), f"{name}: the restore starts")
    check(velna.wait_for(message), f"{name}: velna shows {message}", velna.text()[-300:])
    check(velna.wait_exit() == 0, f"{name}: velna ends the program with status 0")
    check(wait_until(lambda: "the restore did not complete: the memory is kept" in organizer.log_text()),
          f"{name}: the organizer keeps its memory", organizer.log_text()[-400:])
    part = read_file(saved)
    sample = example("sample.VEL")
    check(part and sample.startswith(part) and len(part) < len(sample),
          f"{name}: --save holds the part received, a prefix of the capture", part)

    # A memory that lacks its transfer end would hold the backup until
    # velna's 120 s timeout: wait for the closing question well short of it.
    velna = Velna(organizer.device, work)
    mark = choose(velna, "1", "転送するファイル名を入れてください。", "AFTER")
    done = mark is not None and velna.wait_for("もう一度行いますか？", seconds=60, after=mark)
    if check(done, f"{name}: a backup after the cut restore completes", velna.text()[-300:]):
        velna.type("N")
        velna.wait_for("==> ", after=velna.screen.rfind("もう一度".encode()))
        check(read_file(os.path.join(work, "AFTER.VEL")) == read_file(earlier),
              f"{name}: the backup returns the earlier memory")
        velna.type("3\r")
        check(velna.wait_exit() == 0, f"{name}: velna exits with status 0")
    velna.kill()
    status, summary = organizer.stop()
    check(status == 0, f"{name}: the organizer counts no fault of velna's", summary)


def main():
    for case in CASES:
        cut_case(*case)
    finish()


if __name__ == "__main__":
    main()
