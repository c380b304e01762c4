#!/usr/bin/env python3
"""velna.exe under Wine on COM1, with the Linux velna-organizer on the other
end of a pseudo-terminal: the sample's backup by the menu (piped, so the
stream console) and by `velna backup`, byte for byte the examples, and the
menu's screen byte for byte what the Linux build writes; restores that reach
the organizer unchanged, also with a pause after every third item; the
organizer's stop during a restore; the break key during a backup, which
keeps the earlier files; the organizer's end of the line closing."""

import os
import subprocess

from wine_support import LINUX_BIN, Checks, Organizer, example, read_file, run_steps, wait_until

checks = Checks()
check = checks.check
SAMPLE_VEL = example("sample.VEL")
SAMPLE_MON = example("sample.MON")
MENU_BACKUP = b"1\nSAMPLE\nN\n3\n"


def linux_menu_screen(work):
    """What the Linux velna writes for the same piped menu backup."""
    folder = os.path.join(work, "linux")
    os.mkdir(folder)
    organizer = Organizer(workdir=folder)
    done = subprocess.run([os.path.join(LINUX_BIN, "velna"), "--device", organizer.device],
                          input=MENU_BACKUP, capture_output=True, cwd=folder, timeout=60,
                          env=dict(os.environ, LC_ALL="C"))
    organizer.stop()
    return done.stdout


def test_backups(wine, work):
    organizer = Organizer(workdir=work)
    wine.follow(organizer.device)

    menu = os.path.join(work, "menu")
    os.mkdir(menu)
    result = wine.run("velna", stdin=MENU_BACKUP, cwd=menu)
    check(result.status == 0, "the menu program ends with status 0", repr(result))
    check(read_file(os.path.join(menu, "SAMPLE.VEL")) == SAMPLE_VEL,
          "the menu's backup: SAMPLE.VEL equals examples/sample.VEL")
    check(read_file(os.path.join(menu, "SAMPLE.MON")) == SAMPLE_MON,
          "the menu's backup: SAMPLE.MON equals examples/sample.MON")
    linux = linux_menu_screen(work)
    check(result.out == linux, "the menu's screen is byte for byte the Linux build's",
          f"windows {result.out[-300:]!r}\n    linux   {linux[-300:]!r}")

    command = os.path.join(work, "command")
    os.mkdir(command)
    result = wine.run("velna", "backup", "TEL", cwd=command)
    check(result.status == 0, "velna backup TEL: status 0", repr(result))
    check(read_file(os.path.join(command, "TEL.VEL")) == SAMPLE_VEL
          and read_file(os.path.join(command, "TEL.MON")) == SAMPLE_MON,
          "velna backup TEL: TEL.VEL and TEL.MON equal the examples")
    check("受信完了".encode("utf-8") in result.err or "受信完了".encode("cp932") in result.err,
          "velna backup TEL: its last line says the backup completed", repr(result.err[-200:]))
    status, summary = organizer.stop()
    check(status == 0, "the organizer saw no protocol fault in the backups", summary)


def test_restores(wine, work):
    folder = os.path.join(work, "restore")
    os.mkdir(folder)
    with open(os.path.join(folder, "TEL.VEL"), "wb") as f:
        f.write(SAMPLE_VEL)
    for args, what in (([], "a restore"), (["--pause-every", "3"], "a restore paused every third item")):
        received = os.path.join(folder, "received.VEL")
        if os.path.exists(received):
            os.unlink(received)
        organizer = Organizer("--save", received, *args, workdir=folder)
        wine.follow(organizer.device)
        result = wine.run("velna", "restore", "TEL", cwd=folder, seconds=120)
        check(result.status == 0, f"{what}: status 0", repr(result))
        check(wait_until(lambda: read_file(received) == SAMPLE_VEL),
              f"{what}: the organizer received the capture unchanged")
        status, summary = organizer.stop()
        check(status == 0, f"{what}: the organizer saw no protocol fault", summary)

    organizer = Organizer("--fault", "stop-in-pause:2", "--pause-every", "1", workdir=folder)
    wine.follow(organizer.device)
    result = wine.run("velna", "restore", "TEL", cwd=folder, seconds=120)
    check(result.status == 1, "the organizer's stop in a pause: status 1", repr(result))
    check("転送中断".encode("utf-8") in result.err or "転送中断".encode("cp932") in result.err,
          "the organizer's stop: the last line says the transfer was broken off",
          repr(result.err[-200:]))
    organizer.stop()


def test_break_key_keeps_earlier_files(wine, work):
    folder = os.path.join(work, "break")
    os.mkdir(folder)
    earlier = {"TEL.VEL": b"earlier capture\r\n", "TEL.MON": b"earlier listing\r\n"}
    for name, data in earlier.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # At 300 baud the sample takes over a minute: time for the break key.
    organizer = Organizer("--speed", "300", workdir=folder)
    wine.follow(organizer.device)
    running = wine.start("velna", "backup", "TEL", "--progress", cwd=folder)
    # Under way once velna has answered the first item ("#" CR).
    started = wait_until(lambda: b"pc>organizer 23 0D" in (read_file(organizer.log) or b""),
                         seconds=60)
    check(started, "the backup is under way (the first item answered)")
    running.interrupt()
    result = running.wait()
    check(result.status == 130, "the break key: status 130, as a SIGINT gives on Linux", repr(result))
    check(b"*Break*" in result.err, "the break key: *Break* is reported", repr(result.err[-300:]))
    for name, data in earlier.items():
        check(read_file(os.path.join(folder, name)) == data, f"the break key: the earlier {name} is kept")
    organizer.stop()


def folder_files(folder):
    return {name: read_file(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
            if not name.startswith("organizer-")}


def run_on_both(wine, work, name, velna_args, organizer_args, files=None):
    """The same command against a fresh organizer on Linux and on Windows:
    (linux status, windows result, linux files, windows files)."""
    results = {}
    for side in ("linux", "windows"):
        folder = os.path.join(work, f"{name}-{side}")
        os.mkdir(folder)
        for file_name, data in (files or {}).items():
            with open(os.path.join(folder, file_name), "wb") as f:
                f.write(data)
        organizer = Organizer(*organizer_args, workdir=folder)
        if side == "linux":
            done = subprocess.run([os.path.join(LINUX_BIN, "velna"), *velna_args,
                                   "--device", organizer.device], cwd=folder,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                                  env=dict(os.environ, LC_ALL="C"))
            outcome = done.returncode
        else:
            wine.follow(organizer.device)
            outcome = wine.run("velna", *velna_args, cwd=folder, seconds=120)
        organizer.stop()
        results[side] = (outcome, folder_files(folder))
    return results["linux"][0], results["windows"][0], results["linux"][1], results["windows"][1]


DAMAGED = b"\r\n".join(SAMPLE_VEL.split(b"\r\n")[:3] + [SAMPLE_VEL.split(b"\r\n")[3][:-2] + b"00"]
                       + SAMPLE_VEL.split(b"\r\n")[4:])
HANG_UP = "the line closing during a backup"
# Rows: what, velna's arguments, the organizer's, files beforehand, the
# status both builds give, a text of the Windows report.
STATUS_ROWS = [
    ("a completed backup", ["backup", "TEL"], [], {}, 0, "受信完了"),
    (HANG_UP, ["backup", "TEL"], ["--fault", "hangup:7"], {}, 3,
     "Device I/O error (receiving from COM1: the device went away)"),
    ("a wrong checksum", ["backup", "TEL"], ["--fault", "checksum:3"], {}, 1, "CHECK SUM"),
    ("a damaged capture refused", ["restore", "BAD"], [], {"BAD.VEL": DAMAGED}, 4, ""),
    ("a missing capture", ["restore", "NONE"], [], {}, 3, "NONE.VEL"),
    ("bad usage", ["backup"], [], {}, 2, ""),
]


def test_statuses_as_on_linux(wine, work):
    for what, args, organizer_args, files, status, text in STATUS_ROWS:
        name = "status-" + what.replace(" ", "-")
        linux, windows, linux_files, windows_files = run_on_both(wine, work, name, args,
                                                                 organizer_args, files)
        check(linux == status and windows.status == status,
              f"{what}: status {status} on both builds", f"linux {linux}, windows {windows!r}")
        if what == HANG_UP:
            # What was in flight when the line closed is lost or not, by
            # timing, on either system: the same names, and a capture that
            # is the start of what the organizer sent.
            capture = windows_files.get("TEL.VEL")
            check(sorted(windows_files) == sorted(linux_files) and capture is not None
                  and SAMPLE_VEL.startswith(capture),
                  f"{what}: the same files on both builds, the capture a start of the sample's",
                  f"linux {sorted(linux_files)}, windows {sorted(windows_files)}")
        else:
            check(windows_files == linux_files, f"{what}: the same files on both builds",
                  f"linux {sorted(linux_files)}, windows {sorted(windows_files)}")
        shown = windows.err.decode("utf-8", errors="replace") + windows.err.decode("cp932", errors="replace")
        check(text in shown, f"{what}: the report names {text!r}", repr(windows.err[-300:]))


def main():
    run_steps(checks, "transfers", test_backups, test_restores, test_break_key_keeps_earlier_files, test_statuses_as_on_linux)


if __name__ == "__main__":
    main()
