"""Small qemu guests for the tests on real serial drivers. Not a test itself
(ctest runs test_*.py only).

A guest is Debian's kernel with an initramfs made here: busybox, the built
velna with the shared libraries `ldd` names, the loader and glibc's CP932
converter (a run-time dependency `ldd` does not show), kernel modules where a
driver needs them, and a shell on the console that runs one command line at
a time and frames its output with markers. The guest's serial port under test
ends on a unix socket of qemu; a bridge here gives velna-organizer a
pseudo-terminal on the other side (pseudo-terminals as qemu's own host end
connect late and drop what the guest sends until they do)."""

import base64
import fcntl
import glob
import gzip
import json
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import termios
import threading
import time
import tty

from e2e_support import program

QEMU = "qemu-system-x86_64"
BUSYBOX = "/bin/busybox"
GCONV = "/usr/lib/x86_64-linux-gnu/gconv"
BOOT_WAIT = 120      # seconds for a guest to reach its shell under TCG
COMMAND_WAIT = 120   # seconds for one guest command
ORGANIZER_GRACE = 10  # seconds the organizer has to end after velna


def cache_dir():
    """Where scripts/setup keeps the unpacked generic kernel."""
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "velna")


def version_order(text):
    """A sort key that orders "6.1.0-9" before "6.1.0-10", like sort -V."""
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", text)]


def cloud_kernel():
    """The newest installed cloud kernel's image (the one scripts/setup
    matched the generic kernel to), or None."""
    found = sorted(glob.glob("/boot/vmlinuz-*-cloud-amd64"), key=version_order)
    return found[-1] if found else None


def generic_kernel():
    """(image, module folder) of the generic kernel scripts/setup unpacked, or
    (None, None)."""
    cloud = cloud_kernel()
    if not cloud:
        return None, None
    version = os.path.basename(cloud)[len("vmlinuz-"):-len("-cloud-amd64")] + "-amd64"
    root = os.path.join(cache_dir(), "linux-image-" + version)
    image = os.path.join(root, "boot", "vmlinuz-" + version)
    modules = os.path.join(root, "lib", "modules", version)
    if not (os.path.exists(image) and os.path.isdir(modules)):
        return None, None
    return image, modules


def missing_tools():
    """What this machine lacks to run the guests, as one line each."""
    missing = []
    if shutil.which(QEMU) is None:
        missing.append(f"{QEMU} not found (scripts/setup installs qemu-system-x86)")
    if not os.access(BUSYBOX, os.X_OK):
        missing.append(f"{BUSYBOX} not found (scripts/setup installs busybox-static)")
    if shutil.which("cpio") is None:
        missing.append("cpio not found (scripts/setup installs cpio)")
    if not cloud_kernel():
        missing.append("no /boot/vmlinuz-*-cloud-amd64 (scripts/setup installs "
                       "linux-image-cloud-amd64)")
    return missing


def module_order(folder, names):
    """The module files for `names` and everything they depend on, each after
    its dependencies, from `modinfo -F depends`."""
    paths = {}
    for path in glob.glob(os.path.join(folder, "kernel", "**", "*.ko*"), recursive=True):
        base = os.path.basename(path).split(".ko")[0]
        paths[base.replace("-", "_")] = path
    order = []

    def visit(name):
        key = name.replace("-", "_")
        if key in (os.path.basename(p).split(".ko")[0].replace("-", "_") for p in order):
            return
        path = paths[key]
        depends = subprocess.run(["modinfo", "-F", "depends", path], capture_output=True,
                                 text=True, check=True).stdout.strip()
        for dependency in filter(None, depends.split(",")):
            visit(dependency)
        order.append(path)

    for name in names:
        visit(name)
    return order


INIT = """#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /work && mount -t tmpfs tmpfs /work
for module in $(cat /modules/order 2>/dev/null); do insmod /modules/$module; done
stty -echo -opost
cd /work
printf '\\n@@ready\\n'
while IFS= read -r line; do
  id=${line%% *}
  printf '\\n@@begin %s\\n' "$id"
  ( eval "${line#* }" ) </dev/null 2>&1
  printf '\\n@@end %s %d\\n' "$id" "$?"
done
"""


def shared_libraries(binary):
    """The libraries `ldd` lists for `binary`, the loader included."""
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout
    found = []
    for text in out.splitlines():
        match = re.search(r"(/\S+) \(0x", text)
        if match:
            found.append(match.group(1))
    return found


def build_initramfs(path, velna, files, modules=(), programs=()):
    """Writes the gzip'ed initramfs to `path`: busybox, /init, velna as
    /bin/velna, the built `programs` (paths) in /bin under their own names,
    `files` ({guest path: bytes}) and `modules` (loaded in this order)."""
    root = path + ".root"
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("bin", "proc", "sys", "dev", "work", "modules", "tmp"):
        os.makedirs(os.path.join(root, folder))
    shutil.copy(BUSYBOX, os.path.join(root, "bin", "busybox"))
    applets = subprocess.run([BUSYBOX, "--list"], capture_output=True, text=True,
                             check=True).stdout.split()
    for applet in applets:
        if applet != "busybox":
            os.symlink("busybox", os.path.join(root, "bin", applet))
    shutil.copy(velna, os.path.join(root, "bin", "velna"))
    for binary in programs:
        shutil.copy(binary, os.path.join(root, "bin", os.path.basename(binary)))
    for library in sorted({lib for binary in (velna, *programs) for lib in shared_libraries(binary)}):
        target = root + library
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(library, target)
    gconv = root + GCONV
    os.makedirs(gconv)
    for name in ("gconv-modules", "gconv-modules.cache", "CP932.so"):
        if os.path.exists(os.path.join(GCONV, name)):
            shutil.copy(os.path.join(GCONV, name), gconv)
    if os.path.isdir(os.path.join(GCONV, "gconv-modules.d")):
        shutil.copytree(os.path.join(GCONV, "gconv-modules.d"), os.path.join(gconv, "gconv-modules.d"))
    names = []
    for module in modules:
        name = os.path.basename(module)
        if name.endswith(".xz"):
            with open(os.path.join(root, "modules", name[:-3]), "wb") as out:
                out.write(subprocess.run(["xz", "-dc", module], capture_output=True,
                                         check=True).stdout)
            name = name[:-3]
        else:
            shutil.copy(module, os.path.join(root, "modules", name))
        names.append(name)
    with open(os.path.join(root, "modules", "order"), "w") as f:
        f.write("\n".join(names) + "\n")
    with open(os.path.join(root, "init"), "w") as f:
        f.write(INIT)
    os.chmod(os.path.join(root, "init"), 0o755)
    for guest_path, data in files.items():
        target = os.path.join(root, guest_path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        if guest_path.startswith("/bin/"):
            os.chmod(target, 0o755)
    listing = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    archive = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=listing,
                             capture_output=True, check=True).stdout
    with gzip.open(path, "wb", compresslevel=1) as f:
        f.write(archive)
    shutil.rmtree(root)


class Bridge(threading.Thread):
    """Copies between qemu's socket of the port under test and a
    pseudo-terminal whose slave side velna-organizer opens as its --link.
    With `telnet` (qemu's telnet=on) it speaks the little telnet qemu does:
    0xFF goes to the guest doubled, qemu's option offers are dropped, and
    send_break() sends IAC BREAK. Everything passed is recorded in `to_guest` and
    `from_guest`."""

    def __init__(self, socket_path, telnet=False):
        super().__init__(daemon=True)
        self.telnet = telnet
        self.master, self.slave = pty.openpty()
        # Held open here as well, so the master never sees a hang-up between
        # two organizers; raw, so that nothing is echoed to the guest.
        tty.setraw(self.slave)
        fcntl.fcntl(self.master, fcntl.F_SETFL,
                    fcntl.fcntl(self.master, fcntl.F_GETFL) | os.O_NONBLOCK)
        self.path = os.ttyname(self.slave)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        deadline = time.monotonic() + 30
        while True:
            try:
                self.sock.connect(socket_path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.lock = threading.Lock()
        self.to_guest = bytearray()
        self.from_guest = bytearray()
        self.hold_after = None   # forward at most this many bytes to the guest
        self.held = bytearray()
        self.stopped = False
        self.wake_r, self.wake_w = os.pipe()
        self.start()

    def hold_at(self, count):
        """From now on, forwards to the guest only up to `count` bytes in all;
        None forwards everything again."""
        with self.lock:
            self.hold_after = count
        os.write(self.wake_w, b"x")

    def drop_held(self):
        """Throws away what was held back, and holds nothing from now on."""
        with self.lock:
            self.held.clear()
            self.hold_after = None

    def forwarded(self):
        with self.lock:
            return bytes(self.to_guest)

    def received(self):
        with self.lock:
            return bytes(self.from_guest)

    def unsent(self):
        """Bytes qemu has not read from the socket yet."""
        value = bytearray(4)
        fcntl.ioctl(self.sock.fileno(), termios.TIOCOUTQ, value)
        return int.from_bytes(value, "little")

    def send_break(self):
        self.sock.sendall(b"\xff\xf3")

    def close(self):
        self.stopped = True
        os.write(self.wake_w, b"x")
        self.join(timeout=10)
        self.sock.close()
        for fd in (self.master, self.slave, self.wake_r, self.wake_w):
            os.close(fd)

    def _from_qemu(self, data, state):
        """Guest bytes. qemu's telnet server opens with its option offers
        (IAC WILL/DO x) and sends everything after them as it is, 0xFF
        included."""
        if not self.telnet or state["data"]:
            return data
        state["start"] += data
        while len(state["start"]) >= 3 and state["start"][0] == 0xFF:
            del state["start"][:3]
        if not state["start"] or state["start"][0] == 0xFF:
            return b""
        state["data"] = True
        return bytes(state["start"])

    def _to_organizer(self, data):
        """Writes what the pseudo-terminal takes; with no organizer reading,
        the rest is lost, as on a line nobody listens to."""
        while data:
            try:
                data = data[os.write(self.master, data):]
            except BlockingIOError:
                return

    def run(self):
        try:
            self._copy()
        except OSError:
            pass   # qemu has gone: nothing is left to copy

    def _copy(self):
        state = {"start": bytearray(), "data": False}
        while not self.stopped:
            ready, _, _ = select.select([self.sock, self.master, self.wake_r], [], [], 1)
            if self.wake_r in ready:
                os.read(self.wake_r, 64)
            if self.sock in ready:
                data = self.sock.recv(4096)
                if not data:
                    return
                data = self._from_qemu(data, state)
                with self.lock:
                    self.from_guest += data
                self._to_organizer(data)
            if self.master in ready:
                try:
                    data = os.read(self.master, 4096)
                except (BlockingIOError, OSError):
                    data = b""
                with self.lock:
                    self.held += data
            with self.lock:
                take = len(self.held)
                if self.hold_after is not None:
                    take = max(0, min(take, self.hold_after - len(self.to_guest)))
                data = bytes(self.held[:take])
                del self.held[:take]
                self.to_guest += data
            if data:
                self.sock.sendall(data.replace(b"\xff", b"\xff\xff") if self.telnet else data)


class QemuCrashed(Exception):
    """qemu itself died (a signal or a failure status) while the guest was in
    use: qemu's fault, never velna's."""


class GuestFailed(Exception):
    """The guest did not do what it was asked (it stalled, powered off, or
    qemu refused a command): a failure of the test."""


def ended(proc, errors):
    """The exception for a qemu process that has ended."""
    status = proc.returncode
    if status != 0:
        return QemuCrashed(f"qemu ended with status {status}: {bytes(errors[-2000:])!r}")
    return GuestFailed("the guest powered off")


class Guest:
    """A booted guest with `cpus` processors: run() executes a shell command
    line in it."""

    def __init__(self, workdir, kernel, initrd, devices, trace=(), cpus=1):
        self.workdir = workdir
        self.qmp_path = os.path.join(workdir, "qmp.sock")
        self.trace_path = os.path.join(workdir, "qemu-trace.log")
        command = [QEMU, "-accel", "tcg", "-cpu", "max", "-m", "256", "-smp", str(cpus),
                   "-nodefaults", "-display", "none", "-monitor", "none", "-no-reboot",
                   "-kernel", kernel, "-initrd", initrd,
                   "-append", "console=ttyS0 panic=-1 rdinit=/init edd=off quiet loglevel=3",
                   "-serial", "stdio", "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
                   *devices]
        for events in trace:
            command += ["-trace", events]
        if trace:
            command += ["-D", self.trace_path]
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=workdir)
        self.console = bytearray()
        self.errors = bytearray()
        self.lock = threading.Condition()
        threading.Thread(target=self._read, args=(self.proc.stdout, self.console),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.errors),
                         daemon=True).start()
        self.counter = 0
        self.qmp = None
        self._wait_for(lambda text: b"\n@@ready\n" in text, BOOT_WAIT, "the guest's shell")

    def _read(self, stream, into):
        while True:
            data = stream.read1(4096)
            with self.lock:
                if data:
                    into += data
                self.lock.notify_all()
            if not data:
                return

    def _wait_for(self, found, seconds, what):
        deadline = time.monotonic() + seconds
        with self.lock:
            while not found(bytes(self.console)):
                if self.proc.poll() is not None:
                    raise ended(self.proc, self.errors)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise GuestFailed(f"no {what} after {seconds} s; console ends "
                                      f"{bytes(self.console[-2000:])!r}")
                self.lock.wait(min(left, 0.5))

    def run(self, line, seconds=COMMAND_WAIT):
        """Runs one shell command line; returns (status, output bytes)."""
        assert "\n" not in line, "one line at a time"
        self.counter += 1
        tag = str(self.counter)
        with self.lock:
            start = len(self.console)
        try:
            self.proc.stdin.write(f"{tag} {line}\n".encode())
            self.proc.stdin.flush()
        except OSError:
            self.proc.wait()
            raise ended(self.proc, self.errors) from None
        pattern = re.compile(rb"\n@@begin " + tag.encode() + rb"\n(.*)\n@@end " + tag.encode() +
                             rb" (\d+)\n", re.S)
        self._wait_for(lambda text: pattern.search(text, start), seconds, f"the end of {line!r}")
        with self.lock:
            match = pattern.search(bytes(self.console), start)
        return int(match.group(2)), match.group(1)

    def fetch(self, path):
        """The bytes of a guest file, or None when it does not exist."""
        status, out = self.run(f"test -e {path} && base64 {path}")
        return base64.b64decode(out) if status == 0 else None

    def command(self, name, **arguments):
        """One QMP command; its "return" value."""
        try:
            if self.qmp is None:
                self.qmp = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.qmp.connect(self.qmp_path)
                self.qmp_file = self.qmp.makefile("rwb")
                self.qmp_file.readline()
                self._qmp_send("qmp_capabilities", {})
            return self._qmp_send(name, arguments)
        except (OSError, EOFError) as error:
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                raise GuestFailed(f"qmp {name}: {error}") from error
            raise ended(self.proc, self.errors) from error

    def _qmp_send(self, name, arguments):
        self.qmp_file.write(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        self.qmp_file.flush()
        while True:
            line = self.qmp_file.readline()
            if not line:
                raise EOFError("qmp closed")
            reply = json.loads(line)
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise GuestFailed(f"qmp {name}: {reply['error']}")

    def trace(self):
        try:
            with open(self.trace_path, "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"0 poweroff -f\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        if self.qmp is not None:
            self.qmp.close()
        return self.proc.returncode


def organizer(*arguments, log):
    """velna-organizer started in the background with --log `log`."""
    return subprocess.Popen([program("velna-organizer"), "--log", log, *arguments],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


# ---- line states from qemu's trace ----

def uart_line_states(trace):
    """(DTR, RTS, stop bits) after every write of the UART's modem control
    register (offset 4: DTR is bit 0, RTS bit 1), with the stop bits last
    set."""
    states, stop = [], None
    for text in trace.splitlines():
        match = re.search(r"serial_update_parameters .* stop=(\d+)", text)
        if match:
            stop = int(match.group(1))
            continue
        match = re.search(r"serial_write write addr 0x04 val 0x([0-9a-f]+)", text)
        if match:
            value = int(match.group(1), 16)
            states.append((bool(value & 1), bool(value & 2), stop))
    return states


def adapter_line_states(trace):
    """(DTR, RTS, stop bits) after every modem-control request the FTDI
    adapter was sent (request 0x4001: the low byte holds DTR in bit 0 and
    RTS in bit 1, the high byte says which of the two to change)."""
    states, dtr, rts, stop = [], False, False, None
    for text in trace.splitlines():
        match = re.search(r"usb_serial_set_data .* stop bits (\d+)", text)
        if match:
            stop = int(match.group(1))
            continue
        match = re.search(r"usb_serial_handle_control .* control 0x4001, value 0x([0-9a-f]+)", text)
        if match:
            value = int(match.group(1), 16)
            if value & 0x100:
                dtr = bool(value & 1)
            if value & 0x200:
                rts = bool(value & 2)
            states.append((dtr, rts, stop))
    return states


def opens(states):
    """The line states of each time the port was open (DTR on), in order."""
    runs, current = [], None
    for dtr, rts, stop in states:
        if dtr:
            current = current if current is not None else []
            current.append((rts, stop))
        elif current is not None:
            runs.append(current)
            current = None
    if current is not None:
        runs.append(current)
    return runs


def judge_lines(check, what, states, expected_stops):
    """Checks the modem lines of the port's opens: one open a transfer, with
    `expected_stops` stop bits each; DTR on and RTS off from velna's settings
    to its close, RTS never raised after them, both off after the close.
    Returns how many opens saw RTS raised before velna lowered it."""
    runs = opens(states)
    check(len(runs) == len(expected_stops), f"{what}: the port was opened once a transfer",
          f"{len(runs)} opens for {len(expected_stops)} transfers: {states}")
    lowered = [next((i for i, (rts, _) in enumerate(run) if not rts), None) for run in runs]
    check(None not in lowered, f"{what}: every open lowers RTS",
          repr([run for run, at in zip(runs, lowered) if at is None]))
    kept = [all(not rts for rts, _ in run[at:]) for run, at in zip(runs, lowered) if at is not None]
    check(all(kept), f"{what}: RTS stays off from velna's settings to the close",
          repr([run for run, ok in zip(runs, kept) if not ok]))
    stops = [run[-1][1] for run in runs]
    check(stops == list(expected_stops), f"{what}: two stop bits in backups, one in restores",
          repr(stops))
    check(bool(states) and not states[-1][0] and not states[-1][1],
          f"{what}: DTR and RTS off after the close", repr(states[-3:]))
    return sum(1 for at in lowered if at)


# ---- velna in the guest, velna-organizer on the host ----

TITLE = "ＶＥＬＮＡ電子手帳".encode()
DEVICE_IO_ERROR = b"Device I/O error"


class Transfer:
    """What one run of velna in the guest left: its exit status, its screen
    (piped, UTF-8), the files it wrote and the samples of the port's line
    flags from /proc/tty/driver/serial (the UART only)."""

    def __init__(self):
        self.status = None
        self.screen = b""
        self.capture = None
        self.listing = None
        self.flags = []
        self.organizer = None   # (status, standard error)


class Rig:
    """A booted guest with the port under test bridged to the host."""

    def __init__(self, workdir, kernel, initrd, devices, port, socket_path, telnet=False,
                 trace=(), uart_line=None, ready=None):
        self.workdir = workdir
        self.port = port
        self.uart_line = uart_line   # the port's line in /proc/tty/driver/serial
        self.guest = Guest(workdir, kernel, initrd, devices, trace=trace)
        self.bridge = Bridge(socket_path, telnet=telnet)
        if ready:
            self.guest.run(ready)
        self.trace_start = len(self.guest.trace())
        self.count = 0

    def trace(self):
        return self.guest.trace()[self.trace_start:]

    def close(self):
        self.bridge.close()
        return self.guest.stop()

    def _organizer(self, *arguments):
        self.count += 1
        log = os.path.join(self.workdir, f"organizer-{self.count}.log")
        return organizer("--link", self.bridge.path, *arguments, log=log), log

    def _start_velna(self, name, answers):
        """Starts velna in the guest with the answers typed ahead; it writes
        NAME.status when it ends."""
        typed = "\\n".join(answers) + "\\n"
        self.guest.run(f"rm -f {name}.status; printf '{typed}' > {name}.in; "
                       f"(velna --device {self.port} < {name}.in > {name}.out 2>&1; "
                       f"echo $? > {name}.status) & echo $! > {name}.pid")

    def _sample_flags(self):
        if not self.uart_line:
            return ""
        return f"grep '^{self.uart_line}:' /proc/tty/driver/serial; "

    def _wait_velna(self, name, transfer, seconds=COMMAND_WAIT):
        """Waits until velna has ended, sampling the line flags meanwhile."""
        _, out = self.guest.run(f"while [ ! -e {name}.status ]; do {self._sample_flags()}"
                                f"usleep 100000; done; {self._sample_flags()}true", seconds)
        transfer.flags += [flags_of(text) for text in out.decode(errors="replace").splitlines()
                           if text.strip()]
        status, out = self.guest.run(f"cat {name}.status")
        transfer.status = int(out) if status == 0 and out.strip().isdigit() else None
        transfer.screen = self.guest.fetch(f"{name}.out") or b""

    def start_backup(self, name, *organizer_args):
        """velna's backup NAME under way; returns (transfer, organizer)."""
        transfer = Transfer()
        self.guest.run(f"rm -f {name}.VEL {name}.MON")
        self._start_velna(name, ["1", name, "N3"])
        # velna creates the capture (written as NAME.VEL.part until the end)
        # only once its port is open and set: the organizer's start
        # characters must not come earlier.
        _, out = self.guest.run(f"until [ -e {name}.VEL.part ] || [ -e {name}.status ]; "
                                f"do usleep 5000; done; {self._sample_flags()}true")
        transfer.flags += [flags_of(text) for text in out.decode(errors="replace").splitlines()
                           if text.strip()]
        proc, _ = self._organizer("--mode", "backup", "--sessions", "1", *organizer_args)
        return transfer, proc

    def finish(self, name, transfer, proc, stop_organizer=False):
        self._wait_velna(name, transfer)
        transfer.capture = self.guest.fetch(f"{name}.VEL")
        transfer.listing = self.guest.fetch(f"{name}.MON")
        # On success the organizer has ended already: its last record was
        # sent or received before velna ended.
        transfer.organizer = end_organizer(proc, stop_organizer, ORGANIZER_GRACE)
        return transfer

    def backup(self, name, *organizer_args):
        transfer, proc = self.start_backup(name, *organizer_args)
        return self.finish(name, transfer, proc)

    def start_restore(self, name, saved, *organizer_args):
        """velna's restore of NAME.VEL under way, the organizer keeping what
        it receives in `saved`; returns (transfer, organizer)."""
        transfer = Transfer()
        proc, log = self._organizer("--mode", "restore", "--sessions", "1", "--save", saved,
                                    *organizer_args)
        # The organizer must hold the line before velna's start line comes.
        deadline = time.monotonic() + COMMAND_WAIT
        while "session: restore" not in read_text(log):
            if proc.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        self._start_velna(name, ["2", name, "3"])
        # The line flags are sampled only once velna has set its port up (its
        # start line has reached the organizer): between the open, which
        # raises RTS, and velna's settings, /proc may show RTS on.
        while "pc>organizer" not in read_text(log):
            if proc.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        return transfer, proc

    def restore(self, name, saved, *organizer_args):
        transfer, proc = self.start_restore(name, saved, *organizer_args)
        return self.finish(name, transfer, proc)


def flags_of(text):
    """The modem-line flags of a /proc/tty/driver/serial line, as a set: its
    last field, unless that is a counter (rx:N and the like)."""
    words = text.split()
    return set() if not words or ":" in words[-1] else set(words[-1].split("|"))


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def end_organizer(proc, stop=False, seconds=COMMAND_WAIT):
    """(exit status, standard error) of the organizer once it has ended by
    itself, or after SIGTERM when `stop`."""
    if stop and proc.poll() is None:
        proc.terminate()
    try:
        _, err = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.terminate()
        _, err = proc.communicate()
        return None, err.decode(errors="replace") + " (did not end by itself)"
    return proc.returncode, err.decode(errors="replace")


def finish(checks, work, passed):
    """The checks' summary status; the work folder (images, logs, traces) is
    removed when all passed and kept, and named, when not."""
    status = checks.summary(passed)
    if status == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"the guests' files, logs and qemu traces are in {work}", file=sys.stderr)
    return status
