#!/usr/bin/env python3
"""The terminal console of velna.exe under Wine, in a tmux pane (Wine's
console draws on the pane): the title and the menu, a backup whose name is
typed with a correction, the single-key answer N, a restore, and Ctrl+C at
the prompt (*Break*, then the key wait, then status 0)."""

import os
import re
import tempfile
import time

from wine_support import Checks, Organizer, Tmux, WineSession, example, read_file, wait_until, windows_program

checks = Checks()
check = checks.check
tmux = Tmux("velna-wine-menu")


def screen():
    return tmux("capture-pane", "-p", "-J", "-t", "wine").stdout


# Wine's console redraws the pane as a whole, so what scrolled away or was
# cleared is not in the pane's history: everything drawn is read from a log
# of the pane's output instead, its escape sequences taken out.
ESCAPES = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-9A-Za-z]|\x1b[=>78]")


class Drawn:
    def __init__(self, path):
        self.path = path
        self.mark = 0

    def text(self):
        return ESCAPES.sub("", (read_file(self.path) or b"").decode("utf-8", errors="replace"))

    def wait_for(self, text, seconds=60):
        """Waits until `text` is drawn after the mark, and moves the mark past it."""
        deadline = time.monotonic() + seconds
        while True:
            drawn = self.text()
            at = drawn.find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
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
    drawn = Drawn(os.path.join(work, "pane.log"))
    tmux("pipe-pane", "-t", "wine", "-o", f"cat >> {drawn.path}")
    try:
        check(drawn.wait_for("番号==>", seconds=90), "the title and the menu show", screen())
        text = screen()
        check("***** ＶＥＬＮＡ電子手帳  データ転送  システム ***** 2.12" in text, "the title line", text)
        check("１．バックアップ（電子手帳－－＞パソコン）" in text and "３．終　了" in text, "the menu", text)
        keys("1", "Enter")
        check(drawn.wait_for("転送するファイル名を入れてください。"), "the file-name question", screen())
        keys("TEX", "BSpace", "L", "Enter")
        check(drawn.wait_for("もう一度行いますか？  (Y/N)", seconds=120), "the backup completes", screen())
        check("ファイル名【 TEL 】にデータを書き込みました。" in screen(),
              "the corrected name TEL is the one written", screen())
        check(wait_until(lambda: read_file(os.path.join(work, "TEL.VEL")) == example("sample.VEL")
                         and read_file(os.path.join(work, "TEL.MON")) == example("sample.MON")),
              "TEL.VEL and TEL.MON are the sample's")
        keys("N")
        check(drawn.wait_for("END"), "a single key N answers the question, END follows", drawn.text()[-300:])
        check(drawn.wait_for("番号==>"), "the menu again", screen())
        keys("2", "Enter")
        check(drawn.wait_for("回復ファイル名を入れてください。"), "the restore's question", screen())
        keys("TEL", "Enter")
        check(wait_until(lambda: "##################" in screen(), seconds=120),
              "every restored item is answered", screen())
        check(drawn.wait_for("番号==>"), "the menu after the restore", screen())
        keys("C-c")
        check(drawn.wait_for("*Break*"), "Ctrl+C shows *Break*", drawn.text()[-300:])
        check(drawn.wait_for("Hit any key to return to system"), "then the key wait", screen())
        # The key wait drops keys typed before it: a key is typed until one is taken.
        ended = False
        for _ in range(30):
            keys("x")
            if wait_until(lambda: read_file(os.path.join(work, "status.txt")) is not None, seconds=1):
                ended = True
                break
        check(ended, "velna ends after a key", screen())
        check(read_file(os.path.join(work, "status.txt")) == b"0\n", "with status 0",
              repr(read_file(os.path.join(work, "status.txt"))))
    finally:
        tmux.kill()
        status, summary = organizer.stop()
        wine.close()
    check(status == 0, "the organizer saw no protocol fault", summary)
    checks.finish()


if __name__ == "__main__":
    main()
