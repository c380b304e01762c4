#!/usr/bin/env python3
"""The real velna against velna-organizer holding the sample, in one run of
both programs: a backup gives examples/sample.VEL and the reviewed listing
examples/sample.MON byte for byte, with one "#" per item and 受信完了！！ on
the screen; a restore of that capture reaches the organizer unchanged, every
item answered (with a pause after every fifth); a restore of another capture
replaces the organizer's memory, so that the next backup returns it."""

import os
import re
import subprocess
import tempfile

from test_organizer_support import (ENV, ORGANIZER, Organizer, Velna, backup, check, example,
                                    finish, read_file, restore, wait_until)

SAMPLE_ITEMS = 18
OTHER_TEXT = """[memo]
kanji: 会議は３時から
end
single: 〒100-0001
end marked
finish
"""


def item_marks(screen, after, before):
    """The row of marks between two texts of the screen."""
    start = screen.find(after)
    end = screen.find(before, start)
    return re.sub(r"[^#W]", "", screen[start + len(after):end]) if start >= 0 and end >= 0 else ""


def main():
    work = tempfile.mkdtemp(prefix="organizer-")
    received = os.path.join(work, "received.VEL")
    organizer = Organizer("--pause-every", "5", "--save", received, workdir=work)
    other = os.path.join(work, "OTHER.VEL")
    with open(os.path.join(work, "other.txt"), "w", encoding="utf-8") as f:
        f.write(OTHER_TEXT)
    subprocess.run([ORGANIZER, "--data", os.path.join(work, "other.txt"), "--export", other],
                   check=True, env=ENV)
    check(organizer.device.startswith("/dev/pts/"), "the organizer prints its device", organizer.device)
    velna = Velna(organizer.device, work)

    mark = len(velna.screen)
    check(backup(velna, "SAMPLE"), "a backup of the sample completes")
    screen = velna.screen[mark:].decode(errors="replace")
    check(read_file(os.path.join(work, "SAMPLE.VEL")) == example("sample.VEL"),
          "SAMPLE.VEL equals examples/sample.VEL")
    check(read_file(os.path.join(work, "SAMPLE.MON")) == example("sample.MON"),
          "SAMPLE.MON equals the reviewed examples/sample.MON")
    marks = item_marks(screen, "ＳＴＯＰキーで中断できます。", "受信完了！！")
    check(marks == "#" * SAMPLE_ITEMS, f"the screen shows {SAMPLE_ITEMS} item marks", marks)
    check("受信完了！！" in screen and "ファイル名【 SAMPLE 】にデータを書き込みました。" in screen,
          "the completion lines are shown")

    mark = len(velna.screen)
    check(restore(velna, "SAMPLE"), "a restore of the capture starts")
    check(velna.wait_for("番号==> ", after=mark + 10, seconds=120), "the restore returns to the menu")
    screen = velna.screen[mark:].decode(errors="replace")
    check(wait_until(lambda: read_file(received) == example("sample.VEL")),
          "the organizer received exactly the capture")
    marks = item_marks(screen, "回復ファイル名を入れてください。", "***** ")
    check(marks == "####W####W####W###", "every item is answered, a pause after every fifth", marks)

    mark = len(velna.screen)
    check(restore(velna, "OTHER"), "a restore of another capture starts")
    check(velna.wait_for("番号==> ", after=mark + 10, seconds=120), "that restore returns to the menu")
    check(wait_until(lambda: read_file(received) == read_file(other)),
          "the organizer received the other capture")

    check(backup(velna, "AGAIN"), "a backup after the restore completes")
    check(read_file(os.path.join(work, "AGAIN.VEL")) == read_file(other),
          "the backup returns what was restored")
    velna.type("3\r")
    check(velna.wait_exit() == 0, "velna exits with status 0")

    status, summary = organizer.stop()
    check(status == 0, "the organizer saw no protocol fault", summary)
    check("4 session(s) (backup, restore, restore, backup)" in summary, "four sessions", summary)
    check("sent 79 records, 20 items, 20 acknowledgements received, 0 pauses" in summary,
          "every item sent was acknowledged", summary)
    check("received 79 records, 20 items, 17 acknowledgements sent, 3 pauses" in summary,
          "every item received was answered", summary)
    check("no protocol fault" in summary, "the summary names no fault", summary)
    finish()


if __name__ == "__main__":
    main()
