#!/usr/bin/env python3
"""The terminal console of velna.exe under Wine, in a tmux pane (Wine's
console draws on the pane): the title and the menu, a backup whose name is
typed with a correction, the single-key answer N, a restore, and Ctrl+C at
the prompt (*Break*, then the key wait, then status 0)."""

import os
import subprocess
import tempfile
import time

from wine_support import Checks, Organizer, WineSession, example, read_file, wait_until, windows_program

checks = Checks()
check = checks.check
SOCKET = f"velna-wine-console-{os.getpid()}"


def tmux(*args):
    return subprocess.run(["tmux", "-u", "-L", SOCKET, *args], capture_output=True, text=True,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                               "TERM": "xterm-256color", "HOME": os.environ.get("HOME", "/")})


def screen():
    return tmux("capture-pane", "-p", "-J", "-t", "wine", "-S", "-300").stdout


def wait_screen(text, seconds=60, after=""):
    deadline = time.monotonic() + seconds
    while True:
        shown = screen()
        if text in shown[shown.rfind(after) if after else 0:]:
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)


def keys(*sequence):
    tmux("send-keys", "-t", "wine", *sequence)


def main():
    wine = WineSession()
    work = tempfile.mkdtemp(prefix="velna-wine-console-")
    organizer = Organizer(workdir=work)
    wine.follow(organizer.device)
    script = os.path.join(work, "run.sh")
    environment = " ".join(f"{name}={wine.env[name]}"
                           for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"))
    with open(script, "w") as f:
        f.write(f"""cd {work}
env {environment} wine {windows_program("velna")} 2>wine-stderr.txt
echo $? > status.txt
sleep 600
""")
    tmux("new-session", "-d", "-s", "wine", "-x", "100", "-y", "45", f"env LC_ALL=C.UTF-8 bash {script}")
    try:
        check(wait_screen("番号==>", seconds=90), "the title and the menu show", screen())
        text = screen()
        check("***** ＶＥＬＮＡ電子手帳  データ転送  システム ***** 2.12" in text, "the title line", text)
        check("１．バックアップ（電子手帳－－＞パソコン）" in text and "３．終　了" in text, "the menu", text)
        keys("1", "Enter")
        check(wait_screen("転送するファイル名を入れてください。"), "the file-name question", screen())
        keys("TEX", "BSpace", "L", "Enter")
        check(wait_screen("もう一度行いますか？  (Y/N)", seconds=120), "the backup completes", screen())
        check("ファイル名【 TEL 】にデータを書き込みました。" in screen(),
              "the corrected name TEL is the one written", screen())
        check(wait_until(lambda: read_file(os.path.join(work, "TEL.VEL")) == example("sample.VEL")
                         and read_file(os.path.join(work, "TEL.MON")) == example("sample.MON")),
              "TEL.VEL and TEL.MON are the sample's")
        keys("N")
        check(wait_screen("END"), "a single key N answers the question, END follows", screen())
        check(wait_screen("番号==>", after="END"), "the menu again", screen())
        keys("2", "Enter")
        check(wait_screen("回復ファイル名を入れてください。"), "the restore's question", screen())
        keys("TEL", "Enter")
        check(wait_screen("##################", seconds=120), "every restored item is answered",
              screen())
        check(wait_screen("番号==>", after="##################"), "the menu after the restore",
              screen())
        keys("C-c")
        check(wait_screen("*Break*", after="##################"), "Ctrl+C shows *Break*", screen())
        check(wait_screen("Hit any key to return to system"), "then the key wait", screen())
        keys("x")
        check(wait_until(lambda: read_file(os.path.join(work, "status.txt")) is not None, seconds=30),
              "velna ends after a key", screen())
        check(read_file(os.path.join(work, "status.txt")) == b"0\n", "with status 0",
              repr(read_file(os.path.join(work, "status.txt"))))
    finally:
        tmux("kill-server")
        status, summary = organizer.stop()
        wine.close()
    check(status == 0, "the organizer saw no protocol fault", summary)
    checks.finish()


if __name__ == "__main__":
    main()
