#!/usr/bin/env python3
"""velna-capture list in a Japanese user's locales: to a pipe (grep finds a
name) and to a terminal the listing is in the locale's encoding, UTF-8 or
EUC-JP; -o FILE and --sjis give the backup's listing byte for byte; --utf8
gives UTF-8 whatever the locale. The locales are made by localedef in the
test's own folder and found through LOCPATH; nothing of the system changes."""

import os
import subprocess
import tempfile

from e2e_support import (EXAMPLES, SAMPLE_VEL, Checks, environment, locales_folder, output_on_terminal, program,
                         read, run_capture)

CAPTURE = program("velna-capture")
SAMPLE_MON = os.path.join(EXAMPLES, "sample.MON")
HEADER = "＊＊＊＜データリスト＞＊＊＊\r\n"
NAME = "山田太郎"

checks = Checks(report_passes=True)
check = checks.check

# Each locale: its name, the Python codec of its encoding, its charmap.
LOCALES = [("ja_JP.UTF-8", "utf-8", "UTF-8"), ("ja_JP.EUC-JP", "euc_jp", "EUC-JP")]
ICONV = {"utf-8": "UTF-8", "euc_jp": "EUC-JP-MS"}


def run(env, *args, cwd=None):
    return run_capture(*args, env=env, cwd=cwd)


def to_terminal(env, *args):
    """What velna-capture writes to a terminal."""
    return output_on_terminal([CAPTURE, *args], env)


def test_locale(work, name, codec, env):
    sjis = read(SAMPLE_MON)
    # The listing as iconv converts it; for EUC-JP through its Microsoft
    # variant, which holds CP932's characters that plain EUC-JP lacks (the
    # sample's ℡ among them).
    local = subprocess.run(["iconv", "-f", "CP932", "-t", ICONV[codec], SAMPLE_MON], capture_output=True,
                           check=True, timeout=60).stdout

    piped = run(env, "list", SAMPLE_VEL)
    check(piped.returncode == 0 and piped.stdout == local,
          f"{name}: list to a pipe is the listing in the locale's encoding", piped.stdout[:60])
    check(piped.stdout.startswith(HEADER.encode(codec)), f"{name}: the header line first", piped.stdout[:40])
    check(piped.stderr == "受信完了！！\n".encode(codec), f"{name}: the closing message as well",
          piped.stderr)
    grep = subprocess.run(f"'{CAPTURE}' list '{SAMPLE_VEL}' | grep -c '{NAME}'".encode(codec), shell=True,
                          capture_output=True, env=env, timeout=120)
    check(grep.stdout == b"1\n", f"{name}: list | grep {NAME} finds the name", grep.stdout + grep.stderr)
    check(to_terminal(env, "list", SAMPLE_VEL) == local,
          f"{name}: list to a terminal is the listing in the locale's encoding")

    for args, what in ((["--sjis"], "--sjis to a pipe"), (["--utf8", "--sjis"], "--utf8 --sjis")):
        got = run(env, "list", SAMPLE_VEL, *args).stdout
        check(got == sjis, f"{name}: list {what}: the listing's Shift-JIS bytes", got[:40])
    check(to_terminal(env, "list", "--sjis", SAMPLE_VEL) == sjis,
          f"{name}: list --sjis to a terminal: the listing's Shift-JIS bytes")
    out = os.path.join(work, f"{name}.MON")
    written = run(env, "list", SAMPLE_VEL, "-o", out)
    check(written.returncode == 0 and written.stdout == b"" and read(out) == sjis,
          f"{name}: list -o FILE: the listing's Shift-JIS bytes", written.stderr)
    check(run(env, "list", SAMPLE_VEL, "-o", "-").stdout == local,
          f"{name}: list -o - is standard output, in the locale's encoding")
    utf8 = run(env, "list", "--utf8", SAMPLE_VEL, "-o", out)
    check(utf8.returncode == 0 and read(out) == sjis.decode("cp932").encode("utf-8"),
          f"{name}: list --utf8 -o FILE: UTF-8 whatever the locale")


def main():
    with tempfile.TemporaryDirectory(prefix="capture-locale-") as work:
        locales = locales_folder(work, [(name, charmap) for name, _, charmap in LOCALES], checks)
        for name, codec, _ in LOCALES:
            env = environment(name, LOCPATH=locales)
            charmap = subprocess.run(["locale", "charmap"], capture_output=True, env=env, timeout=60)
            if check(charmap.stdout.decode().strip() == codec.upper().replace("_", "-"),
                     f"{name} is in use through LOCPATH", charmap.stdout + charmap.stderr):
                test_locale(work, name, codec, env)
    checks.finish()


if __name__ == "__main__":
    main()
