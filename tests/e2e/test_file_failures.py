#!/usr/bin/env python3
"""velna's backup when its files cannot be written: a missing directory, a
name that is a directory, a read-only directory, a full device and a file-size
limit. Each ends the program with its report text and status 0, and a file
keeps what was written before the failure. The organizer is a
pseudo-terminal; standard input and output are pipes."""

import os
import pty
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

from e2e_support import Checks, environment, program

BIN = program("velna")
ENV = environment()
TIMEOUT = 30

# Shown once the port is open and the files exist, before the start characters.
TRANSFER_STARTING = "データを転送を開始します。".encode()
AGAIN_QUESTION = "もう一度行いますか？  (Y/N)".encode()
# The listing's texts in code page 932.
LISTING_HEADER = bytes.fromhex("81968196819681838366815b835e838a835883678184819681968196") + b"\r\n"
TELEPHONE_HEADING = bytes.fromhex("819a819a8183936498628382815b83688184819a819a") + b"\r\n"


def record(spaced):
    """A record written with blanks between its tokens, as sent on the line."""
    return spaced.replace(" ", "").encode()


# A telephone block with one item, then the transfer end.
RECORDS = b"\r\n".join(record(r) for r in (
    ": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 00 00 00 01 FF", ": 00 00 00 FF 01"))
LISTING = LISTING_HEADER + b" \r\n" + TELEPHONE_HEADING + b"ABC \r\n-----*\r\n"

checks = Checks()
check = checks.check


class Organizer:
    """The master side of a pseudo-terminal whose slave velna uses as its port."""

    def __init__(self):
        self.master, slave = pty.openpty()
        tty.setraw(slave, termios.TCSANOW)
        self.device = os.ttyname(slave)
        os.close(slave)
        self.received = b""

    def send(self, data):
        os.write(self.master, data)

    def wait_for(self, expected, deadline):
        while expected not in self.received:
            ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.time()))
            if not ready:
                return False
            try:
                self.received += os.read(self.master, 1024)
            except OSError:
                return False
        return True

    def close(self):
        os.close(self.master)


class Run:
    """velna started on the organizer's device in `cwd`, with piped input."""

    def __init__(self, organizer, cwd, limit=None):
        def lower_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        self.process = subprocess.Popen(
            [BIN, "--device", organizer.device], cwd=cwd, env=ENV,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=lower_limit if limit is not None else None)
        self.out = b""
        self.err = b""

    def type(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def wait_for(self, expected, deadline):
        fd = self.process.stdout.fileno()
        while expected not in self.out:
            ready, _, _ = select.select([fd], [], [], max(0, deadline - time.time()))
            if not ready:
                return False
            chunk = os.read(fd, 4096)
            if not chunk:
                return False
            self.out += chunk
        return True

    def finish(self):
        """The exit status once the program has ended (None if it hangs)."""
        try:
            out, self.err = self.process.communicate(timeout=TIMEOUT)
            self.out += out
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            return None
        return self.process.returncode


def fails_at_create(name, report, prepare=lambda cwd: None):
    """Answers the file-name question with `name`; the create must fail."""
    cwd = tempfile.mkdtemp(prefix="velna-e2e-")
    organizer = Organizer()
    try:
        prepare(cwd)
        run = Run(organizer, cwd)
        run.type(b"1\n" + name + b"\n")
        status = run.finish()
        check(status == 0, f"{name!r}: status 0", f"status {status}, stderr {run.err!r}")
        check(b"\r\n" + report + b"\r\n" in run.out, f"{name!r}: the report {report!r}", repr(run.out[-300:]))
        check(organizer.received == b"", f"{name!r}: nothing sent to the organizer",
              repr(organizer.received))
        return cwd
    finally:
        organizer.close()


DISK_FULL = b"\r\nDisk full ("


def backup_into(cwd, limit=None, before=b""):
    """A whole backup named TEL in `cwd`: the organizer sends `before` and
    the records; the closing question, if it comes, is answered N. A failure
    to write the files shows its report in place of the outcome messages."""
    organizer = Organizer()
    try:
        run = Run(organizer, cwd, limit)
        deadline = time.time() + TIMEOUT
        run.type(b"1\nTEL\n")
        check(run.wait_for(TRANSFER_STARTING, deadline), "the backup waits for the organizer",
              repr(run.out[-300:]))
        organizer.send(b"\x00\x00")
        check(organizer.wait_for(b"\x11\r", deadline), "DC1 CR after the start characters",
              repr(organizer.received))
        organizer.send(before + RECORDS)
        if not run.wait_for(DISK_FULL, deadline) or AGAIN_QUESTION in run.out:
            check(AGAIN_QUESTION in run.out, "the closing question", repr(run.out[-300:]))
            run.type(b"N")
        return run.finish(), run.out
    finally:
        organizer.close()


def test_missing_directory():
    cwd = fails_at_create(b"NO/TEL", b"Path not found (creating NO/TEL.MON: no such file or directory)")
    check(os.listdir(cwd) == [], "no file is created", repr(os.listdir(cwd)))
    shutil.rmtree(cwd)


def test_name_is_a_directory():
    cwd = fails_at_create(b"TEL", b"Path/File access error (creating TEL.MON: is a directory)",
                          lambda cwd: os.mkdir(os.path.join(cwd, "TEL.MON")))
    shutil.rmtree(cwd)

    def earlier_listing(cwd):
        with open(os.path.join(cwd, "TEL.MON"), "wb") as listing:
            listing.write(LISTING)
        os.mkdir(os.path.join(cwd, "TEL.VEL"))
    cwd = fails_at_create(b"TEL", b"Path/File access error (creating TEL.VEL: is a directory)",
                          earlier_listing)
    with open(os.path.join(cwd, "TEL.MON"), "rb") as listing:
        data = listing.read()
    check(data == LISTING, "TEL.VEL a directory: the earlier TEL.MON is untouched", repr(data))
    check(sorted(os.listdir(cwd)) == ["TEL.MON", "TEL.VEL"], "TEL.VEL a directory: nothing created",
          repr(os.listdir(cwd)))
    shutil.rmtree(cwd)


def test_read_only_directory():
    if os.geteuid() == 0:
        # Root passes permission checks; sysfs still refuses to create files.
        if not os.path.isdir("/sys/kernel"):
            print("skipped: read-only directory (root, no /sys)")
            return
        fails_at_create(b"/sys/kernel/TEL",
                        b"Permission denied (creating /sys/kernel/TEL.MON: permission denied)")
        return
    def read_only(cwd):
        os.mkdir(os.path.join(cwd, "RO"))
        os.chmod(os.path.join(cwd, "RO"), 0o555)
    cwd = fails_at_create(b"RO/TEL", b"Permission denied (creating RO/TEL.MON: permission denied)",
                          read_only)
    os.chmod(os.path.join(cwd, "RO"), 0o755)
    shutil.rmtree(cwd)


def test_full_device():
    """A file system of one page: the listing fits, the capture does not. The
    files are written out before the outcome would be shown, so the report
    takes its place; without an earlier TEL.VEL the files take their names."""
    if os.geteuid() != 0:
        print("skipped: full device (needs root to mount a tmpfs; the size limit covers it)")
        return
    cwd = tempfile.mkdtemp(prefix="velna-e2e-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", cwd], check=True)
    try:
        status, out = backup_into(cwd)
        check(status == 0, "full device: status 0", f"status {status}")
        check(out.endswith(b"#\r\nDisk full (writing TEL.VEL.part: no space left on device)\r\n"),
              "full device: the report in place of the outcome", repr(out[-200:]))
        with open(os.path.join(cwd, "TEL.MON"), "rb") as listing:
            data = listing.read()
        check(data == LISTING, "full device: the listing is complete", repr(data))
    finally:
        subprocess.run(["umount", cwd], check=False)
        shutil.rmtree(cwd)


def test_file_size_limit():
    cwd = tempfile.mkdtemp(prefix="velna-e2e-")
    limit = 100
    before = bytes(range(0x80, 0x80 + 120))  # stored in the capture like any other
    status, out = backup_into(cwd, limit, before)
    check(status == 0, "size limit: status 0 (SIGXFSZ does not kill it)", f"status {status}")
    check(out.endswith(b"#\r\nDisk full (writing TEL.VEL.part: file too large)\r\n"),
          "size limit: the report in place of the outcome", repr(out[-200:]))
    with open(os.path.join(cwd, "TEL.VEL"), "rb") as capture:
        data = capture.read()
    check(data == before[:limit], "size limit: the capture keeps what fitted", repr(data))
    with open(os.path.join(cwd, "TEL.MON"), "rb") as listing:
        data = listing.read()
    check(data == LISTING, "size limit: the listing, below the limit, is complete", repr(data))
    shutil.rmtree(cwd)


def main():
    if not os.access(BIN, os.X_OK):
        print(f"no velna binary at {BIN}", file=sys.stderr)
        return 1
    test_missing_directory()
    test_name_is_a_directory()
    test_read_only_directory()
    test_full_device()
    test_file_size_limit()
    return checks.summary("all file failure checks passed")


if __name__ == "__main__":
    sys.exit(main())
