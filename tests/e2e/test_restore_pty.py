#!/usr/bin/env python3
"""A restore by the real velna over a pseudo-terminal, with this script as the
organizer: it answers the start line with DC1, takes the characters at the
pace of a 9600-baud 8N1 line, checks every record's checksum, answers "#"
after every item end (DC3, a pause and DC1 after one of them), and compares
what it received with the capture byte for byte.

It prints the restore's time against the line time and velna's CPU time.
With --measure it also fails when the restore takes more than 2 % beyond
the line time and the organizer's pause, or velna's CPU time exceeds 2 % of
its wall time; timing is never judged by default."""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time
import tty

from e2e_support import Checks, environment, program

BIN = os.path.abspath(program("velna"))
ENV = environment()

DC1, DC3 = b"\x11", b"\x13"
CHAR_TIME = 10 / 9600  # 8N1: start bit, 8 data bits, stop bit
PAUSE = 0.05           # how long the organizer holds the PC back once

checks = Checks()
check = checks.check


# --- The record stream -------------------------------------------------------

def hex_value(token):
    """A token's value: an optional sign, then hex digits up to another character."""
    sign, i = 1, 0
    if token[:1] in ("+", "-"):
        sign, i = (-1 if token[0] == "-" else 1), 1
    value = 0
    for ch in token[i:]:
        if ch not in "0123456789abcdefABCDEF":
            break
        value = value * 16 + int(ch, 16)
    return sign * value


def make_record(attribute, type_, data=b"", count=None, checksum=None):
    """A record with a good checksum unless one is given."""
    count = len(data) if count is None else count
    body = b"%02X%02X00" % (count, attribute) + type_ + data.hex().upper().encode()
    if checksum is None:
        total = sum(hex_value(body[i:i + 2].decode()) for i in range(0, len(body), 2))
        checksum = b"%02X" % (-total % 256)
    return b":" + body + checksum


def make_capture(items):
    """A telephone-book backup: items of a name and a number, some of them
    holding the characters 0 1 F F outside any item end."""
    out = [make_record(0x00, b"02", b"\x00")]
    for n in range(items):
        name = bytes([0x45, 0x45, 0x3C, 0x6A] + [0x21 + (n * 7 + k) % 0x5D for k in range(12)])
        out.append(make_record(0x00, b"00", name))
        if n % 5 == 1:
            out.append(make_record(0xFF, b"00", bytes([0x41])))   # begins ":01FF"
        if n % 5 == 2:
            out.append(make_record(0x01, b"00", b"\x30\x1F\xF2"))  # data 30 1F F2
        number = ("03-%04d-%04d" % (n * 37 % 10000, n * 91 % 10000)).encode()
        out.append(make_record(0x01, b"00", number))
        if n % 7 == 3:
            out.append(make_record(0x80, b"01"))                  # a marked item: 7F
        elif n % 11 == 4:
            out.append(b":00000001ff")                            # lower-case checksum
        else:
            out.append(make_record(0x00, b"01"))
    out.append(make_record(0x00, b"FF"))
    return b"\r\n".join(out) + b"\r\n"


class Scanner:
    """Follows the records of the stream as the organizer reads them."""

    def __init__(self):
        self.stage, self.token, self.tokens, self.left = "between", "", [], 0

    def feed(self, byte):
        """Returns (type, checksum good) when this byte ends a record."""
        ch = chr(byte)
        if self.stage == "between":
            if ch == ":":
                self.stage, self.token, self.tokens = "header", "", []
            return None
        self.token += ch
        if len(self.token) < 2:
            return None
        self.tokens.append(self.token)
        self.token = ""
        if self.stage == "header" and len(self.tokens) == 4:
            count, type_ = hex_value(self.tokens[0]), self.tokens[3]
            self.left = 0 if type_ in ("01", "FF") or count <= 0 else count
            self.stage = "data" if self.left else "checksum"
        elif self.stage == "data":
            self.left -= 1
            if self.left == 0:
                self.stage = "checksum"
        elif self.stage == "checksum":
            self.stage = "between"
            return self.tokens[3], sum(hex_value(t) for t in self.tokens) % 256 == 0
        return None


# --- The organizer ---------------------------------------------------------------

class Line:
    """The master side of the pseudo-terminal, read at the line's pace."""

    def __init__(self, fd):
        self.fd, self.pending, self.due = fd, b"", 0.0

    def read_some(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            return os.read(self.fd, 4096)
        except OSError:
            return b""

    def next_byte(self, timeout):
        """The next character, handed over when the line has carried it."""
        while not self.pending:
            chunk = self.read_some(timeout)
            if not chunk:
                return None
            self.pending = chunk
            self.due = max(self.due, time.monotonic())
        byte, self.pending = self.pending[0], self.pending[1:]
        self.due += CHAR_TIME
        delay = self.due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        return byte

    def send(self, data):
        os.write(self.fd, data)

    def quiet_for(self, seconds):
        """True when nothing at all arrives for this long."""
        if self.pending:
            return False
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            chunk = self.read_some(left)
            if chunk:
                self.pending += chunk
                return False
        return True


def play_organizer(line, capture, pause_at_item):
    """Serves one restore; returns what was received and the timing."""
    start = b""
    while len(start) < 3:
        byte = line.next_byte(30)
        if not check(byte is not None, "the start line arrives", repr(start)):
            return None
        start += bytes([byte])
    check(start == b"\r\n\r", "the PC's first output is 0D 0A 0D", start.hex(" "))
    check(line.quiet_for(0.2), "nothing is sent before DC1")
    line.send(b"A" + DC1)
    began = time.monotonic()
    line.due = began

    received, scanner, items, paused = bytearray(), Scanner(), 0, 0.0
    bad_records = []
    while len(received) < len(capture):
        byte = line.next_byte(10)
        if byte is None:
            check(False, "the whole capture arrives",
                  f"{len(received)} of {len(capture)} bytes, stalled after {bytes(received[-20:])!r}")
            break
        received.append(byte)
        record = scanner.feed(byte)
        if record is None:
            continue
        type_, good = record
        if not good:
            bad_records.append(len(received))
        if type_ != "01":
            continue
        items += 1
        if items == pause_at_item:
            line.send(DC3)
            held = time.monotonic()
            check(line.quiet_for(PAUSE), "the PC sends nothing while it is held back")
            line.send(DC1)
            paused += time.monotonic() - held
            line.due = max(line.due, time.monotonic())
        else:
            line.send(b"#")
    finished = line.due
    check(not bad_records, "every record's checksum is good", f"records ending at {bad_records}")
    check(line.quiet_for(0.3), "nothing follows the capture")
    return bytes(received), items, finished - began, paused


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--items", type=int, default=36, help="items in the capture (~100 bytes each)")
    parser.add_argument("--measure", action="store_true", help="fail when the time bounds are missed")
    args = parser.parse_args()

    capture = make_capture(args.items)
    scanner = Scanner()
    item_ends = sum(1 for b in capture if (r := scanner.feed(b)) and r[0] == "01")
    pause_at = args.items // 2
    master, slave = os.openpty()
    tty.setraw(master)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "TEL.VEL"), "wb") as f:
            f.write(capture)
        started = time.monotonic()
        proc = subprocess.Popen([BIN, "--device", os.ttyname(slave)], cwd=work, env=ENV,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        proc.stdin.write(b"2\nTEL\n3\n")
        proc.stdin.close()
        result = play_organizer(Line(master), capture, pause_at)

        deadline = time.monotonic() + 30
        status, usage = None, None
        while time.monotonic() < deadline:
            pid, raw, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                status = os.waitstatus_to_exitcode(raw)
                break
            time.sleep(0.01)
        wall = time.monotonic() - started
        if status is None:
            proc.kill()
            proc.wait()
        out, err = proc.stdout.read(), proc.stderr.read()
    os.close(master)
    os.close(slave)

    check(status == 0, "velna returns to the menu and ends with status 0",
          f"status {status}, stderr {err!r}")
    check(b"START\r\n" in out, "START is shown", repr(out[:300]))
    row = b"#" * (pause_at - 1) + b"W" + b"#" * (item_ends - pause_at)
    check(row in out, "a number sign for every item, W for the paused one", repr(out[-400:]))
    if result is None:
        return 1
    received, items, elapsed, paused = result
    check(items == item_ends, f"{item_ends} item ends", f"{items}")
    check(received == capture, "the organizer received the capture byte for byte",
          f"{len(received)} of {len(capture)} bytes")

    line_time = len(capture) * CHAR_TIME
    overhead = (elapsed - line_time - paused) / (line_time + paused) * 100
    cpu = usage.ru_utime + usage.ru_stime if usage else float("nan")
    print(f"restore of {len(capture)} characters, {items} items: {elapsed:.3f} s from DC1 to the "
          f"last character; line time {line_time:.3f} s + organizer pause {paused:.3f} s; "
          f"beyond them {overhead:+.2f} %")
    print(f"velna CPU {cpu:.3f} s in {wall:.3f} s wall ({cpu / wall * 100:.2f} %)")
    if args.measure:
        check(overhead <= 2.0, "the restore keeps the line busy (within 2 %)", f"{overhead:.2f} %")
        check(cpu / wall * 100 < 2.0, "velna's CPU time is below 2 % of the wall time")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
