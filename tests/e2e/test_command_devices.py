#!/usr/bin/env python3
"""`velna devices` and the hint in the report of a missing device, on fake
trees shaped like /sys, /dev and /proc (VELNA_SYSFS_ROOT), so that the
result does not depend on the machine: none, a built-in UART, two USB
adapters of which one is busy and one may not be opened. Run as root, velna
is run as the user nobody, for whom a mode of 0600 means no access. Once
more on the real machine, where only the shape of the lines is known."""

import os
import shutil
import subprocess
import tempfile

from e2e_support import Checks, environment, missing_program, program

VELNA = program("velna")
NOBODY = 65534
NO_ACCESS = ("no access for this user (usually the dialout group: sudo adduser $USER dialout, "
             "then log in again)")

checks = Checks(report_passes=True)
check = checks.check


def put(root, path, content=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(content)
    return full


def link(root, path, target):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    os.symlink(target, full)


def uart(root, name, port_type):
    """A port of the serial core under the platform's 8250 driver."""
    put(root, f"sys/class/tty/{name}/type", f"{port_type}\n")
    link(root, f"sys/class/tty/{name}/device", "../../../devices/platform/serial8250")
    if not os.path.lexists(os.path.join(root, "sys/devices/platform/serial8250/driver")):
        link(root, "sys/devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250")


def usb_adapter(root, name, port, driver, vendor, product_id, product):
    """A USB serial adapter: the tty's device is the usb-serial port, two
    folders below the USB device that holds the numbers."""
    usb = f"sys/devices/pci0000:00/0000:00:14.0/usb1/{port}"
    for field, value in (("idVendor", vendor), ("idProduct", product_id), ("product", product)):
        put(root, f"{usb}/{field}", value + "\n")
    interface = f"{usb}/{port}:1.0/{name}"
    link(root, f"{interface}/driver", f"../../../../../../../bus/usb-serial/drivers/{driver}")
    link(root, f"{interface}/subsystem", "../../../../../../../bus/usb-serial")
    link(root, f"sys/class/tty/{name}/device", f"../../../devices/pci0000:00/0000:00:14.0/usb1/{port}/{port}:1.0/{name}")


def node(root, name, mode):
    os.chmod(put(root, f"dev/{name}"), mode)


def fake_machine():
    root = tempfile.mkdtemp(prefix="velna-sysfs-")
    uart(root, "ttyS0", 4)
    put(root, "sys/class/tty/console/active", "tty0 ttyS0\n")  # the kernel's console
    uart(root, "ttyS1", 0)                    # no UART there
    put(root, "sys/class/tty/tty0/dev", "4:0\n")  # a virtual console: no device
    usb_adapter(root, "ttyUSB0", "1-1", "ftdi_sio", "0403", "6001", "FT232R USB UART")
    usb_adapter(root, "ttyUSB1", "1-2", "pl2303", "067b", "2303", "USB-Serial Controller")
    usb_adapter(root, "ttyUSB2", "1-3", "cp210x", "10c4", "ea60", "CP2102")  # no node in /dev
    node(root, "ttyS0", 0o666)
    node(root, "ttyS1", 0o666)
    node(root, "ttyUSB0", 0o666)
    node(root, "ttyUSB1", 0o600)
    link(root, "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB0")
    # ftdi_sio shows the adapter's latency timer; pl2303 has none.
    put(root, "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/latency_timer", "16\n")
    put(root, "proc/812/comm", "picocom\n")
    link(root, "proc/812/fd/3", "/dev/ttyUSB0")
    link(root, "proc/812/fd/1", "/dev/pts/0")
    for directory, _, _ in os.walk(root):
        os.chmod(directory, 0o755)
    return root


def velna(args, root=None, cwd=None, given=None):
    """velna as this user, or as nobody when this is root (root may open any
    node), with `given` as its input; (status, standard output, standard
    error)."""
    env = environment(**({"VELNA_SYSFS_ROOT": root} if root else {}))
    prefix = []
    if os.geteuid() == 0:
        prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
    done = subprocess.run([*prefix, VELNA, *args], input=given or b"", capture_output=True,
                          env=env, cwd=cwd or tempfile.gettempdir(), timeout=60)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def test_fake_machine():
    root = fake_machine()
    status, out, err = velna(["devices"], root)
    check(status == 0 and err == "", "devices: status 0, nothing on standard error", err)
    expected = [
        "/dev/ttyS0  serial8250  in use by the system (the kernel's console)  may be opened",
        "/dev/ttyUSB0  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0  ftdi_sio  "
        "USB 0403:6001 \"FT232R USB UART\"  latency timer 16 ms (velna lowers it to 1 ms while it "
        "holds the port)  in use by process 812 (picocom)  may be opened",
        "/dev/ttyUSB1  pl2303  USB 067b:2303 \"USB-Serial Controller\"  free  " + NO_ACCESS,
    ]
    lines = out.splitlines()
    for want, got in zip(expected, lines + [""] * len(expected)):
        check(got == want, f"devices: {want.split()[0]}", repr(got))
    check(len(lines) == len(expected), "devices: nothing else", out)

    cwd = tempfile.mkdtemp(prefix="velna-hint-")
    os.chmod(cwd, 0o777)
    status, _, err = velna(["backup", "T", "-d", "/dev/ttyUSB7"], root, cwd)
    check(status == 3 and err.startswith(
        "velna: Device unavailable (opening /dev/ttyUSB7: no such device; found: "
        "/dev/ttyS0, /dev/ttyUSB0, /dev/ttyUSB1)"), "a missing device: the hint names those found", err)
    check(os.listdir(cwd) == [], "a missing device: no files")
    status, out, _ = velna(["-d", "/dev/ttyUSB7"], root, cwd, given=b"1\n")
    # The screen is 80 columns wide: the report continues on the next line.
    check(status == 0 and out.replace("\r\n", "").endswith(
        "Device unavailable (opening /dev/ttyUSB7: no such device; "
        "found: /dev/ttyS0, /dev/ttyUSB0, /dev/ttyUSB1)"),
          "the menu program's report names them as well", repr(out[-200:]))
    shutil.rmtree(cwd)
    shutil.rmtree(root)


def test_nothing_there():
    root = tempfile.mkdtemp(prefix="velna-sysfs-")
    os.makedirs(os.path.join(root, "sys/class/tty"))
    os.chmod(root, 0o755)
    status, out, _ = velna(["devices"], root)
    check(status == 0 and out == "No serial device found\n", "no device: said so", repr(out))
    shutil.rmtree(root)


def test_device_choice():
    """Without -d: the kernel's console is refused with the devices found,
    the only USB adapter is taken (its node is a fake: the open names it)."""
    root = tempfile.mkdtemp(prefix="velna-sysfs-")
    uart(root, "ttyS0", 4)
    put(root, "sys/class/tty/console/active", "tty0 ttyS0\n")
    node(root, "ttyS0", 0o666)
    for directory, _, _ in os.walk(root):
        os.chmod(directory, 0o755)
    cwd = tempfile.mkdtemp(prefix="velna-choice-")
    os.chmod(cwd, 0o777)
    status, _, err = velna(["backup", "T"], root, cwd)
    check(status == 3 and err == "velna: Device unavailable (choosing the device: only the kernel's "
          "console, used only when named; found: /dev/ttyS0)\n", "the console only: refused", err)
    check(os.listdir(cwd) == [], "the console only: no files")
    usb_adapter(root, "ttyUSB97", "1-1", "ftdi_sio", "0403", "6001", "FT232R USB UART")
    node(root, "ttyUSB97", 0o666)
    for directory, _, _ in os.walk(root):
        os.chmod(directory, 0o755)
    status, _, err = velna(["backup", "T"], root, cwd)
    check(status == 3 and err.startswith("velna: Device unavailable (opening /dev/ttyUSB97: no such device; "
                                         "found: /dev/ttyS0, /dev/ttyUSB97)"), "one adapter: chosen", err)
    shutil.rmtree(cwd)
    shutil.rmtree(root)


def test_real_machine():
    status, out, err = velna(["devices"])
    lines = out.splitlines()
    check(status == 0 and err == "", "the real machine: status 0", err)
    check(lines == ["No serial device found"] or
          (lines and all(line.startswith("/dev/") and ("  free  " in line or "  in use by " in line)
                         for line in lines)), "the real machine: one device a line", out)


def main():
    if missing_program(VELNA):
        raise SystemExit(1)
    test_fake_machine()
    test_nothing_there()
    test_device_choice()
    test_real_machine()
    checks.finish()


if __name__ == "__main__":
    main()
