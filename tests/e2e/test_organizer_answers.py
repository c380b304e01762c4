#!/usr/bin/env python3
"""A restore whose organizer sends several characters in one write, as a USB
adapter delivers them in one packet (velna-organizer --answer), against the
real velna on a terminal: what velna shows, how many characters of the
capture the organizer received, and how the restore ends.

The capture holds one item: 45 characters up to the item end, 58 in all.
Each case comes out the same however the characters are grouped on their
way: the PC's check before every character sees the order of what arrived,
not its timing."""

import os
import tempfile

from test_organizer_support import Organizer, Velna, check, finish, read_file, wait_until

ITEM = b"\r\n".join([b":0100000200FD", b":03C0000041424377", b":00000001FF", b":000000FF01"])
UP_TO_ITEM_END = 45
QUESTION = "回復ファイル名を入れてください。"
STOPPED = "転送中断"


def unexpected(code):
    return f"\a\aASC$= {code} \r\n"


# name, the organizer's answers, what velna shows after the DC1's line, the
# capture characters received, whether velna ends (else it is back at the menu)
CASES = [
    ("DC1 X Y after a pause", ["start=111313", "later=115859", "later=21"],
     unexpected(88) + unexpected(89) + STOPPED, 1, True),
    ("DC1 DC3 DC3 after a pause", ["start=111313", "later=111313", "later=21"], STOPPED, 1, True),
    ('"#" DC3 DC3 at the item end', ["item:1=231313", "later=21"], "#" + STOPPED, UP_TO_ITEM_END,
     True),
    ('DC3 DC3 "!" at the item end', ["item:1=131321"], "W" + STOPPED, UP_TO_ITEM_END, True),
    ('"#" "!" at the item end', ["item:1=2321"], "#", len(ITEM), False),
    ("DC1 X at the start", ["start=1158"], "X転送エラー No. 88 ", UP_TO_ITEM_END, True),
]


def run_case(name, answers, shown, received, ends):
    work = tempfile.mkdtemp(prefix="answers-")
    with open(os.path.join(work, "R.VEL"), "wb") as f:
        f.write(ITEM)
    saved = os.path.join(work, "received.bin")
    args = ["--speed", "max", "--save", saved, "--sessions", "1"]
    for answer in answers:
        args += ["--answer", answer]
    organizer = Organizer(*args, workdir=work)
    velna = Velna(organizer.device, work)
    velna.wait_for("==> ")
    velna.type("2\r")
    velna.wait_for(QUESTION)
    velna.type("R\r")
    mark = len(velna.screen)
    if ends:
        status = velna.wait_exit(30)
        check(status == 0, f"{name}: velna ends with status 0", status)
    else:
        end = b"==> "
        check(velna.wait_for(end, after=mark), f"{name}: velna is back at the menu",
              velna.text()[-300:])
        velna.type("3\r")
        check(velna.wait_exit(30) == 0, f"{name}: velna ends at choice 3")
    start = velna.screen.find(b"? R\r\n") + len(b"? R\r\n")
    screen = velna.screen[start:]
    line_end = screen.find(b"\r\n")
    after_dc1 = screen[line_end + 2:] if line_end >= 0 else b""
    expected = shown.encode()
    check(after_dc1.startswith(expected) and (not ends or after_dc1.rstrip(b"\a\r\n")
                                               == expected.rstrip(b"\a\r\n")),
          f"{name}: velna shows {shown!r}", repr(after_dc1))
    organizer.stop()
    check(wait_until(lambda: read_file(saved) is not None), f"{name}: the organizer saved")
    got = read_file(saved) or b""
    check(got == ITEM[:received], f"{name}: the organizer received {received} characters",
          f"{len(got)}: {got!r}")
    velna.kill()


def main():
    for case in CASES:
        run_case(*case)
    finish()


if __name__ == "__main__":
    main()
