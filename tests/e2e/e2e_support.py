"""What every end-to-end script shares: where the built programs and the
source tree are, the environment the programs run in, and the checks with
their closing summary. Not a test itself (ctest runs test_*.py only)."""

import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import termios
import threading
import tty

BIN = os.environ.get("VELNA_BIN", "build/bin")
SOURCE = os.environ.get("VELNA_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")
# The sample capture and the text it is built from.
SAMPLE_VEL = os.path.join(EXAMPLES, "sample.VEL")
SAMPLE_TXT = os.path.join(EXAMPLES, "sample.txt")

SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS")


def program(name):
    """The path of a built program."""
    return os.path.join(BIN, name)


def run_capture(*args, env, stdin=None, **options):
    """velna-capture run with `args` in `env`, `stdin` (bytes) its input and
    `options` passed on to subprocess.run: the completed process, both
    outputs captured; two minutes at most."""
    return subprocess.run([program("velna-capture"), *args], capture_output=True, env=env,
                          timeout=120, input=stdin, **options)


def build_checked(check, name, text, work, env):
    """The text format `text` written to NAME.txt in `work` and built into
    NAME.VEL there (NAME `name` in capitals), checked (by `check`, under
    `name`) to succeed; the capture's path."""
    source = os.path.join(work, f"{name}.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    capture = os.path.join(work, f"{name.upper()}.VEL")
    built = run_capture("build", source, "-o", capture, env=env)
    check(built.returncode == 0, f"{name}: built", built.stderr)
    return capture


def export_checked(check, capture, fmt, path, env):
    """`capture` exported as `fmt` to `path`, checked (by `check`, under
    the file's name) to succeed without a word on standard error; the path."""
    name = os.path.basename(path)
    result = run_capture("export", capture, "--format", fmt, "-o", path, env=env)
    check(result.returncode == 0 and result.stderr == b"", f"{name}: exported", result.stderr)
    return path


def read_file(path):
    """A file's bytes, or None when it cannot be read (missing, say)."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def wait_background(proc, seconds):
    """Waits for a program started in the background (its standard error a
    pipe) to end, killing it after `seconds`; returns its standard error's
    bytes (its status is then proc.returncode)."""
    try:
        _, err = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
    return err


def end_background(proc, seconds):
    """Asks a program started in the background (its standard error a pipe)
    to end with SIGTERM, kills it after `seconds`; returns its status and its
    standard error as text."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    err = wait_background(proc, seconds)
    return proc.returncode, err.decode(errors="replace").strip()


def output_on_terminal(command, env, cwd=None):
    """What `command` writes to standard output when that is a terminal (a
    pseudo-terminal in raw mode, so that its bytes arrive as written)."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    proc = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=slave,
                            stderr=subprocess.DEVNULL, env=env)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    proc.wait(timeout=60)
    os.close(master)
    return shown


def environment(locale="C", passthrough=SANITIZER_OPTIONS, **extra):
    """A small fixed environment: PATH, LC_ALL=locale, the extra variables,
    and those of `passthrough` that are set here."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale, **extra}
    for name in passthrough:
        if os.environ.get(name):
            env[name] = os.environ[name]
    return env


def make_locales(folder, locales):
    """The locales of `locales`, (name, charmap) pairs such as
    ("ja_JP.UTF-8", "UTF-8"), compiled by localedef into `folder`, for
    LOCPATH; False when localedef cannot make one. Nothing of the system
    changes."""
    for name, charmap in locales:
        made = subprocess.run(["localedef", "-i", name.split(".")[0], "-f", charmap,
                               os.path.join(folder, name)], capture_output=True, timeout=120)
        if not os.path.isdir(os.path.join(folder, name)):
            print(f"localedef cannot make {name}: {made.stderr!r}", file=sys.stderr)
            return False
    return True


def locales_folder(work, locales, checks):
    """The folder `locales` below `work`, `locales` compiled into it by
    make_locales, for LOCPATH. Ends the script when localedef is missing
    (status 1, saying so) or, after that failed check, when it cannot make
    them."""
    if shutil.which("localedef") is None:
        print("localedef is missing", file=sys.stderr)
        sys.exit(1)
    folder = os.path.join(work, "locales")
    os.mkdir(folder)
    if not checks.check(make_locales(folder, locales), "localedef makes the Japanese locales"):
        checks.finish()
    return folder


def read(path):
    """The bytes of a file."""
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    """Makes `path` hold exactly the bytes `data`."""
    with open(path, "wb") as f:
        f.write(data)


def text_format_items(path):
    """The items of a file in velna-organizer's text format: (block,
    marked, [(keyword, value)]) in order, the keyword "kanji", "reading" or
    "single"; comments and blank lines left out."""
    items, block, fields = [], None, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                block = line[1:-1]
            elif line in ("end", "end marked"):
                items.append((block, line == "end marked", fields))
                fields = []
            else:
                keyword, _, value = line.partition(":")
                fields.append((keyword, value.strip()))
    return items


def missing_program(path):
    """True, with the reason on standard error, when `path` is not runnable."""
    if os.access(path, os.X_OK):
        return False
    print(f"velna not built at {path}", file=sys.stderr)
    return True


class Checks:
    """Collects failed checks; each failure is printed on standard error at
    once, a pass on standard output only when `report_passes`."""

    def __init__(self, report_passes=False):
        self.failures = []
        self.report_passes = report_passes

    def check(self, condition, what, detail=""):
        """Records the check; returns `condition`."""
        if not condition:
            self.failures.append(what)
            print("FAIL:", what, detail, file=sys.stderr)
        elif self.report_passes:
            print("ok:", what)
        return condition

    def summary(self, passed="all checks passed"):
        """Prints the outcome; the exit status: 1 after a failed check, else 0."""
        if self.failures:
            print(f"{len(self.failures)} check(s) failed", file=sys.stderr)
            return 1
        print(passed)
        return 0

    def finish(self, passed="all checks passed"):
        """Ends the script with the summary's status."""
        sys.exit(self.summary(passed))


class FifoReader:
    """Reads a FIFO in the background. It holds the FIFO open for writing as
    well, so that a writer that opens and closes it never ends the reading."""

    def __init__(self, path):
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self.data = b""
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done.is_set():
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                self.data += os.read(self.fd, 65536)

    def stop(self):
        self.done.set()
        self.thread.join()
        try:
            while chunk := os.read(self.fd, 65536):
                self.data += chunk
        except BlockingIOError:
            pass
        os.close(self.fd)
        return self.data


class SilentLine:
    """A line on which nothing ever arrives: a pseudo-terminal held by the test."""

    def __init__(self):
        self.master, slave = pty.openpty()
        tty.setraw(slave, termios.TCSANOW)
        self.device = os.ttyname(slave)
        os.close(slave)

    def stop(self):
        os.close(self.master)
        return 0, ""  # as an organizer's stop tells its status and output
