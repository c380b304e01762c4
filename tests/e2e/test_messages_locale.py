#!/usr/bin/env python3
"""The messages in the user's language: under a Japanese locale (made by
localedef in the test's own folder, found through LOCPATH) the command
mode's closing lines, the tools' refusals and every --help are Japanese, in
the locale's encoding; LANG=C, and LANGUAGE=ja under the C locale, give
English; LANGUAGE chooses before LANG. The catalogue is the build tree's
(share/locale beside bin/). The Japanese manual pages render with man -l
under the Japanese locale, without a warning of groff's."""

import os
import shutil
import subprocess
import tempfile
import unicodedata

from e2e_support import SOURCE, Checks, environment, locales_folder, program

VELNA = program("velna")
CAPTURE = program("velna-capture")
ORGANIZER = program("velna-organizer")
WAIT = 60

checks = Checks(report_passes=True)
check = checks.check

LOCALES = [("ja_JP.UTF-8", "UTF-8"), ("ja_JP.EUC-JP", "EUC-JP")]


def env_of(locales, **variables):
    """An environment with LOCPATH and exactly the locale variables given
    (no LC_ALL unless named)."""
    env = environment(LOCPATH=locales, **variables)
    if "LC_ALL" not in variables:
        del env["LC_ALL"]
    return env


def run(command, env, cwd=None):
    return subprocess.run(command, capture_output=True, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          timeout=WAIT)


# What each program says, in Japanese and in English: the arguments, the
# stream, and the text it starts with.
SAYINGS = [
    ("velna --help", [VELNA, "--help"], "stdout",
     "使い方: velna [--device PATH]\n", "usage: velna [--device PATH]\n"),
    ("velna backup --help", [VELNA, "backup", "--help"], "stdout",
     "使い方: velna backup NAME", "usage: velna backup NAME"),
    ("velna-capture --help", [CAPTURE, "--help"], "stdout",
     "使い方: velna-capture list NAME.VEL", "usage: velna-capture list NAME.VEL"),
    ("velna-organizer --help", [ORGANIZER, "--help"], "stdout",
     "使い方: velna-organizer [options]", "usage: velna-organizer [options]"),
    ("velna-capture's refusal", [CAPTURE, "frobnicate"], "stderr",
     "velna-capture: 不明なコマンド 'frobnicate' です\n詳しくは 'velna-capture --help' を実行してください。\n",
     "velna-capture: unknown command 'frobnicate'\nTry 'velna-capture --help' for more information.\n"),
    ("velna's refusal of an option", [VELNA, "backup", "T", "--timeout", "soon"], "stderr",
     "velna: オプション '--timeout' には 'soon' ではなく秒数が必要です\n",
     "velna: option '--timeout' needs a number of seconds, not 'soon'\n"),
    ("velna-organizer's refusal", [ORGANIZER, "--mode", "backup"], "stderr",
     "velna-organizer: --mode は --link と共に使います\n", "velna-organizer: --mode goes with --link\n"),
]


def test_sayings(what, env, japanese, encoding="utf-8"):
    for name, command, stream, ja, en in SAYINGS:
        done = run(command, env)
        got = getattr(done, stream)
        expected = (ja if japanese else en).encode(encoding)
        check(got.startswith(expected), f"{what}: {name} in {'Japanese' if japanese else 'English'}",
              got[:160])


def closing_lines(env):
    """velna backup T, then velna restore T, against the software organizer
    (run in the C locale): the two closing lines velna wrote, as bytes."""
    cwd = tempfile.mkdtemp(prefix="velna-messages-")
    lines = []
    try:
        for command in ("backup", "restore"):
            done = run([ORGANIZER, "--speed", "max", "--sessions", "1", "--", VELNA, command, "T"],
                       dict(env), cwd=cwd)
            # The organizer's own summary line comes after velna's.
            lines.append(done.stderr.split(b"\n")[0] + b"\n")
    finally:
        shutil.rmtree(cwd)
    return lines


def test_closing_lines(what, env, japanese, encoding="utf-8"):
    backup, restore = closing_lines(env)
    if japanese:
        check(backup.startswith("velna: 受信完了！！ T.VEL と T.MON を書きました; 18 件、".encode(encoding))
              and backup.endswith("文字を受信しました\n".encode(encoding)),
              f"{what}: the backup's closing line in Japanese", backup)
        check(restore.startswith("velna: リストア完了; T.VEL のリストア: 18 件が受理され、".encode(encoding)),
              f"{what}: the restore's closing line in Japanese", restore)
    else:
        check(backup.startswith("velna: 受信完了！！ T.VEL and T.MON written; 18 items, ".encode(encoding))
              and backup.endswith(b" characters received\n"),
              f"{what}: the backup's closing line in English", backup)
        check(restore.startswith(b"velna: restore complete; restore of T.VEL: 18 items acknowledged, "),
              f"{what}: the restore's closing line in English", restore)


PAGES = ["velna.1", "velna-capture.1", "velna-organizer.1"]
SECTIONS = ["名前", "書式", "説明", "オプション", "終了ステータス", "関連項目"]


def columns(line):
    """The terminal columns of a line: two for a wide character."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def test_man_pages(env):
    for page in PAGES:
        path = os.path.join(SOURCE, "man", "ja", page)
        shown = run(["man", "-l", path], dict(env, MANPAGER="cat", MANWIDTH="80", MANROFFOPT="-ww"))
        text = shown.stdout.decode("utf-8", errors="replace")
        lines = text.split("\n")
        check(shown.returncode == 0 and all(section in lines for section in SECTIONS),
              f"man -l man/ja/{page}: its sections in Japanese", text[:200])
        check(shown.stderr == b"", f"man -l man/ja/{page}: no warning", shown.stderr[:400])
        check(max(map(columns, lines)) <= 80, f"man -l man/ja/{page}: the lines are broken within 80 columns")


def main():
    with tempfile.TemporaryDirectory(prefix="messages-locale-") as work:
        locales = locales_folder(work, LOCALES, checks)
        cases = [
            ("LANG=ja_JP.UTF-8", env_of(locales, LANG="ja_JP.UTF-8"), True, "utf-8"),
            ("LC_ALL=ja_JP.UTF-8 over LANG=C", env_of(locales, LANG="C", LC_ALL="ja_JP.UTF-8"), True, "utf-8"),
            ("LC_MESSAGES=ja_JP.UTF-8", env_of(locales, LANG="ja_JP.UTF-8", LC_MESSAGES="ja_JP.UTF-8"), True,
             "utf-8"),
            ("LANG=ja_JP.EUC-JP", env_of(locales, LANG="ja_JP.EUC-JP"), True, "euc_jp"),
            ("LANGUAGE= with LANG=ja_JP.UTF-8", env_of(locales, LANG="ja_JP.UTF-8", LANGUAGE=""), True, "utf-8"),
            ("LANG=C", env_of(locales, LANG="C"), False, "utf-8"),
            ("LANGUAGE=ja with LC_ALL=C", env_of(locales, LANGUAGE="ja", LC_ALL="C"), False, "utf-8"),
            ("LANGUAGE=en with LANG=ja_JP.UTF-8", env_of(locales, LANG="ja_JP.UTF-8", LANGUAGE="en"), False,
             "utf-8"),
        ]
        for what, env, japanese, encoding in cases:
            test_sayings(what, env, japanese, encoding)
        for what, env, japanese, encoding in (cases[0], cases[3], cases[5]):
            test_closing_lines(what, env, japanese, encoding)
        test_man_pages(cases[0][1])
    checks.finish()


if __name__ == "__main__":
    main()
