#!/usr/bin/env python3
"""velna.exe's serial port under Wine on a Linux pseudo-terminal, read from
the pseudo-terminal's side: the line settings of a backup (two stop bits)
and of a restore (one), each read while velna waits on a silent line, and
the break key ending that wait; the device list, and a port that is not
there naming those there are. (Transfers over COM1 against the organizer
are test_transfers_wine.py's.)"""

import os
import pty
import termios
import time

from wine_support import Checks, example, run_steps, wait_until

checks = Checks()
check = checks.check


def settings_and_break(wine, work):
    """On a line that stays silent velna waits: the organizer's two start
    characters (backup), the DC1 that answers its start line (restore)."""
    with open(os.path.join(work, "R.VEL"), "wb") as f:
        f.write(example("sample.VEL"))
    # The device names COM1 in either case.
    for command, device, stop_bits in (("backup", "COM1", True), ("restore", "com1", False)):
        master, slave = pty.openpty()
        wine.follow(os.ttyname(slave))
        running = wine.start("velna", command, "R", "--device", device, "--quiet", cwd=work)
        # The settings are in place once velna has sent its start line (a
        # restore) or a moment after it opened (a backup).
        wait_until(lambda: termios.tcgetattr(slave)[4] == termios.B9600
                   and (termios.tcgetattr(slave)[3] & termios.ICANON) == 0, seconds=30)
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
        running.interrupt()
        result = running.wait()
        check(result.status == 130 and b"*Break*" in result.err, f"{command}: the break key ends the wait",
              repr(result))
        os.close(master)
        os.close(slave)


def missing_and_devices(wine, work):
    master, slave = pty.openpty()
    wine.follow(os.ttyname(slave))
    result = wine.run("velna", "devices", cwd=work)
    lines = result.out.decode("utf-8", "replace").splitlines()
    check(result.status == 0 and "COM1  free  may be opened" in lines, "the device list shows COM1 free",
          repr(result))
    ports = [line.split("  ")[0] for line in lines]
    result = wine.run("velna", "backup", "X", "--device", "COM99", "--quiet", cwd=work)
    wanted = f"Device unavailable (opening COM99: no such device; found: {', '.join(ports)})"
    check(result.status == 3 and wanted.encode() in result.err,
          "a port that is not there names those there are", repr(result))
    os.close(master)
    os.close(slave)


def main():
    run_steps(checks, "serial", settings_and_break, missing_and_devices)


if __name__ == "__main__":
    main()
