"""Running the Windows build under Wine against the Linux software organizer.

A WineSession copies the build's Wine prefix into a folder of its own, maps
COM1 there to a symbolic link that follow() points at the organizer's
pseudo-terminal (Wine resolves the link when a program opens COM1, so one
server serves every organizer of a script), and keeps one Wine server for
its programs. The server starts with its own output discarded, and the
programs write to files: Wine's background processes inherit pipes and would
keep them open past a program's end.

Environment: VELNA_WINDOWS_BIN (velna.exe, velna-capture.exe),
VELNA_LINUX_BIN (velna-organizer and the Linux velna-capture to compare
with), VELNA_WINEPREFIX (the prefix the build made), VELNA_SOURCE."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT = 60


def required(name):
    value = os.environ.get(name)
    if not value:
        sys.exit(f"{name} is not set: the Windows stage of scripts/test sets it")
    return value


WINDOWS_BIN = required("VELNA_WINDOWS_BIN")
LINUX_BIN = required("VELNA_LINUX_BIN")
SOURCE = required("VELNA_SOURCE")
BUILD_PREFIX = required("VELNA_WINEPREFIX")
ORGANIZER = os.path.join(LINUX_BIN, "velna-organizer")

# The end-to-end tests' own support, shared where the Linux peer is run.
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import e2e_support  # noqa: E402
from e2e_support import SilentLine, end_background, read_file  # noqa: E402,F401


def Checks():
    """The end-to-end checks, each pass shown too."""
    return e2e_support.Checks(report_passes=True)


for tool in ("wine", "wineserver"):
    if shutil.which(tool) is None:
        sys.exit(f"{tool} is missing: install wine and wine64 (scripts/setup --tests)")


def windows_program(name):
    path = os.path.join(WINDOWS_BIN, name + ".exe")
    if not os.path.exists(path):
        sys.exit(f"{path} is missing: build the Windows programs first")
    return path


def example(name):
    with open(os.path.join(SOURCE, "examples", name), "rb") as f:
        return f.read()


class Result:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err

    def __repr__(self):
        return f"status {self.status}, stdout {self.out[-400:]!r}, stderr {self.err[-400:]!r}"


class Running:
    """A Windows program started by WineSession.start."""

    def __init__(self, proc, out, err):
        self.proc, self._out, self._err = proc, out, err

    def shown(self):
        """What the program has written to its standard output so far."""
        return read_file(self._out.name) or b""

    def interrupt(self):
        """The break key: Wine passes a SIGINT on as CTRL_C_EVENT."""
        self.proc.send_signal(signal.SIGINT)

    def wait(self, seconds=WAIT):
        try:
            status = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            status = self.proc.wait()
            status = f"killed after {seconds} s (was {status})"
        self._out.close()
        self._err.close()
        if self.proc.stdin is not None:
            self.proc.stdin.close()
        return Result(status, read_file(self._out.name) or b"", read_file(self._err.name) or b"")


class WineSession:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="velna-wine-")
        self.prefix = os.path.join(self.work, "prefix")
        shutil.copytree(BUILD_PREFIX, self.prefix, symlinks=True)
        self.com1 = os.path.join(self.work, "com1")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self._count = 0
        self._quiet(["wineserver", "-k"])
        self._quiet(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1",
                     "/t", "REG_SZ", "/d", self.com1, "/f"])
        # The mapping is read when the server starts.
        self._quiet(["wineserver", "-k"])
        self._quiet(["wineserver", "-w"])
        self._quiet(["wineserver", "-p"])

    def _quiet(self, args):
        subprocess.run(args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=WAIT)

    def follow(self, device):
        """COM1 is `device` for programs started from now on."""
        if os.path.lexists(self.com1):
            os.unlink(self.com1)
        os.symlink(device, self.com1)

    def start(self, program, *args, stdin=b"", cwd=None, extra_env=None):
        self._count += 1
        stem = os.path.join(self.work, f"run{self._count}")
        with open(stem + ".in", "wb") as f:
            f.write(stdin)
        out = open(stem + ".out", "wb+")
        err = open(stem + ".err", "wb+")
        env = dict(self.env, **(extra_env or {}))
        with open(stem + ".in", "rb") as given:
            proc = subprocess.Popen(["wine", windows_program(program), *args], cwd=cwd or self.work,
                                    stdin=given, stdout=out, stderr=err, env=env)
        return Running(proc, out, err)

    def start_piped(self, program, *args, cwd=None):
        """As start, with standard input a pipe that stays open: the test
        writes to running.proc.stdin; its end never ends the run."""
        self._count += 1
        stem = os.path.join(self.work, f"run{self._count}")
        out = open(stem + ".out", "wb+")
        err = open(stem + ".err", "wb+")
        proc = subprocess.Popen(["wine", windows_program(program), *args], cwd=cwd or self.work,
                                stdin=subprocess.PIPE, stdout=out, stderr=err, env=self.env)
        return Running(proc, out, err)

    def run(self, program, *args, stdin=b"", cwd=None, seconds=WAIT, extra_env=None):
        return self.start(program, *args, stdin=stdin, cwd=cwd, extra_env=extra_env).wait(seconds)

    def close(self):
        self._quiet(["wineserver", "-k"])
        shutil.rmtree(self.work, ignore_errors=True)


def run_steps(checks, name, *steps):
    """Runs each step(wine, work) in one Wine session, with a work folder of
    its own (velna-wine-NAME-...); closes the session and removes the folder
    whatever happens, then ends with the checks' summary."""
    wine = WineSession()
    work = tempfile.mkdtemp(prefix=f"velna-wine-{name}-")
    try:
        for step in steps:
            step(wine, work)
    finally:
        wine.close()
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


class Organizer:
    """velna-organizer on a pseudo-terminal, in the background."""

    def __init__(self, *args, workdir):
        self.log = os.path.join(workdir, f"organizer-{time.monotonic_ns()}.log")
        self.proc = subprocess.Popen([ORGANIZER, "--log", self.log, *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.device = self.proc.stdout.readline().decode().strip()

    def stop(self):
        """Asks the organizer to end; returns (status, summary line)."""
        return end_background(self.proc, WAIT)


class Tmux:
    """A tmux server of the test's own, where Wine's console draws on a pane."""

    def __init__(self, name):
        if shutil.which("tmux") is None:
            sys.exit("tmux is missing: install tmux (scripts/setup --tests)")
        self.socket = f"{name}-{os.getpid()}"

    def __call__(self, *args):
        return subprocess.run(["tmux", "-u", "-L", self.socket, *args], capture_output=True, text=True,
                              env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                                   "TERM": "xterm-256color", "HOME": os.environ.get("HOME", "/")})

    def kill(self):
        self("kill-server")


def wait_until(predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()
