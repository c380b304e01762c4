#!/usr/bin/env python3
"""What another user or a crash can leave in a backup's way, against the real
velna and velna-organizer (command mode, unpaced):
- a symbolic or a hard link planted at NAME.VEL.part or NAME.MON.part: the
  file it leads to stays untouched, and the backup's files are fresh
  regular files holding the whole sample;
- two backups of one name at once, or a build of a long JSON document and a
  backup: exactly one succeeds, the other is refused before it changes
  anything (nothing of its own is left), naming the first one's process;
- a crash (SIGKILL, injected by strace) at each sync and each rename that
  puts the files in place (the two files' syncs, the capture's rename, the
  listing's, the directory's sync): the capture goes first, so what is left
  is always a whole capture (the earlier or the new one), and velna-capture
  check tells when the listing beside it is not its own;
- a FIFO at each input or output and endless inputs: refused at once, or
  ended by SIGINT and by SIGTERM."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from e2e_support import program
from test_organizer_support import ENV, VELNA, Organizer, check, example, finish, read_file

SAMPLE = example("sample.VEL")
LISTING = example("sample.MON")
CAPTURE = program("velna-capture")
OLD_CAPTURE = SAMPLE[: SAMPLE.index(b":00000001FF") + len(b":00000001FF")] + b"\r\n:000000FF01"
WAIT = 60


def workdir():
    return tempfile.mkdtemp(prefix="velna-hostile-")


def run_backup(work, device, *extra, prefix=()):
    return subprocess.run([*prefix, VELNA, "backup", "T", "-d", device, *extra], cwd=work,
                          stdin=subprocess.DEVNULL, capture_output=True, env=ENV, timeout=WAIT)


def test_planted_links():
    for part in ("T.VEL.part", "T.MON.part"):
        for kind in ("symlink", "hard link"):
            name = f"{kind} at {part}"
            work = workdir()
            elsewhere = tempfile.mkdtemp(prefix="velna-victim-")
            victim = os.path.join(elsewhere, "victim")
            with open(victim, "wb") as f:
                f.write(b"someone else's data")
            if kind == "symlink":
                os.symlink(victim, os.path.join(work, part))
            else:
                os.link(victim, os.path.join(work, part))
            organizer = Organizer("--speed", "max", workdir=work)
            done = run_backup(work, organizer.device)
            organizer.stop()
            check(done.returncode == 0, f"{name}: the backup completes", done.stderr[-300:])
            check(read_file(victim) == b"someone else's data", f"{name}: the victim is untouched")
            for final, want in (("T.VEL", SAMPLE), ("T.MON", LISTING)):
                path = os.path.join(work, final)
                st = os.lstat(path) if os.path.lexists(path) else None
                check(st is not None and os.path.isfile(path) and not os.path.islink(path)
                      and st.st_nlink == 1 and read_file(path) == want,
                      f"{name}: {final} is a fresh regular file with the whole data")
            check(not os.path.lexists(os.path.join(work, part)), f"{name}: no {part} is left")


def test_twin_backups():
    work = workdir()
    # The first backup, paced at 9600 baud, takes a few seconds.
    first_organizer = Organizer(workdir=work)
    second_organizer = Organizer("--speed", "max", workdir=tempfile.mkdtemp())
    first = subprocess.Popen([VELNA, "backup", "T", "-d", first_organizer.device], cwd=work,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=ENV)
    deadline = time.monotonic() + WAIT
    while not os.path.exists(os.path.join(work, "T.VEL.part")) and time.monotonic() < deadline:
        time.sleep(0.02)
    second = run_backup(work, second_organizer.device)
    _, first_err = first.communicate(timeout=WAIT)
    first_organizer.stop()
    second_organizer.stop()
    said = second.stderr.decode(errors="replace")
    check(second.returncode != 0 and f"being written by another velna, process {first.pid}" in said,
          "twin backups: the second is refused, naming the first", said)
    check("T.MON.part" in said, "twin backups: the refusal names the file in the way", said)
    check(first.returncode == 0, "twin backups: the first completes", first_err[-300:])
    check(read_file(os.path.join(work, "T.VEL")) == SAMPLE
          and read_file(os.path.join(work, "T.MON")) == LISTING,
          "twin backups: the first one's files are whole")


def long_json(work):
    """A JSON document of the sample's telephone book many times over, which
    build takes seconds to read, and the capture build makes of it."""
    exported = subprocess.run([CAPTURE, "export", "-", "--format", "json"], input=SAMPLE,
                              capture_output=True, env=ENV, timeout=WAIT, check=True).stdout
    doc = json.loads(exported)
    doc["blocks"][0]["items"] = doc["blocks"][0]["items"] * 20000
    path = os.path.join(work, "long.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)
    built = os.path.join(work, "long.VEL")
    subprocess.run([CAPTURE, "build", path, "-o", built], env=ENV, timeout=WAIT * 4, check=True)
    return path, read_file(built)


def wait_for_file(path):
    deadline = time.monotonic() + WAIT
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.01)


def reading(pid, path):
    """Waits until process `pid` has `path` open."""
    deadline = time.monotonic() + WAIT
    fds = f"/proc/{pid}/fd"
    while time.monotonic() < deadline:
        try:
            if any(os.readlink(os.path.join(fds, fd)) == path for fd in os.listdir(fds)):
                return
        except OSError:
            pass
        time.sleep(0.005)


def left(work):
    """The files in `work` but the organizer's log."""
    return sorted(name for name in os.listdir(work) if name != "organizer.log")


def test_build_and_backup_of_one_name():
    """Whichever takes T.VEL first keeps it to its end; the other is refused
    at once and leaves nothing: no T.MON.part to tell of a backup that never
    ran, so check and the next backup tell no such story."""
    source = workdir()
    document, built = long_json(source)
    for first in ("build", "backup"):
        name = f"{first} first"
        work = workdir()
        organizer = Organizer(*(() if first == "backup" else ("--speed", "max")), workdir=work)
        build_command = [CAPTURE, "build", document, "-o", "T.VEL"]
        backup_command = [VELNA, "backup", "T", "-d", organizer.device]
        commands = (build_command, backup_command) if first == "build" else (backup_command,
                                                                             build_command)
        running = subprocess.Popen(commands[0], cwd=work, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
        if first == "build":
            reading(running.pid, document)  # the build has begun to read its text
        else:
            wait_for_file(os.path.join(work, "T.VEL.part"))
        second = subprocess.run(commands[1], cwd=work, stdin=subprocess.DEVNULL,
                                capture_output=True, env=ENV, timeout=WAIT)
        _, first_err = running.communicate(timeout=WAIT * 4)
        organizer.stop()
        said = second.stderr.decode(errors="replace")
        check(running.returncode == 0, f"{name}: the first completes", first_err[-300:])
        check(second.returncode != 0 and "T.VEL.part: being written by another velna, process "
              f"{running.pid}" in said,
              f"{name}: the second is refused, naming the .part it found held and its holder", said)
        if first == "build":
            check(read_file(os.path.join(work, "T.VEL")) == built, f"{name}: T.VEL is the build's")
            check(left(work) == ["T.VEL"], f"{name}: the backup left nothing", left(work))
            checked = subprocess.run([CAPTURE, "check", "T.VEL"], cwd=work, capture_output=True,
                                     env=ENV, timeout=WAIT * 4)
            out = checked.stdout.decode(errors="replace")
            check("T.MON" not in out, f"{name}: check tells no story of a listing", out[-300:])
            organizer = Organizer("--speed", "max", workdir=work)
            again = run_backup(work, organizer.device)
            organizer.stop()
            check(again.returncode == 0 and b"note:" not in again.stderr,
                  f"{name}: the next backup notes nothing", again.stderr[-300:])
        else:
            check(read_file(os.path.join(work, "T.VEL")) == SAMPLE
                  and read_file(os.path.join(work, "T.MON")) == LISTING,
                  f"{name}: the backup's files are whole")
            check(left(work) == ["T.MON", "T.VEL"], f"{name}: the build left nothing", left(work))


def test_crash_at_each_rename():
    if shutil.which("strace") is None:
        check(False, "strace is installed (scripts/setup --tests)")
        return
    for call, when, expected_capture, stale in (("rename", 1, OLD_CAPTURE, False),
                                                ("rename", 2, SAMPLE, True),
                                                ("fsync", 1, OLD_CAPTURE, False),
                                                ("fsync", 2, OLD_CAPTURE, False),
                                                ("fsync", 3, SAMPLE, False)):
        name = f"SIGKILL at {call} {when}"
        work = workdir()
        with open(os.path.join(work, "T.VEL"), "wb") as f:
            f.write(OLD_CAPTURE)
        old_listing = subprocess.run([CAPTURE, "list", "T.VEL", "--sjis"], cwd=work,
                                     capture_output=True, env=ENV).stdout
        with open(os.path.join(work, "T.MON"), "wb") as f:
            f.write(old_listing)
        organizer = Organizer("--speed", "max", workdir=work)
        done = run_backup(work, organizer.device,
                          prefix=("strace", "-f", "-qq", "-o", "/dev/null",
                                  "-e", f"inject={call}:signal=SIGKILL:when={when}"))
        organizer.stop()
        check(done.returncode != 0, f"{name}: velna is killed", done.returncode)
        check(read_file(os.path.join(work, "T.VEL")) == expected_capture,
              f"{name}: T.VEL is a whole capture "
              f"({'the new' if expected_capture == SAMPLE else 'the earlier'} one)")
        checked = subprocess.run([CAPTURE, "check", "T.VEL"], cwd=work, capture_output=True,
                                 env=ENV, timeout=WAIT)
        out = checked.stdout.decode(errors="replace")
        if stale:
            check(checked.returncode == 1 and "T.MON is not the listing of this capture" in out
                  and "velna-capture list T.VEL -o T.MON" in out,
                  f"{name}: check reports the stale listing with the command to rebuild it", out)
            organizer = Organizer("--speed", "max", workdir=work)
            again = run_backup(work, organizer.device)
            organizer.stop()
            said = again.stderr.decode(errors="replace")
            check(again.returncode == 0 and "note: T.MON.part is left by a backup that ended "
                  "before its listing was in place" in said,
                  f"{name}: the next backup of the name says so", said)
            check(read_file(os.path.join(work, "T.MON")) == LISTING
                  and not os.path.exists(os.path.join(work, "T.MON.part")),
                  f"{name}: and writes both anew")
        else:
            check(checked.returncode == 0, f"{name}: check finds the pair whole", out)


def wait_status(proc, seconds):
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def test_fifos_and_endless_inputs():
    work = workdir()
    fifo = os.path.join(work, "F.VEL")
    os.mkfifo(fifo)
    for args in (["check", fifo], ["list", fifo, "-o", "/dev/null"], ["diff", fifo, fifo],
                 ["export", fifo, "--format", "json", "-o", "/dev/null"]):
        started = time.monotonic()
        done = subprocess.run([CAPTURE, *args], capture_output=True, env=ENV, timeout=WAIT)
        check(done.returncode == 2 and b"not a regular file" in done.stderr,
              f"velna-capture {args[0]} of a FIFO is refused at once "
              f"({time.monotonic() - started:.2f} s)", done.stderr)
    done = subprocess.run([VELNA, "restore", os.path.join(work, "F"), "-d", "/dev/null"],
                          capture_output=True, env=ENV, timeout=WAIT)
    check(done.returncode != 0 and b"not a regular file" in done.stderr,
          "velna restore of a FIFO is refused at once", done.stderr)
    out_fifo = os.path.join(work, "out.json")
    os.mkfifo(out_fifo)
    with open(os.path.join(work, "S.VEL"), "wb") as f:
        f.write(SAMPLE)
    done = subprocess.run([CAPTURE, "export", os.path.join(work, "S.VEL"), "--format", "json",
                           "-o", out_fifo], capture_output=True, env=ENV, timeout=WAIT)
    check(done.returncode == 2 and b"no one reads" in done.stderr,
          "an output FIFO without a reader is refused at once", done.stderr)

    # A reader that opens the FIFO and takes nothing: the export's write
    # waits, and a stop request ends it.
    reader = os.open(out_fifo, os.O_RDONLY | os.O_NONBLOCK)
    with open(os.path.join(work, "B.VEL"), "wb") as f:
        f.write(SAMPLE * 2000)
    proc = subprocess.Popen([CAPTURE, "export", os.path.join(work, "B.VEL"), "--format", "json",
                             "-o", out_fifo], stderr=subprocess.PIPE, env=ENV)
    time.sleep(0.5)
    proc.send_signal(signal.SIGINT)
    status = wait_status(proc, 10)
    os.close(reader)
    check(status == 2 and b"stopped" in proc.stderr.read(),
          "an export into a FIFO that nobody reads ends at SIGINT", status)

    sparse = os.path.join(work, "sparse.VEL")
    with open(sparse, "wb") as f:
        f.truncate(4 << 30)
    for sig in (signal.SIGINT, signal.SIGTERM):
        for label, args, stdin in (
                ("check of /dev/zero", ["check", "-"], "/dev/zero"),
                ("check of /dev/urandom", ["check", "-"], "/dev/urandom"),
                ("check of a 4 GB sparse file", ["check", sparse], None),
                ("export of /dev/urandom", ["export", "-", "--format", "json", "-o", "/dev/null"],
                 "/dev/urandom"),
                ("list of a silent pipe", ["list", "-", "-o", "/dev/null"], "pipe")):
            source = subprocess.PIPE if stdin == "pipe" else (
                open(stdin, "rb") if stdin else subprocess.DEVNULL)
            proc = subprocess.Popen([CAPTURE, *args], stdin=source, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, env=ENV)
            time.sleep(0.5)
            signalled = time.monotonic()
            proc.send_signal(sig)
            status = wait_status(proc, 10)
            took = time.monotonic() - signalled
            err = proc.stderr.read()
            check(status == 2 and b"stopped" in err,
                  f"{label} ends at {sig.name} ({took:.2f} s)", (status, err[-200:]))
            if stdin not in (None, "pipe"):
                source.close()


def main():
    test_planted_links()
    test_twin_backups()
    test_build_and_backup_of_one_name()
    test_crash_at_each_rename()
    test_fifos_and_endless_inputs()
    finish()


if __name__ == "__main__":
    main()
