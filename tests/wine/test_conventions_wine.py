#!/usr/bin/env python3
"""velna.exe and velna-capture.exe keep Windows' conventions under Wine: /?
gives the help (status 0) as --help does, and the help names the break
keys and the console window as the stops; velna devices shows an FTDI
adapter's latency timer from the driver's registry keys (written into the
session's own prefix) and where to lower it; and in a console (a tmux pane)
the command mode's progress line is redrawn in place without escape
sequences showing as text, and its Japanese closing line shows right, both
where the console processes escape sequences and where it does not (the
console API draws then: console_lines.exe turns the processing off)."""

import os
import re
import subprocess
import tempfile
import time

from wine_support import (Checks, Organizer, Tmux, WineSession, example, read_file, run_steps, wait_until,
                          windows_program)

checks = Checks()
check = checks.check

FTDI_KEY = r"HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+A50285BIA\0000\Device Parameters"


def test_help(wine, work):
    for program, args in (("velna", ()), ("velna", ("backup",)), ("velna-capture", ())):
        shown = " ".join((program, *args))
        asked = wine.run(program, *args, "/?")
        told = wine.run(program, *args, "--help")
        check(asked.status == 0 and asked.err == b"", f"{shown} /? ends with status 0, nothing on stderr",
              repr(asked))
        check(asked.out == told.out and b"usage:" in asked.out, f"{shown} /? shows the help of --help",
              repr(asked))
    for program, args in (("velna", ("backup",)), ("velna-capture", ())):
        text = wine.run(program, *args, "--help").out.decode()
        check("Ctrl+C" in text and "Ctrl+Break" in text and "closing the console" in text
              and "SIG" not in text, f"{program}'s help names the break keys and the window as the stops",
              text[-400:])
    # After "--" it is a name like another.
    refused = wine.run("velna", "--", "/?")
    check(refused.status == 2 and b"unexpected argument '/?'" in refused.err,
          "after -- /? is an operand", repr(refused))


def test_latency_timer(wine, work):
    for value, kind, data in (("PortName", "REG_SZ", "COM1"), ("LatencyTimer", "REG_DWORD", "16")):
        subprocess.run(["wine", "reg", "add", FTDI_KEY, "/v", value, "/t", kind, "/d", data, "/f"],
                       env=wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
    result = wine.run("velna", "devices")
    lines = [line for line in result.out.decode().splitlines() if line.startswith("COM1  ")]
    check(result.status == 0 and len(lines) == 1, "velna devices lists COM1", repr(result))
    line = lines[0] if lines else ""
    check("latency timer 16 ms (slow answers: lower it to 1 ms in Device Manager > Ports (COM & LPT) > "
          "the port > Properties > Port Settings > Advanced > Latency Timer)" in line,
          "with the FTDI driver's latency timer and where to lower it", line)


# Escape sequences as a terminal takes them, to read what Wine's console
# drew on the pane from a log of the pane's output.
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-9A-Za-z]|\x1b[=>78]")


def test_progress_in_a_console(wine, work):
    tmux = Tmux("velna-wine-conventions")
    organizer = Organizer(workdir=work)
    wine.follow(organizer.device)
    script = os.path.join(work, "run.sh")
    environment = " ".join(f"{name}={wine.env[name]}" for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"))
    with open(script, "w") as f:
        f.write(f"""cd {work}
env {environment} wine {windows_program("velna")} backup TEL --progress
echo $? > status.txt
sleep 600
""")
    log = os.path.join(work, "pane.log")
    tmux("new-session", "-d", "-s", "wine", "-x", "120", "-y", "30", f"env LC_ALL=C.UTF-8 bash {script}")
    tmux("pipe-pane", "-t", "wine", "-o", f"cat >> {log}")
    screens = []

    def ended():
        screens.append(tmux("capture-pane", "-p", "-t", "wine").stdout)
        return read_file(os.path.join(work, "status.txt")) is not None

    try:
        check(wait_until(ended, seconds=120), "the backup ends", screens[-1] if screens else "")
        time.sleep(0.5)
        screen = tmux("capture-pane", "-p", "-t", "wine").stdout
    finally:
        tmux.kill()
        status, summary = organizer.stop()
    check(read_file(os.path.join(work, "status.txt")) == b"0\n", "with status 0", screen)
    check(read_file(os.path.join(work, "TEL.VEL")) == example("sample.VEL"), "TEL.VEL is the sample's")
    drawn = ESCAPES.sub("", (read_file(log) or b"").decode("utf-8", errors="replace"))
    check("items, " in drawn and "characters/s" in drawn, "the progress line was drawn", drawn[-600:])
    seen = "".join(screens) + screen + drawn
    check("[K" not in seen and "\x1b" not in "".join(screens) + screen,
          "no escape sequence shows as text on the pane", seen[-600:])
    closing = [line for line in screen.splitlines() if line.startswith("velna: ")]
    check(len(closing) == 1 and closing[0].startswith("velna: 受信完了！！ TEL.VEL and TEL.MON written"),
          "the closing line shows in Japanese, on a line of its own", screen)
    check("\ufffd" not in screen, "no character shows wrong", screen)
    check(status == 0, "the organizer saw no protocol fault", summary)


VIRTUAL_TERMINAL_PROCESSING = 0x4


def test_line_drawing_on_either_console(wine, work):
    # Wine's console carries out the sequences that reach WriteConsoleW even
    # with the processing off: this shows the console API's drawing right
    # on a console; that no sequence reaches the console then is shown
    # against a fake (console_line_drawing_test.cpp).
    lines = os.path.join(os.environ.get("VELNA_BIN", "build-windows/bin"), "console_lines.exe")
    environment = " ".join(f"{name}={wine.env[name]}" for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"))
    for how in ("legacy", "processed"):
        tmux = Tmux(f"velna-wine-lines-{how}")
        report = os.path.join(work, f"{how}.txt")
        script = os.path.join(work, f"{how}.sh")
        with open(script, "w") as f:
            f.write(f"env {environment} wine {lines} 'Z:{report}' {how}\nsleep 600\n")
        tmux("new-session", "-d", "-s", "wine", "-x", "60", "-y", "10", f"env LC_ALL=C.UTF-8 bash {script}")
        try:
            done = wait_until(lambda: read_file(report) is not None, seconds=60)
            check(wait_until(lambda: "last line" in tmux("capture-pane", "-p", "-t", "wine").stdout),
                  f"{how}: the lines are drawn", tmux("capture-pane", "-p", "-t", "wine").stdout)
            screen = tmux("capture-pane", "-p", "-t", "wine").stdout
        finally:
            tmux.kill()
        shown = [line.rstrip() for line in screen.splitlines() if line.strip()]
        check(done and shown == ["velna: 受信完了！！ TEL.VEL written", "last line"],
              f"{how}: each progress line is erased, the Japanese line shows right, nothing else shows",
              screen)
        modes = dict(line.split(" ", 1) for line in (read_file(report) or b"").decode().splitlines())
        during = int(modes.get("during", "-1")) if modes.get("during", "-").isdigit() else -1
        wanted = 0 if how == "legacy" else VIRTUAL_TERMINAL_PROCESSING
        check(during >= 0 and during & VIRTUAL_TERMINAL_PROCESSING == wanted,
              f"{how}: escape processing {'off' if wanted == 0 else 'on'} while it draws", repr(modes))
        check(modes.get("after") == modes.get("before"), f"{how}: the console's mode is put back", repr(modes))


def main():
    run_steps(checks, "conventions", test_help, test_latency_timer, test_progress_in_a_console,
              test_line_drawing_on_either_console)


if __name__ == "__main__":
    main()
