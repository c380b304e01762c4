#!/usr/bin/env python3
"""velna-capture as a user runs it: check of the sample and of damaged copies
(line format, offsets, exit status), a missing file, build of the sample text
into the sample capture, a refused character named by its line, list to
standard output, to a file and in UTF-8, and diff of two captures."""

import os
import subprocess
import tempfile

from e2e_support import SAMPLE_TXT, SAMPLE_VEL, Checks, environment, read, run_capture, write

ENV = environment()

checks = Checks(report_passes=True)
check = checks.check


def run(*args):
    return run_capture(*args, env=ENV)


def test_check(work):
    clean = run("check", SAMPLE_VEL)
    check(clean.returncode == 0, "check of the sample: status 0", clean.stdout + clean.stderr)
    check(b"findings: 0\n" in clean.stdout and b"ends with: " in clean.stdout,
          "check of the sample: summary with no findings", clean.stdout)

    sample = read(SAMPLE_VEL)
    second = sample.index(b":", 1)   # the second record's ':'
    third = sample.index(b":", second + 1)
    # The last character of the second record's checksum token, changed.
    last = third - 1
    while sample[last:last + 1] in (b"\r", b"\n"):
        last -= 1
    wrong = sample[:last] + (b"0" if sample[last:last + 1] != b"0" else b"1") + sample[last + 1:]
    damaged = os.path.join(work, "BAD.VEL")
    write(damaged, wrong)
    result = run("check", damaged)
    check(result.returncode == 1, "a wrong checksum: status 1", result.returncode)
    first = result.stdout.split(b"\n")[0].decode()
    check(first.startswith(f"{damaged}:{second}: checksum of the ") and first.endswith(" fails (token '"
          + wrong[last - 1:last + 1].decode() + "')"),
          "a wrong checksum: its line with the record's offset", first)

    cut = os.path.join(work, "CUT.VEL")
    write(cut, sample[:third + 5])
    result = run("check", cut)
    lines = result.stdout.decode().split("\n")
    check(result.returncode == 1 and f"{cut}:{third}: record runs past the end of the file" in lines,
          "a cut capture: the unfinished record's offset", result.stdout)

    junk = os.path.join(work, "JUNK.VEL")
    write(junk, sample[:third] + b"\x1Azz" + sample[third:])
    result = run("check", junk)
    lines = result.stdout.decode().split("\n")
    check(f"{junk}:{third}: byte 1A: a restore stops before it" in lines
          and f"{junk}:{third + 1}: 2 bytes of junk between records" in lines,
          "a 1A and junk between records at their offsets", result.stdout)

    missing = run("check", os.path.join(work, "NONE.VEL"))
    check(missing.returncode == 2 and missing.stderr == (
          f"velna-capture: cannot read the capture (opening {work}/NONE.VEL: "
          "no such file or directory)\n").encode(),
          "check of a missing file: status 2, the reason once", missing.stderr)


def test_build(work):
    built = os.path.join(work, "SAMPLE.VEL")
    result = run("build", SAMPLE_TXT, "-o", built)
    check(result.returncode == 0, "build of the sample text: status 0", result.stderr)
    check(os.path.exists(built) and read(built) == read(SAMPLE_VEL),
          "build of the sample text gives the sample capture")

    text = os.path.join(work, "bad.txt")
    write(text, "[telephone]\nkanji: 山田\nsingle: 03-1234\nsingle: Ω\nend\n".encode())
    refused = os.path.join(work, "REFUSED.VEL")
    result = run("build", text, "-o", refused)
    check(result.returncode == 1, "a refused character: status 1", result.returncode)
    check(result.stderr.startswith(f"velna-capture: the text is refused (reading {text}:4: ".encode()),
          "a refused character: its line number", result.stderr)
    check(not os.path.exists(refused), "a refused text leaves no capture")
    itself = run("build", text, "-o", text)
    check(itself.returncode == 2 and os.path.getsize(text) > 0,
          "build onto its own text: refused, the text kept", itself.stderr)


def test_list(work):
    out = run("list", SAMPLE_VEL, "--sjis")
    check(out.returncode == 0, "list of the sample: status 0", out.stderr)
    check(out.stderr.decode() == "受信完了！！\n", "list: the outcome on standard error", out.stderr)
    check(out.stdout.startswith("＊＊＊＜データリスト＞＊＊＊\r\n".encode("cp932")),
          "list --sjis: the Shift-JIS header line first", out.stdout[:40])
    to_file = os.path.join(work, "OUT.MON")
    result = run("list", SAMPLE_VEL, "-o", to_file)
    check(result.returncode == 0 and read(to_file) == out.stdout, "list -o writes the same listing")
    utf8 = run("list", "--utf8", SAMPLE_VEL)
    check(utf8.stdout == out.stdout.decode("cp932").encode("utf-8"),
          "list --utf8 is the listing in UTF-8")

    stopped = os.path.join(work, "STOP.VEL")
    sample = read(SAMPLE_VEL)
    write(stopped, sample[:sample.index(b":", 1)] + b"\r\n!")
    result = run("list", stopped)
    check(result.returncode == 1 and result.stderr.decode() == "１データ転送終了または転送中断\n",
          "list of a stopped capture: the stop's message, status 1", result.stderr)

    waiting = os.path.join(work, "WAIT.VEL")
    write(waiting, sample[:sample.index(b":", 1)])
    result = run("list", waiting)
    check(result.returncode == 1 and b"between records" in result.stderr,
          "list of a capture that ends early: where the backup would wait", result.stderr)

    missing = run("list", os.path.join(work, "NONE.VEL"))
    check(missing.returncode == 2, "list of a missing file: status 2")
    itself = run("list", stopped, "-o", os.path.join(work, ".", "STOP.VEL"))
    check(itself.returncode == 2 and read(stopped) == sample[:sample.index(b":", 1)] + b"\r\n!",
          "list onto its own capture: refused, the capture kept", itself.stderr)
    unwritable = run("list", SAMPLE_VEL, "-o", os.path.join(work, "no", "dir", "X.MON"))
    check(unwritable.returncode == 2 and b"creating" in unwritable.stderr,
          "list to an impossible path: status 2 with the report", unwritable.stderr)


def test_diff(work):
    same = run("diff", SAMPLE_VEL, SAMPLE_VEL)
    check(same.returncode == 0 and same.stdout == b"", "diff of a capture with itself: equal")

    text = read(SAMPLE_TXT).decode()
    removed = "kanji: 佐藤花子\nreading: ｻﾄｳ ﾊﾅｺ\nsingle: 045-681-2230\nend\n"
    check(removed in text, "the sample holds the item the diff removes")
    changed = text.replace(removed, "kanji: 佐藤次郎\nsingle: 045-681-9999\nend\n")
    new_text = os.path.join(work, "new.txt")
    write(new_text, changed.encode())
    new = os.path.join(work, "NEW.VEL")
    check(run("build", new_text, "-o", new).returncode == 0, "the changed text builds")
    result = run("diff", SAMPLE_VEL, new)
    check(result.returncode == 1, "diff of different captures: status 1", result.stderr)
    check(result.stdout.decode() ==
          "★★＜電話モード＞★★: 1 lost, 1 gained\n"
          "- 佐藤花子 | 読み;ｻﾄｳ ﾊﾅｺ | 045-681-2230\n"
          "+ 佐藤次郎 | 045-681-9999\n",
          "diff: the block's lost and gained items", result.stdout.decode())
    missing = run("diff", SAMPLE_VEL, os.path.join(work, "NONE.VEL"))
    check(missing.returncode == 2, "diff with a missing capture: status 2")


def test_usage():
    check(run().returncode == 2, "no command: status 2")
    check(run("list").returncode == 2, "list without a capture: status 2")
    check(run("build", SAMPLE_TXT).returncode == 2, "build without -o: status 2")
    check(run("--version").stdout == b"velna-capture 2.12\n", "--version")


def main():
    with tempfile.TemporaryDirectory(prefix="capture-") as work:
        test_check(work)
        test_build(work)
        test_list(work)
        test_diff(work)
        test_usage()
    checks.finish()


if __name__ == "__main__":
    main()
