#!/usr/bin/env python3
"""A person's first run in a real terminal (tmux): velna-organizer runs velna
in the foreground with the sample, as the README's first command does. The
whole session is typed with send-keys and read with capture-pane: the title
and menu, a backup (item marks, completion, END), a restore of it, choice 3,
the organizer's summary, and the terminal settings as they were before."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from test_organizer_support import (ORGANIZER, VELNA, check, example, finish, read_file,
                                    wait_until)

SOCKET = f"velna-organizer-test-{os.getpid()}"


def tmux(*args):
    return subprocess.run(["tmux", "-u", "-L", SOCKET, *args], capture_output=True, text=True,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                               "TERM": "xterm-256color", "HOME": os.environ.get("HOME", "/")})


def screen():
    return tmux("capture-pane", "-p", "-J", "-t", "first", "-S", "-300").stdout


def wait_screen(text, seconds=60):
    deadline = time.monotonic() + seconds
    while text not in screen():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def keys(*sequence):
    tmux("send-keys", "-t", "first", *sequence)


def main():
    if shutil.which("tmux") is None:
        print("tmux is not installed: skipped")
        sys.exit(0)
    work = tempfile.mkdtemp(prefix="first-run-")
    script = os.path.join(work, "run.sh")
    with open(script, "w") as f:
        f.write(f"""cd {work}
stty -a > before.txt
{ORGANIZER} --log organizer.log -- {VELNA}
echo $? > status.txt
stty -a > after.txt
sleep 600
""")
    tmux("new-session", "-d", "-s", "first", "-x", "100", "-y", "45",
         f"env LC_ALL=C.UTF-8 bash {script}")
    try:
        check(wait_screen("番号==>"), "the title and the menu show", screen())
        text = screen()
        check("***** ＶＥＬＮＡ電子手帳  データ転送  システム ***** 2.12" in text, "the title line")
        check("１．バックアップ（電子手帳－－＞パソコン）" in text and "３．終　了" in text, "the menu")
        keys("1", "Enter")
        check(wait_screen("転送するファイル名を入れてください。"), "the file-name question")
        keys("TEL", "Enter")
        check(wait_screen("もう一度行いますか？  (Y/N)", seconds=120), "the backup completes", screen())
        text = screen()
        check("#############< ｽｹｼﾞｭｰﾙﾓｰﾄﾞ>は２４時間制のこと。" in text, "item marks and the schedule note")
        check("受信完了！！" in text and "ファイル名【 TEL 】にデータを書き込みました。" in text,
              "the completion messages")
        keys("N")
        check(wait_screen("END"), "END after the answer N")
        check(wait_screen("番号==>"), "the menu again")
        check(wait_until(lambda: read_file(os.path.join(work, "TEL.VEL")) == example("sample.VEL")),
              "TEL.VEL is the sample capture")
        keys("2", "Enter")
        check(wait_screen("回復ファイル名を入れてください。"), "the restore's question")
        keys("TEL", "Enter")
        check(wait_screen("##################", seconds=120), "every restored item is answered")
        check(wait_screen("番号==>"), "the menu after the restore")
        keys("3", "Enter")
        deadline = time.monotonic() + 30
        while read_file(os.path.join(work, "status.txt")) is None and time.monotonic() < deadline:
            time.sleep(0.1)
        check(read_file(os.path.join(work, "status.txt")) == b"0\n", "the organizer exits with 0",
              screen())
        check("2 session(s) (backup, restore)" in screen() and "no protocol fault" in screen(),
              "its summary shows after velna ends", screen()[-600:])
        check(read_file(os.path.join(work, "before.txt")) == read_file(os.path.join(work, "after.txt")),
              "the terminal settings are restored")
    finally:
        tmux("kill-server")
    finish()


if __name__ == "__main__":
    main()
