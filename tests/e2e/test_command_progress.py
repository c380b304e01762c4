#!/usr/bin/env python3
"""The command mode's progress line: on a real terminal (velna on a
pseudo-terminal of its own) it appears, is redrawn in place as the transfer
goes on, and leaves a clean last line for the closing line; with standard
error a pipe there is none of it. The organizer is paced like a 9600-baud
line, so that the transfer lasts a few seconds."""

import os
import pty
import re
import shutil
import subprocess
import tempfile

from test_organizer_support import ENV, VELNA, Organizer, check, example, finish, read_file

ERASE = b"\x1b[K"
PROGRESS = re.compile(
    rb"\r(\d+) items?, (\d+) characters?, \d+ characters/s(, (\d+)% sent(, \d+:\d\d left)?)?\x1b\[K")


def on_terminal(args, cwd, env=None):
    """velna with standard input, output and error on one pseudo-terminal;
    (status, everything it wrote)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(VELNA, [VELNA, *args], env or ENV)
    out = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), out


def check_progress(what, out, closing, restore):
    draws = PROGRESS.findall(out)
    check(len(draws) >= 3, f"{what}: the progress line is drawn and redrawn", f"{len(draws)} draws")
    counts = [int(d[1]) for d in draws]
    check(counts == sorted(counts) and counts[-1] > counts[0],
          f"{what}: the characters only grow", repr(counts[:10]))
    if restore:
        shares = [int(d[3]) for d in draws]
        check(all(d[2] for d in draws) and any(d[4] for d in draws) and shares == sorted(shares),
              f"{what}: the share sent and the time left", repr(shares[:10]))
    # The line is erased before the closing line, which then stands alone.
    last_erase = out.rfind(b"\r" + ERASE)
    tail = out[last_erase + len(ERASE) + 1:]
    check(last_erase > 0 and tail.startswith(closing.encode()) and tail.endswith(b"\r\n")
          and tail.count(b"\r\n") == 1 and b"\r" not in tail[:-2],
          f"{what}: a clean last line", repr(tail))


def test_backup_and_restore_on_a_terminal():
    cwd = tempfile.mkdtemp(prefix="velna-progress-")
    organizer = Organizer(workdir=cwd)
    # No -d: the device is $VELNA_DEVICE's, and the waiting line names it.
    status, out = on_terminal(["backup", "T"], cwd, {**ENV, "VELNA_DEVICE": organizer.device})
    organizer.stop()
    check(status == 0, "backup on a terminal: status 0", f"{status}: {out[-300:]!r}")
    check_progress("backup", out, "velna: 受信完了！！ T.VEL and T.MON written; 18 items", False)
    check(read_file(os.path.join(cwd, "T.VEL")) == example("sample.VEL"), "backup: the capture")
    waiting = b"\rwaiting for the organizer on " + organizer.device.encode() + \
              b" (for up to 120 s): start the transmission on the organizer; Ctrl+C stops" + ERASE
    first = PROGRESS.search(out)
    check(waiting in out and first is not None and out.index(waiting) < first.start(),
          "backup on a terminal: before the first character, what to do and for how long",
          repr(out[:300]))

    organizer = Organizer(workdir=cwd)
    status, out = on_terminal(["restore", "T", "-d", organizer.device], cwd)
    organizer.stop()
    check(status == 0, "restore on a terminal: status 0", f"{status}: {out[-300:]!r}")
    check_progress("restore", out, "velna: restore complete; restore of T.VEL: 18 items", True)

    organizer = Organizer(workdir=cwd)
    status, out = on_terminal(["restore", "T", "--quiet", "-d", organizer.device], cwd)
    organizer.stop()
    check(status == 0 and not PROGRESS.search(out) and ERASE not in out,
          "--quiet on a terminal: no progress line", repr(out[-300:]))
    shutil.rmtree(cwd)


def test_no_progress_into_a_pipe():
    cwd = tempfile.mkdtemp(prefix="velna-progress-")
    organizer = Organizer("--speed", "max", workdir=cwd)
    done = subprocess.run([VELNA, "backup", "T", "-d", organizer.device], cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, env=ENV, timeout=60)
    organizer.stop()
    check(done.returncode == 0 and done.stdout == b"" and b"\r" not in done.stderr and
          ERASE not in done.stderr and done.stderr.count(b"\n") == 1,
          "standard error a pipe: only the closing line", repr(done.stderr))

    organizer = Organizer("--speed", "max", workdir=cwd)
    done = subprocess.run([VELNA, "restore", "T", "--progress", "-d", organizer.device], cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, env=ENV, timeout=60)
    organizer.stop()
    check(done.returncode == 0 and PROGRESS.search(done.stderr) is not None,
          "--progress into a pipe: the progress line all the same", repr(done.stderr[-200:]))
    shutil.rmtree(cwd)


def main():
    test_backup_and_restore_on_a_terminal()
    test_no_progress_into_a_pipe()
    finish()


if __name__ == "__main__":
    main()
