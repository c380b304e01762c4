#!/usr/bin/env python3
"""velna's command mode against the software organizer: one table of exit
statuses, each row with its closing line and the files afterwards. velna runs
with standard input closed and standard error a pipe (so no progress line);
the organizer is a pseudo-terminal."""

import os
import resource
import pty
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import tty

from e2e_support import wait_background
from test_organizer_support import (ENV, VELNA, Organizer, check, example, finish, read_file,
                                    wait_until)

SAMPLE = example("sample.VEL")
LISTING = example("sample.MON")
RECORDS = SAMPLE.split(b"\r\n")
WAIT = 60


def record(spaced):
    return spaced.replace(" ", "").encode()


def capture_of(*records):
    return b"\r\n".join(record(r) for r in records)


TELEPHONE = ": 01 00 00 02 00 FD"
TRANSFER_END = ": 00 00 00 FF 01"
# One bad record after a telephone block's opening, for each error outcome
# of the backup that the organizer's faults do not make.
MODE_ERROR = capture_of(TELEPHONE, ": 01 00 00 02 65 98", TRANSFER_END)
DATA_SELECTION_ERROR = capture_of(TELEPHONE, ": 01 40 00 00 41 7E", TRANSFER_END)
RECORD_TYPE_ERROR = capture_of(TELEPHONE, ": 00 00 00 03 FD", TRANSFER_END)
# Junk between records: a backup passes over it, the check warns of it, the
# organizer takes it.
NOISY = RECORDS[0] + b"\r\n~junk~\r\n" + b"\r\n".join(RECORDS[1:])
# A record whose checksum fails: damage, which the restore refuses.
DAMAGED = b"\r\n".join(RECORDS[:3] + [RECORDS[3][:-2] + b"00"] + RECORDS[4:])


def workdir():
    return tempfile.mkdtemp(prefix="velna-cmd-")


def velna(args, cwd, device=None):
    """velna with the arguments (and -d DEVICE); (status, closing text)."""
    extra = ["-d", device] if device else []
    done = subprocess.run([VELNA, *args, *extra], cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV, timeout=WAIT)
    return done.returncode, done.stderr.decode("utf-8", errors="replace")


def data_file(cwd, data):
    path = os.path.join(cwd, "memory.VEL")
    with open(path, "wb") as f:
        f.write(data)
    return path


def files_of(cwd, name="T"):
    return {suffix: read_file(os.path.join(cwd, name + suffix))
            for suffix in (".VEL", ".MON", ".VEL.part", ".MON.part")}


# --- backups -------------------------------------------------------------------

# name, organizer arguments, memory (None: the sample), status, closing line
# starts with, the capture is (None: no file, else a prefix of the memory).
BACKUP_CASES = [
    ("completed", [], None, 0, "velna: 受信完了！！ T.VEL and T.MON written; 18 items"),
    ("checksum error", ["--fault", "checksum:3"], None, 1, "velna: CHECK SUMエラー!; T.VEL and T.MON hold what arrived"),
    ("organizer's stop", ["--fault", "stop:7"], None, 1, "velna: １データ転送終了または転送中断;"),
    ("transfer error", ["--fault", "error:7"], None, 1, "velna: 転送エラー！;"),
    ("mode error", [], MODE_ERROR, 1, "velna: モードエラー！;"),
    ("data selection error", [], DATA_SELECTION_ERROR, 1, "velna: データ選択エラー!;"),
    ("record type error", [], RECORD_TYPE_ERROR, 1, "velna: レコードタイプエラー!;"),
    ("line hung up", ["--fault", "hangup:7"], None, 3, "velna: Device I/O error (receiving from"),
]


def test_backup(name, organizer_args, memory, status, closing):
    cwd = workdir()
    data = memory if memory is not None else SAMPLE
    extra = ["--data", data_file(cwd, memory)] if memory is not None else []
    organizer = Organizer("--speed", "max", *organizer_args, *extra, workdir=cwd)
    got, text = velna(["backup", "T"], cwd, organizer.device)
    organizer.stop()
    check(got == status, f"backup, {name}: status {status}", f"status {got}: {text}")
    check(text.startswith(closing) and text.endswith("\n") and text.count("\n") == 1,
          f"backup, {name}: one closing line", repr(text))
    files = files_of(cwd)
    capture = files[".VEL"]
    if status == 0:
        check(capture == SAMPLE and files[".MON"] == LISTING,
              f"backup, {name}: capture and listing are the sample's")
    else:
        # A fault changes what the organizer sends, so only its start is known.
        check(capture is not None and capture.startswith(data.split(b"\r\n")[0]),
              f"backup, {name}: the capture holds what arrived", repr(capture and capture[-40:]))
    check(files[".VEL.part"] is None and files[".MON.part"] is None,
          f"backup, {name}: no partial files without an earlier capture")
    shutil.rmtree(cwd)


def test_backup_keeps_an_earlier_capture():
    cwd = workdir()
    for suffix, old in ((".VEL", b"old capture"), (".MON", b"old listing")):
        with open(os.path.join(cwd, "T" + suffix), "wb") as f:
            f.write(old)
    organizer = Organizer("--speed", "max", "--fault", "checksum:3", workdir=cwd)
    got, text = velna(["backup", "T"], cwd, organizer.device)
    organizer.stop()
    files = files_of(cwd)
    check(got == 1 and "what arrived is in T.VEL.part and T.MON.part, the earlier T.VEL and "
          "T.MON are unchanged" in text, "backup over an earlier one: the closing line says where", text)
    check(files[".VEL"] == b"old capture" and files[".MON"] == b"old listing" and
          (files[".VEL.part"] or b"").startswith(RECORDS[0]), "backup over an earlier one: the files")
    shutil.rmtree(cwd)


def test_backup_timeout():
    """A line on which nothing ever arrives: the start characters time out."""
    master, slave = pty.openpty()
    tty.setraw(slave, termios.TCSANOW)
    device = os.ttyname(slave)
    os.close(slave)
    cwd = workdir()
    got, text = velna(["backup", "T", "--timeout", "1"], cwd, device)
    os.close(master)
    check(got == 1, "backup timeout: status 1", f"status {got}: {text}")
    check(text.startswith("velna: Timed out (awaiting the organizer's two start characters from "
                          + device + ": no answer for 1 s); T.VEL and T.MON hold what arrived; "
                          "0 items, 0 characters received"), "backup timeout: the closing line", text)
    files = files_of(cwd)
    check(files[".VEL"] == b"", "backup timeout: an empty capture")
    shutil.rmtree(cwd)


def test_missing_device():
    cwd = workdir()
    got, text = velna(["backup", "T"], cwd, "/dev/velna-no-such-port")
    check(got == 3, "missing device: status 3", f"status {got}")
    check(text.startswith("velna: Device unavailable (opening /dev/velna-no-such-port: no such device")
          and "; nothing was written;" in text, "missing device: the report", text)
    check(all(content is None for content in files_of(cwd).values()), "missing device: no files")
    shutil.rmtree(cwd)


def test_full_tmpfs():
    """A tmpfs of 4 KiB fills while the backup writes: status 3 and the
    disk's report."""
    if os.geteuid() != 0:
        print("skipped: full disk (needs root to mount a tmpfs)")
        return
    cwd = workdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", cwd], check=True)
    try:
        organizer = Organizer("--speed", "max", workdir=tempfile.mkdtemp(prefix="velna-org-"))
        got, text = velna(["backup", "T"], cwd, organizer.device)
        organizer.stop()
        check(got == 3, "full disk: status 3", f"status {got}: {text}")
        check(text.startswith("velna: Disk full (writing T."), "full disk: the report", text)
    finally:
        subprocess.run(["umount", cwd], check=False)
        shutil.rmtree(cwd)


def test_signals():
    """A stop request while the organizer sends: 128 + N, the files finished
    as on the break key (without an earlier capture: under the final names)."""
    for signum, report in ((signal.SIGINT, "*Break*"), (signal.SIGTERM, "Terminated (SIGTERM)"),
                           (signal.SIGHUP, "Terminated (SIGHUP)")):
        cwd = workdir()
        organizer = Organizer(workdir=cwd)  # paced like a 9600-baud line: about 3 s
        proc = subprocess.Popen([VELNA, "backup", "T", "-d", organizer.device], cwd=cwd,
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV)
        # velna's DC1 after the start characters: the organizer sends from now on.
        started = wait_until(lambda: "pc>organizer 11 0D" in organizer.log_text(), 10)
        time.sleep(0.3)
        proc.send_signal(signum)
        err = wait_background(proc, WAIT)
        organizer.stop()
        text = err.decode("utf-8", errors="replace")
        name = signal.Signals(signum).name
        check(started and proc.returncode == 128 + signum, f"{name}: status {128 + signum}",
              f"status {proc.returncode}: {text}")
        check(text.startswith("velna: " + report + "; T.VEL and T.MON hold what arrived"),
              f"{name}: the closing line", text)
        capture = files_of(cwd)[".VEL"]
        check(capture is not None and SAMPLE.startswith(capture) and len(capture) < len(SAMPLE),
              f"{name}: the capture holds what arrived", repr(capture and capture[-20:]))
        shutil.rmtree(cwd)


# --- restores ------------------------------------------------------------------

# name, organizer arguments, capture, velna arguments, status, closing line
# starts with, what the organizer keeps (None: nothing received).
RESTORE_CASES = [
    ("completed", [], SAMPLE, [], 0, "velna: restore complete; restore of T.VEL: 18 items acknowledged, "
     "2553 of 2553 characters sent", SAMPLE),
    ("organizer's stop", ["--fault", "stop-in-pause:2"], SAMPLE, [], 1, "velna: 転送中断; restore of T.VEL: 1 item", None),
    ("wrong answer", ["--fault", "wrong-answer:2"], SAMPLE, [], 1, "velna: ?転送エラー No. 63 ; restore of T.VEL: 1 item", None),
    ("timeout", ["--fault", "no-answer:2"], SAMPLE, ["--timeout", "1"], 1,
     "velna: Timed out (awaiting the acknowledgement of item 2 from", None),
    ("junk between records", [], NOISY, [], 0, "T.VEL:15: warning: 6 bytes of junk between records", NOISY),
    ("damaged capture", [], DAMAGED, [], 4, "T.VEL:", None),
    ("damaged capture with --force", [], DAMAGED, ["--force"], 0, "T.VEL:", DAMAGED),
    ("empty capture", [], b"", [], 4, "T.VEL:0: the capture ends without", None),
]


def test_restore(name, organizer_args, capture, args, status, closing, kept):
    cwd = workdir()
    with open(os.path.join(cwd, "T.VEL"), "wb") as f:
        f.write(capture)
    saved = os.path.join(cwd, "saved.VEL")
    organizer = Organizer("--save", saved, *organizer_args, workdir=cwd)
    got, text = velna(["restore", "T", *args], cwd, organizer.device)
    organizer.stop()
    check(got == status, f"restore, {name}: status {status}", f"status {got}: {text}")
    check(text.startswith(closing), f"restore, {name}: the closing text", repr(text))
    if status == 4:
        check(text.splitlines()[-1].startswith("velna: T.VEL refused:"),
              f"restore, {name}: the refusal comes last", text)
    if kept is not None:
        check(read_file(saved) == kept, f"restore, {name}: the organizer received the capture")
    elif status == 4:
        check(not read_file(saved), f"restore, {name}: nothing was sent")
    shutil.rmtree(cwd)


def test_missing_capture():
    cwd = workdir()
    got, text = velna(["restore", "NONE"], cwd, "/dev/velna-no-such-port")
    check(got == 3 and text.startswith("velna: File not found (opening NONE.VEL: "),
          "missing capture: status 3 before the device is opened", f"{got}: {text}")
    shutil.rmtree(cwd)


def test_bad_usage():
    for args in (["backup"], ["restore", "A", "B"], ["backup", "T", "--force"], ["backup", "T", "--timeout", "x"]):
        got, text = velna(args, tempfile.gettempdir())
        check(got == 2 and text.startswith("velna: ") and "Try 'velna --help'" in text,
              f"{' '.join(args)}: status 2", f"{got}: {text}")


def test_file_size_limit():
    """A file-size limit of 100 bytes: the last line says what the disk took
    and that the organizer was told every item arrived."""
    cwd = workdir()
    organizer = Organizer("--speed", "max", workdir=cwd)
    done = subprocess.run([VELNA, "backup", "T", "-d", organizer.device], cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, env=ENV, timeout=WAIT,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100)))
    organizer.stop()
    text = done.stderr.decode("utf-8", errors="replace")
    check(done.returncode == 3 and "hold what arrived" not in text
          and "the disk took only part of what arrived: T.VEL 100 bytes, T.MON 100 bytes; "
              "the organizer was told 18 items arrived" in text,
          "full disk: the closing line says what is on disk", text)
    shutil.rmtree(cwd)


def main():
    test_file_size_limit()
    for case in BACKUP_CASES:
        test_backup(*case)
    test_backup_keeps_an_earlier_capture()
    test_backup_timeout()
    test_missing_device()
    test_full_tmpfs()
    test_signals()
    for case in RESTORE_CASES:
        test_restore(*case)
    test_missing_capture()
    test_bad_usage()
    finish()


if __name__ == "__main__":
    main()
