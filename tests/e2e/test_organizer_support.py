#!/usr/bin/env python3
"""Helpers of the velna-organizer end-to-end tests, and, run as a script, the
organizer's own checks: its built-in data is the sample capture, its
exports, refusals and exit status 2, data it cannot use (status 3), a text
with an error named by line, and a command that cannot run (127).

The helpers start velna-organizer (it prints its device path), run the real
velna on a terminal of its own (a pseudo-terminal in UTF-8, LC_ALL=C) with
--device set to that path, type at velna and read its screen."""

import os
import pty
import select
import signal
import subprocess
import tempfile
import time

from e2e_support import EXAMPLES, Checks, end_background, environment, program, read_file  # noqa: F401

VELNA = program("velna")
ORGANIZER = program("velna-organizer")
ENV = environment()
WAIT = 60

CHECKS = Checks(report_passes=True)
check = CHECKS.check
finish = CHECKS.finish


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


class Organizer:
    """velna-organizer serving in the background; stop() ends it."""

    def __init__(self, *args, workdir=None, log=True):
        self.workdir = workdir or tempfile.mkdtemp(prefix="organizer-")
        self.log = os.path.join(self.workdir, "organizer.log")
        logging = ["--log", self.log] if log else []
        self.proc = subprocess.Popen([ORGANIZER, *logging, *args], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
        self.device = self.proc.stdout.readline().decode().strip()
        self.status, self.summary = None, ""

    def stop(self):
        """Asks the organizer to end; returns (status, summary line)."""
        self.status, self.summary = end_background(self.proc, WAIT)
        return self.status, self.summary

    def log_text(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()


class Velna:
    """The real velna on a pseudo-terminal of its own, in a working directory."""

    def __init__(self, device, workdir, extra_env=None):
        env = dict(ENV, **(extra_env or {}))
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(workdir)
            os.execve(VELNA, [VELNA, "--device", device], env)
        self.screen = b""
        self.status = None

    def read_some(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return False
        self.screen += chunk
        return bool(chunk)

    def wait_for(self, text, seconds=WAIT, after=0):
        """True once `text` (str: UTF-8) shows after byte `after` of the screen."""
        wanted = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + seconds
        while wanted not in self.screen[after:]:
            left = deadline - time.monotonic()
            if left <= 0 or (not self.read_some(left) and self.exited()):
                return False
        return True

    def type(self, keys):
        os.write(self.fd, keys.encode() if isinstance(keys, str) else keys)

    def exited(self):
        if self.status is not None:
            return True
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return False
        self.status = os.waitstatus_to_exitcode(status)
        return True

    def wait_exit(self, seconds=WAIT):
        """velna's exit status, or None when it is still running."""
        deadline = time.monotonic() + seconds
        while not self.exited():
            if time.monotonic() > deadline:
                return None
            self.read_some(0.05)
        while self.read_some(0.05):
            pass
        return self.status

    def press_until_exit(self, key=" ", seconds=WAIT):
        """Presses the key every 0.2 s until velna exits (a key wait may drop
        keys typed before it began); velna's status, or None."""
        deadline = time.monotonic() + seconds
        while not self.exited() and time.monotonic() < deadline:
            self.type(key)
            self.read_some(0.2)
        return self.wait_exit(1)

    def kill(self):
        if not self.exited():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)

    def text(self):
        return self.screen.decode("utf-8", errors="replace")


def choose(velna, choice, question, name):
    """At the menu: chooses `choice` and answers its file-name question with
    `name`; where the screen stood before, or None when velna did not ask."""
    mark = len(velna.screen)
    if not velna.wait_for("==> "):
        return None
    velna.type(choice + "\r")
    if not velna.wait_for(question, after=mark):
        return None
    velna.type(name + "\r")
    return mark


def backup(velna, name, answer="N"):
    """At the menu: chooses 1, types the name, waits for the closing question
    and answers it (after N: until the menu is back and the files closed)."""
    mark = choose(velna, "1", "転送するファイル名を入れてください。", name)
    if mark is None:
        return False
    if not velna.wait_for("もう一度行いますか？", seconds=600, after=mark):
        return False
    velna.type(answer)
    if answer.upper() == "N":
        # The files are complete once velna has closed them: at the menu.
        end = len(velna.screen)
        return velna.wait_for("END", after=mark) and velna.wait_for("==> ", after=end)
    return True


def restore(velna, name):
    """At the menu: chooses 2 and types the name (the restore then runs)."""
    return choose(velna, "2", "回復ファイル名を入れてください。", name) is not None


def wait_until(predicate, seconds=10):
    """True once predicate() holds, trying every 50 ms."""
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


# --- The organizer's own checks ------------------------------------------------

def run_organizer(*args):
    return subprocess.run([ORGANIZER, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          env=ENV, timeout=WAIT)


def test_builtin_memory_is_the_sample():
    out = os.path.join(tempfile.mkdtemp(), "m.VEL")
    result = run_organizer("--export", out)
    check(result.returncode == 0, "--export of the built-in data succeeds", result.stderr)
    check(read_file(out) == example("sample.VEL"), "the built-in data is examples/sample.VEL")
    again = os.path.join(tempfile.mkdtemp(), "again.VEL")
    result = run_organizer("--data", out, "--export", again)
    check(result.returncode == 0 and read_file(again) == example("sample.VEL"),
          "a capture given with --data is taken byte for byte")


def test_refusals():
    for args in (["--speed", "fast"], ["--fault", "checksum:0"], ["--fault", "nonsense:3"],
                 ["--bogus"], ["--link", "/dev/null"], ["--"], ["--data"]):
        result = run_organizer(*args)
        check(result.returncode == 2 and b"velna-organizer:" in result.stderr,
              f"{' '.join(args)} is refused with status 2", result.stderr)
    result = run_organizer("--data", "/nonexistent/data.txt")
    check(result.returncode == 3 and result.stderr == b"velna-organizer: cannot use the data "
          b"(opening /nonexistent/data.txt: no such directory)\n",
          "unreadable data is refused with status 3", result.stderr)


def test_text_errors_name_their_line():
    path = os.path.join(tempfile.mkdtemp(), "bad.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("[telephone]\nkanji: 山田\nsingle: 03{1234}\nend\n")
    result = run_organizer("--data", path, "--export", path + ".VEL")
    check(result.returncode == 3 and f"(reading {path}:3: item 1 of [telephone]: character '{{'".encode() in result.stderr,
          "an unencodable character is reported with its line", result.stderr)


def test_command_not_found():
    result = run_organizer("--", "/nonexistent/velna")
    check(result.returncode == 127 and result.stderr == b"velna-organizer: cannot run the command "
          b"(starting /nonexistent/velna: no such file or directory)\n",
          "a command that cannot be found gives status 127", result.stderr)


def main():
    test_builtin_memory_is_the_sample()
    test_refusals()
    test_text_errors_name_their_line()
    test_command_not_found()
    finish()


if __name__ == "__main__":
    main()
