#!/usr/bin/env python3
"""velna.exe's serial port under Wine on a Linux pseudo-terminal: Wine's COM1
is mapped to the pseudo-terminal (its registry's Ports key, then a restart
of its server), and velna-organizer of the Linux build plays the organizer
on the other end, as in the Linux end-to-end tests. A backup and a restore
move the sample whole; a line that hangs up, a port that is not there, the
break key while a read waits, and the device list. The line settings are
read on the pseudo-terminal while velna waits.

The mapping needs a Wine prefix of its own (its server is restarted), made
here in a temporary folder. velna-organizer comes from VELNA_ORGANIZER or
the Linux build beside this one (build/bin)."""

import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("VELNA_SOURCE", os.path.join(HERE, "..", ".."))
BIN = os.environ.get("VELNA_BIN", os.path.join(SOURCE, "build-windows", "bin"))
VELNA = os.path.join(BIN, "velna.exe")
ORGANIZER = os.environ.get("VELNA_ORGANIZER", os.path.join(SOURCE, "build", "bin", "velna-organizer"))
# A guard against a hang only; every run ends long before.
LIMIT = 120

failures = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
        if detail:
            print("     " + str(detail).replace("\n", "\n     "))


class Wine:
    """A Wine prefix of this test's own, whose COM1 can be mapped."""

    def __init__(self, folder):
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
                    "WINEPREFIX": os.path.join(folder, "prefix"), "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=", "LC_ALL": "C.UTF-8"}
        subprocess.run(["wineboot", "-i"], env=self.env, capture_output=True, check=True, timeout=LIMIT)

    def map_com1(self, device):
        """COM1 is `device` from the next program on; the server reads the
        Ports key only when it starts."""
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/t", "REG_SZ",
                        "/d", device, "/f"], env=self.env, capture_output=True, check=True, timeout=LIMIT)
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=LIMIT)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=LIMIT)
        # Started here, the server does not hold the pipes of the program
        # that would start it, and what it prints goes nowhere.
        subprocess.run(["wineserver"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=LIMIT)

    def velna(self, *args, cwd):
        return subprocess.Popen(["wine", VELNA, *args], env=self.env, cwd=cwd, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=LIMIT)


class Organizer:
    """velna-organizer on a pseudo-terminal of its own; `device` is the path
    velna opens."""

    def __init__(self, *args):
        self.process = subprocess.Popen([ORGANIZER, "--sessions", "1", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.device = self.process.stdout.readline().strip()

    def status(self):
        try:
            return self.process.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


def finished(process):
    try:
        out, err = process.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
    return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def transfers(wine, work):
    sample = os.path.join(work, "sample.VEL")
    subprocess.run([ORGANIZER, "--export", sample], check=True, timeout=LIMIT)

    organizer = Organizer()
    wine.map_com1(organizer.device)
    status, _, err = finished(wine.velna("backup", "TEL", "--device", "COM1", "--quiet", cwd=work))
    check(status == 0, "a backup over COM1 completes", err)
    check(organizer.status() == 0, "the organizer found the backup's conversation right")
    check(os.path.exists(os.path.join(work, "TEL.VEL")) and read(os.path.join(work, "TEL.VEL")) == read(sample),
          "the capture is the organizer's memory, byte for byte")

    saved = os.path.join(work, "saved.VEL")
    organizer = Organizer("--save", saved)
    wine.map_com1(organizer.device)
    status, _, err = finished(wine.velna("restore", "TEL", "--device", "com1", "--quiet", cwd=work))
    check(status == 0, "a restore over com1 completes", err)
    check(organizer.status() == 0, "the organizer found the restore's conversation right")
    check(os.path.exists(saved) and read(saved) == read(sample), "the organizer received the capture unchanged")


def hang_up(wine, work):
    organizer = Organizer("--fault", "hangup:5")
    wine.map_com1(organizer.device)
    status, _, err = finished(wine.velna("backup", "GONE", "--device", "COM1", "--quiet", cwd=work))
    organizer.status()
    check(status == 3 and "Device I/O error (receiving from COM1: the device went away)" in err,
          "a line that hangs up is a device that went away", f"status {status}: {err}")


def settings_and_break(wine, work):
    """On a line that stays silent velna waits: the organizer's two start
    characters (backup), the DC1 that answers its start line (restore)."""
    for command, stop_bits in (("backup", True), ("restore", False)):
        master, slave = pty.openpty()
        wine.map_com1(os.ttyname(slave))
        if command == "restore":
            shutil.copy(os.path.join(work, "sample.VEL"), os.path.join(work, "R.VEL"))
        process = wine.velna(command, "R", "--device", "COM1", "--quiet", cwd=work)
        # The settings are in place once velna has sent its start line (a
        # restore) or a moment after it opened (a backup).
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            attrs = termios.tcgetattr(slave)
            if attrs[4] == termios.B9600 and (attrs[3] & termios.ICANON) == 0:
                break
            time.sleep(0.1)
        time.sleep(1)
        iflag, oflag, cflag, lflag, ispeed, ospeed, _ = termios.tcgetattr(slave)
        check(ispeed == termios.B9600 and ospeed == termios.B9600, f"{command}: 9600 baud")
        check((cflag & termios.CSIZE) == termios.CS8 and (cflag & termios.PARENB) == 0,
              f"{command}: 8 data bits, no parity")
        check(bool(cflag & termios.CSTOPB) == stop_bits, f"{command}: {2 if stop_bits else 1} stop bits")
        check((cflag & termios.CRTSCTS) == 0 and (iflag & (termios.IXON | termios.IXOFF)) == 0,
              f"{command}: no flow control by the system")
        check((lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) == 0 and (oflag & termios.OPOST) == 0,
              f"{command}: no echo, no translation")
        process.send_signal(signal.SIGINT)
        status, _, err = finished(process)
        check(status == 130 and "*Break*" in err, f"{command}: the break key ends the wait", f"{status}: {err}")
        os.close(master)
        os.close(slave)


def missing_and_devices(wine, work):
    master, slave = pty.openpty()
    wine.map_com1(os.ttyname(slave))
    status, out, err = finished(wine.velna("devices", cwd=work))
    lines = out.splitlines()
    check(status == 0 and "COM1  free  may be opened" in lines, "the device list shows COM1 free", out)
    ports = [line.split("  ")[0] for line in lines]
    status, _, err = finished(wine.velna("backup", "X", "--device", "COM99", "--quiet", cwd=work))
    check(status == 3 and f"Device unavailable (opening COM99: no such device; found: {', '.join(ports)})" in err,
          "a port that is not there names those there are", err)
    os.close(master)
    os.close(slave)


def main():
    for path in (VELNA, ORGANIZER):
        if not os.access(path, os.X_OK):
            print(f"not built: {path} (the Windows build and the Linux build's velna-organizer)", file=sys.stderr)
            return 1
    folder = tempfile.mkdtemp(prefix="velna-wine-serial-")
    work = os.path.join(folder, "work")
    os.mkdir(work)
    wine = Wine(folder)
    try:
        transfers(wine, work)
        hang_up(wine, work)
        settings_and_break(wine, work)
        missing_and_devices(wine, work)
    finally:
        wine.stop()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
