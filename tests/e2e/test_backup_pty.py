#!/usr/bin/env python3
"""Backups by the real velna over a pseudo-terminal, with this script as the
organizer: it sends two start characters once velna is ready for them, waits
for DC1 CR, sends its records and waits for "#" CR after every item end. Two
backups in one run (the answer Y between them, N after the second); the
listings and captures are compared byte for byte."""

import os
import select
import subprocess
import sys
import tempfile
import time
import tty

from e2e_support import Checks, environment, missing_program, program

BIN = program("velna")
ENV = environment()

DC1, CR, ACK = b"\x11", b"\r", b"#"
START = b"\x05\x06"   # the organizer's start characters, never captured
WAIT = 30             # seconds before a step counts as stalled

checks = Checks()
check = checks.check


def sjis(text):
    return text.encode("cp932")


def line(data):
    return data + b"\r\n"


def record(spaced):
    """A record as the documentation writes it: ": 01 00 00 02 00 FD"."""
    return spaced.replace(" ", "").encode()


HEADER = line(sjis("＊＊＊＜データリスト＞＊＊＊"))
BLOCK = b" \r\n"
ITEM_END = line(b"-----*")

# Each backup: (name, items; an item is the records sent before waiting for
# the acknowledgement, the last one without an item end), expected listing.
TEL = ("TEL", [
    [": 01 00 00 02 00 FD", ": 04 00 00 00 45 45 3C 6A CC", ": 00 00 00 01 FF"],
    [": 00 00 00 FF 01"],
], HEADER + BLOCK + line(sjis("★★＜電話モード＞★★")) + b"\x93\x64\x8E\xE8 \r\n" + ITEM_END)

EXAMPLE = ("EXAMPLE", [
    [": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 03 80 00 00 61 62 63 57",
     ": 00 80 00 01 7F"],
    [": 01 00 00 02 30 CD", ": 03 C0 00 00 41 42 43 77", ": 00 00 00 01 FF"],
    [": 00 00 00 FF 01"],
], HEADER + BLOCK + line(sjis("★★＜電話モード＞★★")) + line(b"ABC ") +
   sjis("読み;") + line(b"abc ") + line(sjis("[ﾏｰｸ付ﾃﾞｰﾀ]")) + ITEM_END + BLOCK +
   line(sjis("＜外字のデータ＞")) + BLOCK + ITEM_END)


class Organizer:
    def __init__(self, fd):
        self.fd = fd
        self.received = b""

    def expect(self, total, what):
        """Reads until everything received in this backup is `total`."""
        deadline = time.monotonic() + WAIT
        while len(self.received) < len(total):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(left, 0))
            if not ready:
                break
            try:
                self.received += os.read(self.fd, 4096)
            except OSError as error:
                return check(False, what, f"{error}; received {self.received!r}")
        return check(self.received == total, what, f"received {self.received!r}")

    def quiet(self):
        """True when nothing more has arrived (velna has closed the port)."""
        try:
            ready, _, _ = select.select([self.fd], [], [], 0)
            return not ready or os.read(self.fd, 4096) == b""
        except OSError:
            return True

    def send(self, data):
        os.write(self.fd, data)


def wait_for_file(path):
    """velna creates the capture (under its .part name while the transfer
    runs) right before it waits for the start characters."""
    deadline = time.monotonic() + WAIT
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def play_backup(organizer, work, backup):
    name, items, _ = backup
    if not check(wait_for_file(os.path.join(work, name + ".VEL.part")),
                 f"{name}: velna creates {name}.VEL.part and waits for the organizer"):
        return b""
    organizer.received = b""
    organizer.send(START)
    if not organizer.expect(DC1 + CR, f"{name}: DC1 CR answers the start characters"):
        return b""
    sent = b""
    for number, item in enumerate(items):
        chunk = b"\r\n".join(record(r) for r in item) + b"\r\n"
        organizer.send(chunk)
        sent += chunk
        if number + 1 < len(items):
            organizer.expect(DC1 + CR + (ACK + CR) * (number + 1),
                             f"{name}: item {number + 1} is acknowledged with # CR")
    # The capture ends with the transfer end's checksum: the CR LF after it is
    # never read.
    return sent[:-2]


def main():
    if missing_program(BIN):
        return 1
    master, slave = os.openpty()
    tty.setraw(master)
    with tempfile.TemporaryDirectory() as work:
        proc = subprocess.Popen([BIN, "--device", os.ttyname(slave)], cwd=work, env=ENV,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        # Typed ahead: choice 1, the first name, Y, the second name, N, choice 3.
        proc.stdin.write(b"1\nTEL\nYEXAMPLE\nN3\n")
        proc.stdin.close()
        organizer = Organizer(master)
        captures = [play_backup(organizer, work, backup) for backup in (TEL, EXAMPLE)]
        try:
            status = proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            status = None
        out, err = proc.stdout.read(), proc.stderr.read()
        check(organizer.quiet(), "nothing is sent to the organizer after the last item end",
              repr(organizer.received))
        files = {}
        for name, _, _ in (TEL, EXAMPLE):
            for ext in (".MON", ".VEL"):
                path = os.path.join(work, name + ext)
                files[name + ext] = open(path, "rb").read() if os.path.exists(path) else None
    os.close(master)
    os.close(slave)

    check(status == 0, "velna returns to the menu and ends with status 0",
          f"status {status}, stderr {err!r}")
    for (name, _, listing), capture in zip((TEL, EXAMPLE), captures):
        check(files[name + ".MON"] == listing, f"{name}.MON byte for byte",
              f"\n    got      {files[name + '.MON']!r}\n    expected {listing!r}")
        check(files[name + ".VEL"] == capture, f"{name}.VEL holds every character after the "
              "start characters", f"\n    got      {files[name + '.VEL']!r}\n    expected {capture!r}")
    check(len(files["EXAMPLE.MON"] or b"") == 127, "the worked example's listing has 127 bytes")
    done = "受信完了！！".encode()
    for name in ("TEL", "EXAMPLE"):
        shown = b"#" + done + b"\r\n" + f"ファイル名【 {name} 】にデータを書き込みました。".encode()
        check(shown in out, f"{name}: the marks, the completion and the file-name line are shown",
              repr(out[-600:]))
    check(out.count("もう一度行いますか？  (Y/N)".encode()) == 2, "the closing question twice")
    check(b"END\r\n" in out, "END after the answer N", repr(out[-200:]))
    return checks.summary("backup over a pseudo-terminal: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
