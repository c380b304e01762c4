#!/usr/bin/env python3
"""The tools fail loudly and safely. For velna-capture, velna-organizer and
velna: a table of bad files (a directory, a missing file, a missing
directory, a full disk, a full or closed standard output, "-") with the
status and the message each gives, and every older output file kept whole.
Untrusted text (a statement holding ESC and other control bytes) reaches the
terminal only escaped; a one-line text beyond the 64 KiB bound is refused by
its line number with memory flat (measured with wait4's maximum resident
size against a small text); the organizer's statuses follow its command (an
exit status, a SIGKILL) as wrappers do. A signal while velna-capture's
standard output (a pipe that nobody reads) keeps it waiting ends it with
128 + N and names the signal."""

import fcntl
import os
import re
import resource
import signal
import stat
import subprocess
import tempfile
import termios
import threading
import time

from e2e_support import EXAMPLES, Checks, environment, output_on_terminal, program, read, write

CAPTURE = os.path.abspath(program("velna-capture"))
ORGANIZER = os.path.abspath(program("velna-organizer"))
VELNA = os.path.abspath(program("velna"))
ENV = environment()
SAMPLE_VEL = os.path.abspath(os.path.join(EXAMPLES, "sample.VEL"))
SAMPLE_TXT = os.path.abspath(os.path.join(EXAMPLES, "sample.txt"))
OLDER = b"an older file that must survive\n"
# What a refused line of 64 MiB may cost beyond a small text's run.
MEMORY_SLACK_KIB = 16 * 1024

checks = Checks(report_passes=True)
check = checks.check


class FullDisk:
    """A 64 KiB tmpfs filled to the last block, or, where nothing can be
    mounted, a file-size limit of 0 for the program (both are a full disk)."""

    def __init__(self, work):
        self.dir = os.path.join(work, "full")
        os.mkdir(self.dir)
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.dir],
                                      capture_output=True).returncode == 0
        for name in ("OLD.MON", "OLD.VEL", "OLD.log", "SAVED.VEL"):
            write(os.path.join(self.dir, name), OLDER)
        if self.mounted:
            filler = os.open(os.path.join(self.dir, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
            try:
                while os.write(filler, b"x" * 512) > 0:
                    pass
            except OSError:
                pass
            finally:
                os.close(filler)

    def path(self, name):
        return os.path.join(self.dir, name)

    def limit(self):
        """The preexec_fn of a program run against this disk."""
        if self.mounted:
            return None
        return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.RLIM_INFINITY))

    def leftovers(self):
        """Temporaries left behind: hidden names, and NAME.part."""
        return sorted(n for n in os.listdir(self.dir) if n.startswith(".") or n.endswith(".part"))

    def close(self):
        if self.mounted:
            subprocess.run(["umount", self.dir], check=False)


def run(args, cwd, stdin=None, stdout=subprocess.PIPE, preexec=None, data=None):
    """(status, stdout, stderr) of a program; `stdout` may be a file object."""
    result = subprocess.run(args, cwd=cwd, input=data, stdin=stdin if data is None else None,
                            stdout=stdout, stderr=subprocess.PIPE, env=ENV, timeout=120,
                            preexec_fn=preexec)
    return result.returncode, result.stdout, result.stderr


def check_rows(name, rows, work, disk):
    """Each row: arguments, status, the message (a regular expression of the
    whole of standard error, bytes), and how standard output is taken:
    "pipe", "full" (/dev/full) or "closed"."""
    for args, status, message, out in rows:
        stdout = {"pipe": subprocess.PIPE, "full": open("/dev/full", "wb"),
                  "closed": subprocess.DEVNULL}[out]
        preexec = disk.limit() if any(disk.dir in a for a in args) else None
        if out == "closed":
            outer = preexec
            preexec = lambda: (outer and outer(), os.close(1))  # noqa: E731
        got, _, err = run([name, *args], work, stdin=subprocess.DEVNULL, stdout=stdout,
                          preexec=preexec)
        what = f"{os.path.basename(name)} {' '.join(args)} ({out})"
        check(got == status, f"{what}: status {status}", f"status {got}, {err!r}")
        check(re.fullmatch(message, err) is not None, f"{what}: the message", err)
    for older in ("OLD.MON", "OLD.VEL", "OLD.log", "SAVED.VEL"):
        check(read(disk.path(older)) == OLDER, f"{os.path.basename(name)}: {older} kept whole")
    check(disk.leftovers() == [], f"{os.path.basename(name)}: no temporary left behind", disk.leftovers())


def test_capture(work, disk):
    missing = os.path.join(work, "NONE.VEL")
    prefix = rb"velna-capture: "
    rows = [
        (["check", work], 2, prefix + rb"cannot read the capture \(opening .*: is a directory\)\n", "pipe"),
        (["list", missing], 2,
         prefix + rb"cannot read the capture \(opening .*NONE.VEL: no such file or directory\)\n", "pipe"),
        (["diff", SAMPLE_VEL, missing], 2, prefix + rb"cannot read the capture \(opening .*NONE.VEL: .*\)\n",
         "pipe"),
        (["list", SAMPLE_VEL, "-o", work], 2,
         prefix + rb"cannot write the listing \(creating .*: is a directory\)\n", "pipe"),
        (["list", SAMPLE_VEL, "--output", os.path.join(work, "no", "X.MON")], 2,
         prefix + rb"cannot write the listing \(creating .*X.MON: no such file or directory\)\n", "pipe"),
        (["list", SAMPLE_VEL, "-o", disk.path("OLD.MON")], 2,
         prefix + rb"cannot write the listing \((writing|closing) .*OLD.MON: (no space left on device|file too large)\)\n",
         "pipe"),
        (["build", SAMPLE_TXT, f"--output={disk.path('OLD.VEL')}"], 2,
         prefix + rb"cannot build the capture \(writing .*OLD.VEL: (no space left on device|file too large)\)\n",
         "pipe"),
        (["export", SAMPLE_VEL, "--format", "json", "-o", disk.path("OLD.MON")], 2,
         prefix + rb"cannot export the capture \(writing .*OLD.MON: (no space left on device|file too large)\)\n",
         "pipe"),
        (["list", SAMPLE_VEL], 3,
         prefix + rb"cannot write the listing \((writing|closing) standard output: no space left on device\)\n",
         "full"),
        (["check", SAMPLE_VEL], 3,
         prefix + rb"cannot write the report \(writing standard output: no space left on device\)\n", "full"),
        (["check", SAMPLE_VEL], 3, prefix + rb"cannot write the report \(writing standard output: not open\)\n",
         "closed"),
        (["diff", SAMPLE_VEL, os.path.join(work, "OTHER.VEL")], 3,
         prefix + rb"cannot write the report \(writing standard output: no space left on device\)\n", "full"),
        (["--help"], 3, prefix + rb"cannot write the report \(writing standard output: .*\)\n", "full"),
        # No file opened takes the place of a closed standard output.
        (["list", SAMPLE_VEL, "-o", "CLOSED.MON"], 0, "受信完了！！\n".encode(), "closed"),
    ]
    # A capture that ends early, its output failing: the failure is told
    # (status 2, 3 for standard output) instead of where the capture ends
    # (status 1).
    cut = os.path.join(work, "CUT.VEL")
    write(cut, read(SAMPLE_VEL)[:1000])
    full = rb"(no space left on device|file too large)"
    outputs = [(["-o", "/dev/full"], rb"/dev/full", "pipe", 2),
               (["-o", disk.path("OLD.MON")], rb".*OLD.MON", "pipe", 2),
               ([], rb"standard output", "full", 3)]
    for option, name, out, status in outputs:
        rows.append((["list", cut, *option], status,
                     prefix + rb"cannot write the listing \((writing|closing) " + name + rb": " + full + rb"\)\n", out))
        for form in ("json", "csv", "vcard"):
            rows.append((["export", cut, "--format", form, *option], status,
                         prefix + rb"cannot export the capture \(writing " + name + rb": " + full + rb"\)\n", out))
    rows.append((["check", cut], 3,
                 prefix + rb"cannot write the report \(writing standard output: no space left on device\)\n", "full"))
    text = read(SAMPLE_TXT).replace("kanji: 佐藤花子\n".encode(), b"")
    write(os.path.join(work, "other.txt"), text)
    check(run([CAPTURE, "build", "other.txt", "-o", "OTHER.VEL"], work)[0] == 0, "a second capture builds")
    check_rows(CAPTURE, rows, work, disk)

    check(read(os.path.join(work, "CLOSED.MON")) == run([CAPTURE, "list", "--sjis", SAMPLE_VEL], work)[1],
          "list -o with standard output closed: the whole listing in the file")
    status, out, err = run([CAPTURE, "build", "-", "-o", "-"], work, data=read(SAMPLE_TXT))
    check((status, out, err) == (0, read(SAMPLE_VEL), b""), "build - -o -: the capture on standard output",
          err)
    status, out, _ = run([CAPTURE, "check", "-"], work, data=read(SAMPLE_VEL))
    check(status == 0 and out.startswith(b"standard input: ") and b"findings: 0\n" in out,
          "check -: the capture from standard input", out)
    # A listing to a file stays Shift-JIS; --utf8 and --sjis decide.
    sjis = run([CAPTURE, "list", "--sjis", SAMPLE_VEL], work)[1]
    check(sjis.startswith("＊＊＊＜データリスト＞＊＊＊".encode("cp932")), "list --sjis to a pipe: Shift-JIS")
    check(run([CAPTURE, "list", "--utf8", "--sjis", SAMPLE_VEL], work)[1] == sjis, "--sjis, given last, wins")
    # A device named as the output is written in place, never renamed over.
    if check(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is a device before the exports"):
        for args in (["list", SAMPLE_VEL, "-o", "/dev/null"], ["build", SAMPLE_TXT, "-o", "/dev/null"],
                     ["export", SAMPLE_VEL, "--format", "json", "-o", "/dev/null"]):
            status = run([CAPTURE, *args], work)[0]
            check(status == 0 and stat.S_ISCHR(os.stat("/dev/null").st_mode),
                  f"{args[0]} -o /dev/null: written in place, still a device", status)
    utf8 = sjis.decode("cp932").encode()
    # The plain C locale counts as UTF-8, as it does for velna's screen.
    for locale in ("C.UTF-8", "C"):
        check(list_to_terminal(work, locale, []) == utf8, f"list to a terminal in {locale}: UTF-8")
    check(list_to_terminal(work, "C.UTF-8", ["--sjis"]) == sjis, "list --sjis to a terminal: Shift-JIS")


def pipe_filled(fd):
    """True once the pipe whose reading end is `fd` holds all it can."""
    held = fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0")
    return int.from_bytes(held, "little") >= fcntl.fcntl(fd, fcntl.F_GETPIPE_SZ)


def test_stopped_standard_output(work):
    """velna-capture writes to a pipe that nobody reads until the pipe is
    full and its write waits; the signal then ends it."""
    lines = ["[memo]"]
    for item in range(3000):
        lines += [f"single: {item:05d} " + "0123456789" * 8, "end"]
    write(os.path.join(work, "big.txt"), ("\n".join(lines) + "\nfinish\n").encode())
    big = os.path.join(work, "BIG.VEL")
    check(run([CAPTURE, "build", "big.txt", "-o", big], work)[0] == 0, "a large capture builds")
    rows = [(["list", big], signal.SIGTERM),
            (["export", big, "--format", "json"], signal.SIGHUP),
            (["export", big, "--format", "csv", "-o", "-"], signal.SIGINT),
            (["diff", big, SAMPLE_VEL], signal.SIGTERM)]
    for args, signum in rows:
        reader, writer = os.pipe()
        proc = subprocess.Popen([CAPTURE, *args], cwd=work, stdin=subprocess.DEVNULL, stdout=writer,
                                stderr=subprocess.PIPE, env=ENV)
        os.close(writer)
        deadline = time.monotonic() + 60
        while not pipe_filled(reader) and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        filled = pipe_filled(reader)
        proc.send_signal(signum)
        try:
            _, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
        os.close(reader)
        name = signal.Signals(signum).name
        what = f"velna-capture {' '.join(args[:1] + args[2:])} into a pipe nobody reads, {name}"
        check(filled, f"{what}: the pipe filled up")
        check(proc.returncode == 128 + signum, f"{what}: status {128 + signum}",
              f"status {proc.returncode}, {err!r}")
        check(err == f"velna-capture: stopped by {name} (writing standard output)\n".encode(),
              f"{what}: the message names the signal", err)


def list_to_terminal(work, locale, options):
    """What `list` of the sample writes to a terminal."""
    return output_on_terminal([CAPTURE, "list", *options, SAMPLE_VEL], environment(locale), cwd=work)


def test_organizer(work, disk):
    prefix = rb"velna-organizer: "
    summary = rb"velna-organizer: \d+ session\(s\).*\n"
    full = rb"(no space left on device|file too large)"
    rows = [
        (["--data", work], 3, prefix + rb"cannot use the data \(opening .*: is a directory\)\n", "pipe"),
        (["--data", os.path.join(work, "NONE.txt")], 3,
         prefix + rb"cannot use the data \(opening .*NONE.txt: no such file or directory\)\n", "pipe"),
        (["--export", work], 3, prefix + rb"cannot export the memory \(creating .*: is a directory\)\n", "pipe"),
        (["--export", disk.path("OLD.VEL")], 3,
         prefix + rb"cannot export the memory \(writing .*OLD.VEL: " + full + rb"\)\n", "pipe"),
        (["--export", "-"], 3,
         prefix + rb"cannot export the memory \(writing standard output: no space left on device\)\n", "full"),
        (["--log", work, "--", "true"], 3, prefix + rb"cannot write the log \(creating .*: is a directory\)\n",
         "pipe"),
        (["--save", work, "--", "true"], 3,
         prefix + rb"cannot save what a restore receives \(creating .*: is a directory\)\n", "pipe"),
        (["--log", disk.path("NEW.log"), "--", "true"], 3,
         prefix + rb"cannot write the log \(writing .*NEW.log: " + full + rb"\)\n" + summary, "pipe"),
        (["--", "sh", "-c", "kill -9 $$"], 137,
         summary + prefix + rb"sh ended by signal 9 \(SIGKILL\)\n", "pipe"),
        (["--", "sh", "-c", "exit 5"], 5, summary + prefix + rb"sh exited with status 5\n", "pipe"),
        (["--", "true"], 0, summary, "pipe"),
        ([], 3, prefix + rb"cannot show the device path \(writing standard output: not open\)\n", "closed"),
    ]
    check_rows(ORGANIZER, rows, work, disk)

    status, out, _ = run([ORGANIZER, "--export", "-"], work)
    check(status == 0 and out == read(SAMPLE_VEL), "--export -: the memory on standard output")
    for source in (SAMPLE_VEL, SAMPLE_TXT):
        status, out, err = run([ORGANIZER, "--data", "-", "--export", "-"], work, data=read(source))
        check(status == 0 and out == read(SAMPLE_VEL), f"--data - with {os.path.basename(source)}", err)
    test_saving_on_a_full_disk(work, disk)


def test_saving_on_a_full_disk(work, disk):
    """A restore whose received data cannot be saved: status 3, the older
    file kept. velna restores the sample over pipes (choice 2, TEL, then 3)."""
    write(os.path.join(work, "TEL.VEL"), read(SAMPLE_VEL))
    saved = disk.path("SAVED.VEL")
    proc = subprocess.run([ORGANIZER, "--save", saved, "--", VELNA], cwd=work, input=b"2\nTEL\n3\n",
                          capture_output=True, env=ENV, timeout=120, preexec_fn=disk.limit())
    check(proc.returncode == 3, "--save on a full disk: status 3", (proc.returncode, proc.stderr))
    check(re.search(rb"velna-organizer: cannot save what a restore received \(writing .*SAVED.VEL: ",
                    proc.stderr) is not None and b"no protocol fault" in proc.stderr,
          "--save on a full disk: the failure said beside the summary", proc.stderr)
    check(read(saved) == OLDER and disk.leftovers() == [], "--save on a full disk: the older file kept")


def test_velna(work, disk):
    rows = [
        (["--version"], 3,
         rb"velna: cannot show the version \(writing standard output: no space left on device\)\n", "full"),
        (["--help"], 3,
         rb"velna: cannot show the help \(writing standard output: no space left on device\)\n", "full"),
        (["-"], 2, rb"velna: unexpected argument '-'\nTry 'velna --help' for more information.\n", "pipe"),
    ]
    check_rows(VELNA, rows, work, disk)


def test_untrusted_text(work):
    hostile = b"[telephone]\n\x1b]0;owned\x07\x1b[2J\x9b31m" + b"A" * 2400 + b"\n"
    write(os.path.join(work, "hostile.txt"), hostile)
    for args in ([CAPTURE, "build", "hostile.txt", "-o", "H.VEL"],
                 [ORGANIZER, "--data", "hostile.txt", "--export", "H.VEL"]):
        status, out, err = run(args, work)
        name = os.path.basename(args[0])
        check(status in (1, 3) and b"hostile.txt:2: unknown statement '\\x1B]0;owned\\x07\\x1B[2J" in err,
              f"{name}: the statement escaped, with its line", err)
        check(not any(b < 0x20 and b != 0x0A for b in out + err) and b"\x9b" not in err,
              f"{name}: no control byte reaches the output", err)
        check(len(err) < 300 and "…".encode() in err, f"{name}: the statement cut", len(err))
        check(not os.path.exists(os.path.join(work, "H.VEL")), f"{name}: no capture left behind")


def max_rss_kib(args, cwd, megabytes):
    """Runs `args` with a text on standard input: a statement line, then one
    line of `megabytes` MiB; (status, stderr, maximum resident KiB)."""
    proc = subprocess.Popen(args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=ENV)

    def feed():
        try:
            proc.stdin.write(b"[memo]\n")
            chunk = b"x" * (1 << 20)
            for _ in range(megabytes):
                proc.stdin.write(chunk)
            proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    writer = threading.Thread(target=feed)
    writer.start()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    writer.join()
    return proc.returncode, err, usage.ru_maxrss


def test_long_line(work):
    for args, status in (([CAPTURE, "build", "-", "-o", "L.VEL"], 1),
                         ([ORGANIZER, "--data", "-", "--export", "L.VEL"], 3)):
        name = os.path.basename(args[0])
        _, _, small = max_rss_kib(args, work, 0)
        os.remove(os.path.join(work, "L.VEL"))
        got, err, large = max_rss_kib(args, work, 64)
        check(got == status and b"(reading standard input:2: the line is longer than 65536 bytes)\n" in err,
              f"{name}: a 64 MiB line is refused with its line number", (got, err))
        check(large - small < MEMORY_SLACK_KIB,
              f"{name}: memory stays flat ({large} KiB with the long line, {small} KiB without)")
        check(not os.path.exists(os.path.join(work, "L.VEL")), f"{name}: no capture left behind")


def main():
    with tempfile.TemporaryDirectory(prefix="tool-files-") as work:
        disk = None
        try:
            disk = FullDisk(work)
            test_capture(work, disk)
            test_organizer(work, disk)
            test_velna(work, disk)
        finally:
            if disk:
                disk.close()
        test_untrusted_text(work)
        test_long_line(work)
        test_stopped_standard_output(work)
    checks.finish()


if __name__ == "__main__":
    main()
