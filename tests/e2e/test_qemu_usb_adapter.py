#!/usr/bin/env python3
"""velna on a real kernel driver, a USB serial adapter: Debian's generic
kernel in a qemu guest with its xhci and ftdi_sio modules, velna on the
guest's /dev/ttyUSB0 (qemu's FTDI FT232), and velna-organizer --link on the
host end. A backup of the sample gives examples/sample.VEL and .MON byte for
byte; a restore of that capture reaches the organizer unchanged, also with a
pause after every third item; ten backups at the organizer's fastest pace
are all whole. The modem lines, from what the adapter was told (qemu's
trace): DTR on and RTS off while velna has the port, both off after it
closes. The adapter's latency timer: 1 ms while velna holds the port, what
it was before once velna has closed it (also after a break and a SIGTERM),
as the guest's sysfs shows and the adapter was told. Pulling the adapter out (qemu's device_del) in the middle of a
backup ends velna with "Device I/O error", exit status 0 and a prefix of the
sample in the capture; in the middle of a restore the same, and the restore
never reports success. qemu 7.2 itself now and then crashes while it removes
the device: such a run is told from velna's failure and tried again."""

import os
import re
import sys
import tempfile
import time

import qemu_support as q
from e2e_support import Checks, program
from qemu_transfers import SAMPLE_VEL, Transfers, cannot_run, timed

PULL_AFTER = 1000    # characters the line carries before the adapter is pulled
PULL_TRIES = 4       # runs a pull gets when qemu crashes while removing the device
MODULES = ("xhci_pci", "ftdi_sio")
DEVICE = "/dev/ttyUSB0"

checks = Checks(report_passes=True)
check = checks.check


class Machine:
    """What every guest of this test boots with."""

    def __init__(self, work):
        self.work = work
        self.kernel, modules = q.generic_kernel()
        self.initrd = os.path.join(work, "initrd.gz")
        q.build_initramfs(self.initrd, program("velna"), {"/data/SAMPLE.VEL": SAMPLE_VEL},
                          q.module_order(modules, MODULES))
        self.boots = 0

    def boot(self):
        self.boots += 1
        folder = os.path.join(self.work, f"guest-{self.boots}")
        os.makedirs(folder)
        socket_path = os.path.join(folder, "usb-serial.sock")
        devices = ["-device", "qemu-xhci,id=xhci",
                   "-chardev", f"socket,id=c1,path={socket_path},server=on,wait=off",
                   "-device", "usb-serial,id=usbser0,bus=xhci.0,chardev=c1,always-plugged=on"]
        return q.Rig(folder, self.kernel, self.initrd, devices, DEVICE, socket_path,
                     trace=("usb_serial_*",),
                     ready=f"until [ -e {DEVICE} ]; do usleep 10000; done")


LATENCY_TIMER = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"


def latency_timer(rig):
    """The driver's latency timer in ms, as the guest's sysfs shows it."""
    status, out = rig.guest.run(f"cat {LATENCY_TIMER}")
    text = out.decode(errors="replace").strip()
    return int(text) if status == 0 and text.isdigit() else None


def latency_requests(trace):
    """The values of every latency-timer request (0x4009) the adapter was sent."""
    return [int(m.group(1), 16) for m in
            re.finditer(r"usb_serial_handle_control .* control 0x4009, value 0x([0-9a-f]+)", trace)]


def latency_case(rig, what, name, ending):
    """A backup or a restore ended by `ending` (None: it runs to its end):
    the timer reads 1 while velna holds the port and what it read before
    once velna has closed it, and the adapter was told both."""
    before = latency_timer(rig)
    trace_start = len(rig.guest.trace())
    if what == "restore":
        rig.guest.run(f"cp /data/SAMPLE.VEL {name}.VEL")
        transfer, proc = rig.start_restore(name, os.path.join(rig.workdir, f"{name}-saved.VEL"))
    else:
        transfer, proc = rig.start_backup(name)
    during = latency_timer(rig)
    label = f"latency timer, {what}" + (f" ended by {ending}" if ending else "")
    if ending:
        rig.guest.run(f"kill -{ending} $(pidof velna)")
    rig.finish(name, transfer, proc, stop_organizer=ending is not None)
    after = latency_timer(rig)
    requests = latency_requests(rig.guest.trace()[trace_start:])
    print(f"{label}: {before} ms before, {during} ms while velna runs, {after} ms after; "
          f"the adapter was told {requests}")
    check(during == 1, f"{label}: 1 ms while velna holds the port", during)
    check(after == before and before is not None, f"{label}: {before} ms again after the close",
          after)
    check(requests[:1] == [1] and requests[-1:] == [before], f"{label}: the adapter was told 1 at "
          f"the open and {before} at the close", requests)


def wait_for(condition, seconds=q.COMMAND_WAIT):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)


def pull(rig, name):
    """Pulls the adapter out; returns the seconds until velna reported it."""
    started = time.monotonic()
    rig.guest.command("device_del", id="usbser0")
    rig.guest.run(f"until grep -q 'Device I/O error' {name}.out || [ -e {name}.status ]; "
                  "do usleep 10000; done")
    return time.monotonic() - started


def pulled_backup(rig):
    before = len(rig.bridge.forwarded())
    transfer, proc = rig.start_backup("PULLED")
    wait_for(lambda: len(rig.bridge.forwarded()) - before >= PULL_AFTER)
    seconds = pull(rig, "PULLED")
    rig.finish("PULLED", transfer, proc, stop_organizer=True)
    return transfer, seconds


def pulled_restore(rig):
    saved = os.path.join(rig.workdir, "saved.VEL")
    rig.guest.run("cp /data/SAMPLE.VEL PULLED.VEL")
    before = len(rig.bridge.received())
    transfer, proc = rig.start_restore("PULLED", saved)
    wait_for(lambda: len(rig.bridge.received()) - before >= PULL_AFTER)
    seconds = pull(rig, "PULLED")
    rig.finish("PULLED", transfer, proc, stop_organizer=True)
    return transfer, seconds


def with_retries(machine, what, scenario):
    """Runs the scenario on fresh guests until qemu survives it; returns
    (transfer, seconds, whether the device went away), or None."""
    for attempt in range(1, PULL_TRIES + 1):
        rig = None
        try:
            rig = machine.boot()
            transfer, seconds = scenario(rig)
            status, _ = rig.guest.run(f"test -e {DEVICE}")
            _, messages = rig.guest.run("dmesg | grep -iE 'ftdi|ttyUSB|usb 1-1' | tail -n 3")
            print(f"{what}: the guest's kernel said\n{messages.decode(errors='replace')}")
            return transfer, seconds, status != 0
        except q.QemuCrashed as error:
            print(f"{what}: qemu crashed on try {attempt} (not velna's failure): {error}")
        except q.GuestFailed as error:
            check(False, f"{what}: the guest ran every step", str(error))
            return None
        finally:
            if rig is not None:
                rig.close()
    check(False, f"{what}: qemu survived one of {PULL_TRIES} tries")
    return None


def judge_pull(what, result, screen_success):
    if result is None:
        return
    transfer, seconds, gone = result
    print(f"{what}: velna reported the pull {seconds:.2f} s after device_del")
    check(gone, f"{what}: {DEVICE} is gone from the guest")
    check(q.DEVICE_IO_ERROR in transfer.screen, f'{what}: velna reports "Device I/O error"',
          repr(transfer.screen[-300:]))
    check(transfer.status == 0, f"{what}: velna exits with status 0", repr(transfer.status))
    check(not screen_success(transfer.screen), f"{what}: velna never reports success",
          repr(transfer.screen[-300:]))


def main():
    if cannot_run():
        return 1
    if q.generic_kernel()[0] is None:
        print(f"no generic kernel unpacked under {q.cache_dir()}: run scripts/setup",
              file=sys.stderr)
        return 1
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="velna-qemu-usb-")
    machine = Machine(work)
    rig = machine.boot()
    timed("the guest booted", started)
    transfers = Transfers(rig, rig.workdir, check, proc_flags=False)
    try:
        transfers.backup()
        transfers.restores()
        transfers.fast_backups()
        transfers.lines("adapter", q.adapter_line_states(rig.trace()))
        for what, ending in (("backup", None), ("restore", None), ("backup", "INT"),
                             ("backup", "TERM")):
            latency_case(rig, what, f"LAT{what[0].upper()}{ending or ''}", ending)
        _, out = rig.guest.run("dmesg | grep -iE 'ftdi|ttyUSB|usbserial'")
        print("the guest's kernel on the adapter:\n" + out.decode(errors="replace"))
    except (q.QemuCrashed, q.GuestFailed) as error:
        check(False, "the guest ran every step", str(error))
    finally:
        rig.close()

    backup = with_retries(machine, "pulled in a backup", pulled_backup)
    judge_pull("pulled in a backup", backup, lambda screen: "受信完了".encode() in screen)
    if backup:
        capture = backup[0].capture or b""
        check(SAMPLE_VEL.startswith(capture) and 0 < len(capture) < len(SAMPLE_VEL),
              "pulled in a backup: the capture is a prefix of the sample",
              f"{len(capture)} bytes")
    restore = with_retries(machine, "pulled in a restore", pulled_restore)
    # A restore that ends well returns to the menu: the title a second time.
    judge_pull("pulled in a restore", restore, lambda screen: screen.count(q.TITLE) > 1)
    timed("all steps", started)
    return q.finish(checks, work, "velna on the FTDI USB adapter: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
