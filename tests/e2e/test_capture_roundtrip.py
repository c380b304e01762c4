#!/usr/bin/env python3
"""The round trip of entries written on the PC: `velna-capture build` of a
text, a restore of that capture by the real velna into velna-organizer, a
backup out of it in the same run, then `velna-capture list` of the capture
the backup stored. The listing shows the entries that were written, and it
is byte for byte the listing the live backup wrote."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_organizer_support as support  # noqa: E402
from e2e_support import run_capture  # noqa: E402

check = support.check

TEXT = """\
[telephone]
kanji: 中村美咲
reading: ﾅｶﾑﾗ ﾐｻｷ
single: 090-8765-4321
end marked

kanji: 木村歯科
single: 〒150-0001
end

[memo]
kanji: 会議は十時から
end

[schedule]
single: 2026-12-24 18:00
kanji: 忘年会
end

finish
"""

# The field lines a listing must show for TEXT (UTF-8, each with its blank).
FIELDS = ["中村美咲 ", "読み;ﾅｶﾑﾗ ﾐｻｷ ", "090-8765-4321 ", "[ﾏｰｸ付ﾃﾞｰﾀ]", "木村歯科 ",
          "〒150-0001 ", "会議は十時から ", "2026-12-24 18:00 ", "忘年会 "]


def capture_tool(*args):
    return run_capture(*args, env=support.ENV)


# Organizer faults, and the message each backup ends with.
# Organizer faults, the message each backup ends with, and what check finds
# in the capture (None: nothing, the organizer's stop ends it).
FAULTS = [("checksum:5", "CHECK SUMエラー!", ": checksum of the "),
          ("stop:7", "１データ転送終了または転送中断", None),
          ("error:3", "転送エラー！", ": transfer-error character"),
          ("junk:4", "受信完了！！", " of junk between records")]


def main():
    with tempfile.TemporaryDirectory(prefix="roundtrip-") as work:
        round_trip(work)
    for fault, message, finding in FAULTS:
        with tempfile.TemporaryDirectory(prefix="fault-") as work:
            faulty_backup(work, fault, message, finding)
    support.finish()


def faulty_backup(work, fault, message, finding):
    """A backup of the sample that the organizer spoils: list of the capture
    is still the live backup's listing, with the backup's message, and check
    finds the fault."""
    organizer = support.Organizer("--fault", fault, workdir=work)
    velna = support.Velna(organizer.device, work)
    try:
        check(support.backup(velna, "F"), f"{fault}: velna backs up", velna.text()[-400:])
        check(message in velna.text(), f"{fault}: velna shows {message}", velna.text()[-400:])
        velna.type("3\r")
        velna.wait_exit()
    finally:
        velna.kill()
        organizer.stop()
    listed = capture_tool("list", "--sjis", os.path.join(work, "F.VEL"))
    check(listed.stdout == support.read_file(os.path.join(work, "F.MON")),
          f"{fault}: list of the capture equals the live backup's listing")
    check(listed.stderr.decode() == message + "\n", f"{fault}: list ends with the same message",
          listed.stderr.decode(errors="replace"))
    checked = capture_tool("check", os.path.join(work, "F.VEL"))
    if finding is None:
        check(checked.returncode == 0 and b"ends with: organizer's stop\n" in checked.stdout,
              f"{fault}: check: the capture ends with the organizer's stop", checked.stdout)
    else:
        check(checked.returncode == 1 and finding.encode() in checked.stdout,
              f"{fault}: check finds it", checked.stdout)


def round_trip(work):
    text = os.path.join(work, "entries.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write(TEXT)
    built = capture_tool("build", text, "-o", os.path.join(work, "NEW.VEL"))
    if not check(built.returncode == 0, "build of the entries", built.stderr):
        return

    # Paced like the line: unpaced, velna's receive buffer may overflow while it
    # scans between records, where it sends no DC3.
    organizer = support.Organizer(workdir=work)
    velna = support.Velna(organizer.device, work)
    try:
        check(support.restore(velna, "NEW"), "velna restores NEW into the organizer", velna.text()[-400:])
        mark = len(velna.screen)
        check(velna.wait_for("==> ", after=mark), "the restore returns to the menu", velna.text()[-400:])
        # Answered N: the helper returns once the menu is back, files closed.
        check(support.backup(velna, "OUT"), "velna backs up OUT from the organizer, back at the menu",
              velna.text()[-400:])
        velna.type("3\r")
        check(velna.wait_exit() == 0, "velna exits with status 0")
    finally:
        velna.kill()
        status, summary = organizer.stop()
    check(status == 0, "the organizer saw the conversation the protocol describes", summary)

    out_vel = os.path.join(work, "OUT.VEL")
    listed = capture_tool("list", "--sjis", out_vel)
    check(listed.returncode == 0 and listed.stderr.decode() == "受信完了！！\n",
          "list of the backup's capture completes", listed.stderr)
    check(listed.stdout == support.read_file(os.path.join(work, "OUT.MON")),
          "list of the capture equals the listing the live backup wrote")
    listing = capture_tool("list", "--utf8", out_vel).stdout.decode("utf-8", errors="replace")
    lines = listing.split("\r\n")
    for field in FIELDS:
        check(field in lines, f"the listing shows {field.strip()!r}", listing)
    check(lines.count("-----*") == 4, "the listing shows the four items", listing)
    same = capture_tool("diff", os.path.join(work, "NEW.VEL"), out_vel)
    check(same.returncode == 0 and same.stdout == b"",
          "diff: the backup holds the items that were restored", same.stdout.decode(errors="replace"))


if __name__ == "__main__":
    main()
