#!/usr/bin/env python3
"""`velna-capture build` writes only captures that restore, and fits text
typed on today's machines: the sample's text without its last block and the
JSON export of the sample without its calendar block (removed by jq) each
build into a capture that `velna-capture check` finds whole, with the
transfer end build added and told; each is restored by the real velna into
velna-organizer and backed up again, and the backup holds the same items.
An item typed with an input method (full-width katakana reading, full-width
digits) is fitted, each field told on standard error, --quiet their count;
a character the organizer cannot hold is refused with its item, its field's
kind and its U+ code."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_organizer_support as support  # noqa: E402
from e2e_support import SAMPLE_TXT, SAMPLE_VEL, run_capture  # noqa: E402

check = support.check

# An item as an input method types it, added to the sample's telephone book.
TYPED = """\
[telephone]
kanji: 佐藤花子
reading: サトウ　ハナコ
single: ０４５－６８１－２２３０
end
"""


def capture_tool(*args, stdin=None):
    return run_capture(*args, env=support.ENV, stdin=stdin)


def sample_text_without_its_end():
    """The sample's text, its last statement ([calendar]) left out, and the
    item typed with an input method before it."""
    with open(SAMPLE_TXT, encoding="utf-8") as f:
        lines = f.read().splitlines()
    check(lines[-1] == "[calendar]", "the sample's text ends with its calendar block", lines[-1])
    return "\n".join(lines[:-1]) + "\n\n" + TYPED


def restores(work, name):
    """Restores NAME.VEL into the software organizer, backs it up as OUT, and
    compares the two: the backup holds the items restored."""
    organizer = support.Organizer(workdir=work)
    velna = support.Velna(organizer.device, work)
    try:
        check(support.restore(velna, name), f"{name}: velna restores it into the organizer",
              velna.text()[-400:])
        mark = len(velna.screen)
        check(velna.wait_for("==> ", after=mark), f"{name}: the restore returns to the menu",
              velna.text()[-400:])
        check("1 damage finding" not in velna.text(), f"{name}: velna sends it unrefused",
              velna.text()[-400:])
        check(support.backup(velna, "OUT"), f"{name}: velna backs it up again", velna.text()[-400:])
        velna.type("3\r")
        check(velna.wait_exit() == 0, f"{name}: velna exits with status 0")
    finally:
        velna.kill()
        status, summary = organizer.stop()
    check(status == 0, f"{name}: the organizer saw the conversation the protocol describes", summary)
    same = capture_tool("diff", os.path.join(work, name + ".VEL"), os.path.join(work, "OUT.VEL"))
    check(same.returncode == 0 and same.stdout == b"",
          f"{name}: diff: the backup holds the items that were restored",
          same.stdout.decode(errors="replace"))
    listed = capture_tool("list", "--utf8", os.path.join(work, "OUT.VEL"))
    return listed.stdout.decode("utf-8", errors="replace")


def whole(work, name, built):
    """The build succeeded, told the transfer end it added, and check finds
    the capture whole."""
    path = os.path.join(work, name + ".VEL")
    stderr = built.stderr.decode("utf-8", errors="replace")
    check(built.returncode == 0, f"{name}: build writes the capture", stderr)
    check("without a transfer end (finish); one is added" in stderr,
          f"{name}: build tells the transfer end it adds", stderr)
    checked = capture_tool("check", path)
    check(checked.returncode == 0 and b"ends with: transfer end\n" in checked.stdout and
          b"findings: 0\n" in checked.stdout, f"{name}: check finds the capture whole", checked.stdout)
    return stderr


def text_without_finish(work):
    text = os.path.join(work, "typed.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write(sample_text_without_its_end())
    stderr = whole(work, "TEXT", capture_tool("build", text, "-o", os.path.join(work, "TEXT.VEL")))
    for told in ["item 1 of [telephone], reading field: 'サトウ　ハナコ' → 'ｻﾄｳ ﾊﾅｺ'",
                 "item 1 of [telephone], single-byte field: '０４５－６８１－２２３０' → '045-681-2230'"]:
        check(told in stderr, f"build tells {told}", stderr)
    quiet = capture_tool("build", "--quiet", text, "-o", os.path.join(work, "QUIET.VEL"))
    quiet_err = quiet.stderr.decode("utf-8", errors="replace")
    check(quiet.returncode == 0 and "→" not in quiet_err and
          "typed.txt: 19 characters fitted in 2 fields" in quiet_err,
          "build --quiet tells only how many were fitted", quiet_err)
    listing = restores(work, "TEXT")
    lines = listing.split("\r\n")
    for field in ["読み;ｻﾄｳ ﾊﾅｺ ", "045-681-2230 "]:
        check(field in lines, f"the organizer holds the fitted {field.strip()!r}", listing)

    refused = os.path.join(work, "refused.txt")
    with open(refused, "w", encoding="utf-8") as f:
        f.write("[memo]\nkanji: 会議\nend\nkanji: 打ち合わせ😀\nend\n[telephone]\nreading: ヰ\nend\n")
    result = capture_tool("build", refused, "-o", os.path.join(work, "REFUSED.VEL"))
    stderr = result.stderr.decode("utf-8", errors="replace")
    check(result.returncode == 1 and "refused.txt:4: item 2 of [memo]: character '😀' (U+1F600) "
          "has no organizer code in a double-byte field" in stderr,
          "an emoji is refused with its item, its field's kind and its code", stderr)
    check(not os.path.exists(os.path.join(work, "REFUSED.VEL")), "a refused text leaves no capture")


def json_without_calendar(work):
    exported = capture_tool("export", "--format", "json", SAMPLE_VEL)
    check(exported.returncode == 0, "export of the sample as JSON", exported.stderr)
    last = subprocess.run(["jq", "-r", ".blocks[-1].kind"], input=exported.stdout,
                          capture_output=True, timeout=60)
    check(last.stdout == b"calendar\n", "the sample's JSON ends with its calendar block", last.stdout)
    cut = subprocess.run(["jq", "del(.blocks[-1])"], input=exported.stdout, capture_output=True,
                         timeout=60)
    check(cut.returncode == 0, "jq removes the calendar block", cut.stderr)
    whole(work, "JSON", capture_tool("build", "-", "-o", os.path.join(work, "JSON.VEL"),
                                     stdin=cut.stdout))
    restores(work, "JSON")


def main():
    if shutil.which("jq") is None:
        print("jq is not installed: the JSON without its calendar block is not made",
              file=sys.stderr)
    with tempfile.TemporaryDirectory(prefix="fit-") as work:
        text_without_finish(work)
    if shutil.which("jq") is not None:
        with tempfile.TemporaryDirectory(prefix="fit-json-") as work:
            json_without_calendar(work)
    support.finish()


if __name__ == "__main__":
    main()
