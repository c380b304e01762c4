#!/usr/bin/env python3
"""velna on a real kernel driver, the 8250 UART: Debian's cloud kernel in a
qemu guest, velna on the guest's second serial port (a 16550A), and
velna-organizer --link on the host end. A backup of the sample gives
examples/sample.VEL and .MON byte for byte; a restore of that capture reaches
the organizer unchanged, also with a pause after every third item; ten
backups at the organizer's fastest pace are all whole; a BREAK in the middle
of a backup ends velna with "Device I/O error", exit status 0 and the capture
exactly what arrived before the break. The modem lines, from the guest's
/proc/tty/driver/serial and from the register writes qemu traces: DTR on and
RTS off while velna has the port, both off after it closes."""

import os
import sys
import tempfile
import time

import qemu_support as q
from e2e_support import Checks, program
from qemu_transfers import SAMPLE_VEL, Transfers, cannot_run, timed

BREAK_AFTER = 1200   # characters the organizer's line carries before the break

checks = Checks(report_passes=True)
check = checks.check


def break_in_backup(rig, transfers):
    before = len(rig.bridge.forwarded())
    rig.bridge.hold_at(before + BREAK_AFTER)
    transfer, proc = rig.start_backup("BREAK")
    transfers.stops.append(2)
    deadline = time.monotonic() + q.COMMAND_WAIT
    while len(rig.bridge.forwarded()) < before + BREAK_AFTER and time.monotonic() < deadline:
        time.sleep(0.05)
    # qemu takes a break at once, ahead of characters it has not passed to
    # the UART yet: the line goes quiet before it.
    while rig.bridge.unsent() and time.monotonic() < deadline:
        time.sleep(0.01)
    time.sleep(0.5)
    rig.bridge.send_break()
    rig.finish("BREAK", transfer, proc, stop_organizer=True)
    rig.bridge.drop_held()
    # The two start characters are not captured.
    arrived = rig.bridge.forwarded()[before + 2:]
    check(q.DEVICE_IO_ERROR in transfer.screen, 'break: velna reports "Device I/O error"',
          repr(transfer.screen[-300:]))
    check(transfer.status == 0, "break: velna exits with status 0", repr(transfer.status))
    check(transfer.capture == arrived and SAMPLE_VEL.startswith(arrived),
          f"break: the capture is the {len(arrived)} characters before the break",
          f"{len(transfer.capture or b'')} captured")
    _, out = rig.guest.run("grep '^1:' /proc/tty/driver/serial")
    check(b"brk:1" in out, "break: the driver counted one break", repr(out))


def main():
    if cannot_run():
        return 1
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="velna-qemu-uart-")
    initrd = os.path.join(work, "initrd.gz")
    q.build_initramfs(initrd, program("velna"), {})
    socket_path = os.path.join(work, "ttyS1.sock")
    devices = ["-chardev", f"socket,id=s1,path={socket_path},server=on,wait=off,telnet=on",
               "-serial", "chardev:s1"]
    rig = q.Rig(work, q.cloud_kernel(), initrd, devices, "/dev/ttyS1", socket_path, telnet=True,
                trace=("serial_write", "serial_update_parameters"), uart_line="1")
    timed("the guest booted", started)
    transfers = Transfers(rig, work, check, proc_flags=True)
    try:
        transfers.backup()
        transfers.restores()
        transfers.fast_backups()
        break_in_backup(rig, transfers)
        transfers.lines("UART", q.uart_line_states(rig.trace()))
        _, out = rig.guest.run("dmesg | grep -iE 'tty|serial|8250'")
        print("the guest's kernel on its serial ports:\n" + out.decode(errors="replace"))
    except (q.QemuCrashed, q.GuestFailed) as error:
        check(False, "the guest ran every step", str(error))
    finally:
        rig.close()
        timed("all steps", started)
    return q.finish(checks, work, "velna on the 8250 UART: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
