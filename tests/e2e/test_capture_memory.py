#!/usr/bin/env python3
"""velna-capture's peak memory stays under 32 MB whatever its input holds and
however long it is. Every command (list, check, diff, export as JSON, CSV and
vCard, build) reads hostile inputs: 300 MB of zero bytes written to a file, a
4 GB sparse file, /dev/zero and /dev/urandom on standard input, and JSON texts
of 100 MB for build (one huge string where build keeps a string, a codes
array, a field's text, bytes that wait for a key that comes after them). The
export of the 300 MB file is also piped into build, which must give the file
back. The peak of each run is the child's
maximum resident size as os.wait4 reports it, checked against the bound and
printed with the run. Linux carries the parent's high-water mark into a child
across exec, so a figure no higher than this script's own maximum (printed
beside it, about 15 MB) says only that the child stayed below that; any
higher figure is the child's own.

Endless or huge inputs are cut by SIGINT so that the whole script takes well
under a minute: /dev/zero and /dev/urandom after 2 seconds, the sparse file
after 2 seconds (read whole it takes longer). A run the signal stopped ends
with status 2 and "stopped"; a run that had ended before it, with the status
of its command. The runs on the 300 MB file and on the JSON texts must end by
themselves (a SIGINT after 60 seconds fails them).

In a sanitizer build (VELNA_SANITIZE=ON) ASan's quarantine is kept small and
the bound is 32 MB above the same command's peak on a small input, since the
sanitizers' own memory is no part of the program's."""

import os
import resource
import signal
import subprocess
import tempfile
import time

from e2e_support import EXAMPLES, Checks, environment, program

CAPTURE = os.path.abspath(program("velna-capture"))
SAMPLE_VEL = os.path.abspath(os.path.join(EXAMPLES, "sample.VEL"))
SANITIZED = os.environ.get("VELNA_SANITIZE", "OFF").upper() in ("ON", "1", "TRUE", "YES")
BOUND_KIB = 32 * 1024
CUT_SECONDS = 2
LONGEST_SECONDS = 60
MIB = 1 << 20

ENV = environment()
if SANITIZED:
    ENV["ASAN_OPTIONS"] = ":".join(
        part for part in (ENV.get("ASAN_OPTIONS"), "quarantine_size_mb=1",
                          "thread_local_quarantine_size_kb=64") if part)

checks = Checks(report_passes=True)
check = checks.check


class Run:
    """One finished child: status, standard error, peak (KiB), and whether
    SIGINT stopped it."""

    def __init__(self, status, err, peak, stopped):
        self.status, self.err, self.peak, self.stopped = status, err, peak, stopped


def start(args, cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
    """velna-capture with `args`; standard error goes to a file of the run."""
    err = tempfile.TemporaryFile(dir=cwd)
    proc = subprocess.Popen([CAPTURE, *args], cwd=cwd, stdin=stdin, stdout=stdout, stderr=err,
                            env=ENV)
    return proc, err


def finish(proc, err, cut_after):
    """Waits for the child, sending SIGINT once `cut_after` seconds have
    passed; its Run."""
    began = time.monotonic()
    stopped = False
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if not stopped and time.monotonic() - began > cut_after:
            os.kill(proc.pid, signal.SIGINT)
            stopped = True
        time.sleep(0.01)
    proc.returncode = os.waitstatus_to_exitcode(status)
    err.seek(0)
    text = err.read()
    err.close()
    return Run(proc.returncode, text, usage.ru_maxrss, stopped)


def run(args, cwd, stdin_path=None, cut_after=LONGEST_SECONDS):
    """Runs velna-capture with `args`, standard input from `stdin_path`."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        proc, err = start(args, cwd, stdin)
        return finish(proc, err, cut_after)
    finally:
        if stdin_path:
            stdin.close()


baselines = {}


def bound_for(command, cwd):
    """The peak allowed to `command`: 32 MB, or 32 MB above the command's peak
    on a small input under the sanitizers."""
    if not SANITIZED:
        return BOUND_KIB
    if command not in baselines:
        small = {"build": ["build", "small.json", "-o", "small.VEL"],
                 "diff": ["diff", SAMPLE_VEL, SAMPLE_VEL]}.get(command, None)
        if small is None:
            small = [command, SAMPLE_VEL] + {"list": ["-o", os.devnull]}.get(command, [])
            if command.startswith("export"):
                small = ["export", SAMPLE_VEL, "--format", command.split()[1], "-o", os.devnull]
        baselines[command] = run(small, cwd).peak
    return baselines[command] + BOUND_KIB


def judge(label, command, result, want, cwd, may_stop=False, says=b""):
    """Checks the peak and the status: `want` for a run that ended by itself,
    2 and "stopped" for one the SIGINT stopped (allowed when `may_stop`)."""
    bound = bound_for(command, cwd)
    own = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    shown = f"{result.peak / 1024:.1f} MB"
    if result.peak <= own:
        shown = f"at most {shown} (this script's own)"
    check(result.peak <= bound, f"{label}: peak {shown}, bound {bound / 1024:.0f} MB")
    if result.stopped and may_stop and result.status == 2:
        check(b"stopped" in result.err, f"{label}: stopped by SIGINT, status 2", result.err[-300:])
        return
    check(not result.stopped, f"{label}: ends by itself", result.err[-300:])
    check(result.status == want and says in result.err,
          f"{label}: status {want}" + (f", says {says.decode()!r}" if says else ""),
          (result.status, result.err[-300:]))


def capture_commands(name):
    """(command, arguments, status when read whole) for a capture file."""
    return [("list", ["list", name, "-o", os.devnull], 1),
            ("check", ["check", name], 1),
            ("diff", ["diff", name, name], 0),
            ("export json", ["export", name, "--format", "json", "-o", os.devnull], 1),
            ("export csv", ["export", name, "--format", "csv", "-o", os.devnull], 1),
            ("export vcard", ["export", name, "--format", "vcard", "-o", os.devnull], 1),
            ("build", ["build", name, "-o", "OUT.VEL"], 1)]


def test_files(work):
    zeros = os.path.join(work, "ZEROS.VEL")
    with open(zeros, "wb") as f:
        block = bytes(MIB)
        for _ in range(300):
            f.write(block)
    for command, args, want in capture_commands("ZEROS.VEL"):
        judge(f"{command} of 300 MB of zeros", command, run(args, work), want, work)

    sparse = os.path.join(work, "SPARSE.VEL")
    with open(sparse, "wb") as f:
        f.truncate(4 << 30)
    for command, args, want in capture_commands("SPARSE.VEL"):
        judge(f"{command} of a 4 GB sparse file", command, run(args, work, cut_after=CUT_SECONDS),
              want, work, may_stop=True)
    os.remove(sparse)

    # The export piped into build gives the 300 MB back, both in bounded memory.
    rebuilt = os.path.join(work, "REBUILT.VEL")
    exporter, export_err = start(["export", "ZEROS.VEL", "--format", "json"], work,
                                 stdout=subprocess.PIPE)
    # Zeros are no capture that restores: built as written, byte for byte.
    builder, build_err = start(["build", "--as-written", "-", "-o", rebuilt], work,
                               stdin=exporter.stdout)
    exporter.stdout.close()
    exported = finish(exporter, export_err, LONGEST_SECONDS)
    built = finish(builder, build_err, LONGEST_SECONDS)
    judge("export json of 300 MB of zeros into a pipe", "export json", exported, 1, work,
          says=b"(capture-ends-early)")
    judge("build of that export from standard input", "build", built, 0, work)
    same = os.path.getsize(rebuilt) == 300 * MIB
    with open(rebuilt, "rb") as f:
        while same and (chunk := f.read(MIB)):
            same = chunk == bytes(len(chunk))
    check(same, "the build of the export is the 300 MB of zeros")
    os.remove(rebuilt)
    os.remove(zeros)


def test_streams(work):
    commands = [("list", ["list", "-", "-o", os.devnull]),
                ("check", ["check", "-"]),
                ("diff", ["diff", "-", os.path.abspath(SAMPLE_VEL)]),
                ("export json", ["export", "-", "--format", "json", "-o", os.devnull]),
                ("export vcard", ["export", "-", "--format", "vcard", "-o", os.devnull]),
                ("build", ["build", "-", "-o", "OUT.VEL"])]
    # What each command does when the stream would end: zeros keep every
    # reader going but build's, which refuses the first line; random bytes end
    # the backup at its first damage, yet check and export read on.
    wants = {"/dev/zero": {"build": 1},
             "/dev/urandom": {"list": 1, "diff": 1, "build": 1}}
    for stream, endings in wants.items():
        for command, args in commands:
            result = run(args, work, stdin_path=stream, cut_after=CUT_SECONDS)
            want = endings.get(command)
            label = f"{command} of {stream} on standard input"
            if want is None:
                judge(label, command, result, 2, work, may_stop=True)
                check(result.stopped, f"{label}: reads until SIGINT")
            else:
                judge(label, command, result, want, work)


HEAD = b'{"format": "velna-capture", "version": 1, '
FIELDS = b'"blocks": [{"kind": "telephone", "items": [{"fields": ['
CLOSE = b']}]}]}'


def write_json(path, parts):
    """Writes the parts: bytes as they are, (unit, count) as `count` bytes of
    `unit` repeated."""
    with open(path, "wb") as f:
        for part in parts:
            if isinstance(part, bytes):
                f.write(part)
                continue
            unit, count = part
            chunk = unit * (MIB // len(unit))
            for _ in range(count // len(chunk)):
                f.write(chunk)
            f.write(unit * ((count % len(chunk)) // len(unit)))


def test_json(work):
    huge = 100 * MIB
    letters = (b"a", huge)
    field = FIELDS + b'{"kind": "single-byte", "text": "A"'
    # (what the text holds, its parts, build's status, what build says when it
    # refuses, the least size of the capture when it builds one)
    texts = [
        ("a huge before", [HEAD, field, b', "before": "', letters, b'"}', CLOSE], 0, b"", huge),
        ("a huge gap", [HEAD, b'"blocks": [{"gap": "', letters, b'"}]}'], 0, b"", huge),
        ("a huge damage message",
         [HEAD, b'"damage": {"offset": 1, "kind": "x", "message": "', letters, b'"}}'], 0, b"", 0),
        # A key is read whole: one longer than a token may hold is refused.
        ("a huge key", [HEAD, b'"', letters, b'": 1}'], 1,
         b"more than 2097152 bytes in one string, number or run of white space (at byte offset 42)",
         None),
        ("a huge block kind", [HEAD, b'"blocks": [{"kind": "', letters, b'"}]}'], 1,
         b"unknown block kind", None),
        ("a huge record", [HEAD, field, b', "record": ":', letters, b'"}', CLOSE], 1,
         b"a record is longer than", None),
        ("a codes array of 100 MB",
         [HEAD, FIELDS, b'{"kind": "single-byte", "text": "A", "codes": [', (b'"41", ', huge),
          b'"41"]}', CLOSE], 1, b"more than 255 codes", None),
        ("a field text of 100 MB",
         [HEAD, FIELDS, b'{"kind": "single-byte", "text": "', letters, b'"}', CLOSE], 1,
         b"the field needs 104857600 bytes", None),
        # Keys in another order: what waits for a later key is held only so far.
        ("an after of 100 MB before the blocks",
         [b'{"after": "', letters, b'", "blocks": [], "version": 1, "format": "velna-capture"}'], 0, b"",
         huge),
        ("a block's items of 100 MB before its kind",
         [HEAD, b'"blocks": [{"items": [', (b'{"gap": "' + b"g" * 1000 + b'"}, ', huge), b'{}], "kind": "memo"}]}'],
         1, b"comes after more than", None),
    ]
    path = os.path.join(work, "HUGE.json")
    out = os.path.join(work, "OUT.VEL")
    for label, parts, want, says, size in texts:
        write_json(path, parts)
        judge(f"build of a JSON text with {label}", "build",
              run(["build", "--as-written", "HUGE.json", "-o", "OUT.VEL"], work), want, work,
              says=says)
        if size is not None:
            got = os.path.getsize(out) if os.path.exists(out) else None
            check(got is not None and got >= size,
                  f"build of a JSON text with {label}: a capture of {size} bytes or more", got)
        if os.path.exists(out):
            os.remove(out)
    os.remove(path)


def main():
    with tempfile.TemporaryDirectory(prefix="capture-memory-") as work:
        write_json(os.path.join(work, "small.json"), [HEAD, b'"blocks": []}'])
        test_files(work)
        test_streams(work)
        test_json(work)
    checks.finish()


if __name__ == "__main__":
    main()
