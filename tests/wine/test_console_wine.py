#!/usr/bin/env python3
"""The Windows terminal console under Wine in a real terminal (a tmux pane):
console_dialogue.exe shows a Japanese title, reads a typed name with the
program's own line editor and takes a single-key answer. Keys are typed with
send-keys one group at a time, each once the screen shows the one before
(Wine's console drops keys that come in one burst with escape sequences);
the screen is read with capture-pane; the program reports the console's
modes, the bytes it was given and its exit status in a file."""

import os
import shutil
import sys
import tempfile
import time

from wine_support import Checks, Tmux

BIN = os.environ.get("VELNA_BIN", "build-windows/bin")
DIALOGUE = os.path.join(BIN, "console_dialogue.exe")
WIDTH = 40

TITLE = "コンソールの試験"
PROMPT = "名前? "
QUESTION = "よろしいですか (Y/N) "

# The console's mode bits (SetConsoleMode).
PROCESSED_INPUT, LINE_INPUT, ECHO_INPUT = 0x1, 0x2, 0x4
VIRTUAL_TERMINAL_PROCESSING = 0x4

checks = Checks()
check = checks.check
tmux = Tmux("velna-wine-console")


class Pane:
    """console_dialogue.exe under Wine in a tmux pane of WIDTH columns."""

    def __init__(self, name):
        self.name = name
        self.work = tempfile.mkdtemp(prefix="velna-wine-console-")
        self.report_path = os.path.join(self.work, "report.txt")
        command = (f"env WINEPREFIX={os.environ['WINEPREFIX']} WINEDEBUG=-all LANG=C.UTF-8 "
                   f"wine {DIALOGUE} 'Z:{self.report_path}'")
        tmux("new-session", "-d", "-s", name, "-x", str(WIDTH), "-y", "24", command)
        tmux("set-option", "-t", name, "remain-on-exit", "on")

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.name).stdout

    def lines(self):
        return [line.rstrip() for line in self.screen().split("\n")]

    def wait(self, condition, seconds=60):
        """Reads the screen until condition(screen) holds (the limit is only
        a guard against a hang)."""
        deadline = time.monotonic() + seconds
        while not condition(self.screen()):
            if time.monotonic() > deadline:
                return False
            time.sleep(0.1)
        return True

    def wait_for(self, text):
        """Waits for `text`; the screen is read without the blanks that end
        its lines."""
        text = text.rstrip(" ")
        return self.wait(lambda screen: text in screen)

    def type(self, text, then_shown):
        """Types `text` literally and waits until `then_shown` is on the screen."""
        tmux("send-keys", "-t", self.name, "-l", text)
        return self.wait_for(then_shown)

    def press(self, key, until):
        """Presses a named key (BSpace, Enter, C-c) and waits until
        until(screen) holds."""
        tmux("send-keys", "-t", self.name, key)
        return self.wait(until)

    def ended(self):
        return tmux("display-message", "-p", "-t", self.name, "#{pane_dead}").stdout.strip() == "1"

    def report(self, keep_typing=None):
        """The program's report once it has ended: its lines by their first
        words. `keep_typing` is typed now and then until the end (a key wait
        drops the keys that came before it)."""
        def ended(_):
            if keep_typing and not self.ended():
                tmux("send-keys", "-t", self.name, "-l", keep_typing)
            return self.ended()
        if not self.wait(ended):
            return {}
        with open(self.report_path, encoding="ascii") as f:
            entries = {}
            for line in f:
                words = line.split()
                if len(words) >= 2 and words[0] == "modes":
                    entries["modes " + words[1]] = words[2:]
                elif words:
                    entries[words[0]] = words[1:]
            return entries

    def close(self):
        tmux("kill-session", "-t", self.name)
        shutil.rmtree(self.work, ignore_errors=True)


def line_with(pane, text):
    return next((line for line in pane.lines() if text in line), None)


def check_modes(report):
    before, during, after = (report.get(f"modes {when}") for when in ("before", "during", "after"))
    check(before is not None and before[0] != "-", "the program starts on a console", report)
    if before is None or during is None or after is None or "-" in before + during + after:
        check(False, "the console's modes are known before, during and after", report)
        return
    typed, shown = int(during[0]), int(during[1])
    check(typed & (LINE_INPUT | ECHO_INPUT) == 0, "while it runs, no line input and no echo", during)
    check(typed & PROCESSED_INPUT != 0, "while it runs, the break keys stay the system's", during)
    check(shown & VIRTUAL_TERMINAL_PROCESSING != 0, "while it runs, the output is in the virtual-terminal mode",
          during)
    check(after == before, "the console's modes are put back at the end", f"{before} -> {after}")


def test_a_typed_name_with_a_correction_and_a_single_key_answer():
    pane = Pane("dialogue")
    try:
        check(pane.wait_for(PROMPT), "the title and the prompt show", pane.screen())
        check(pane.lines()[0] == TITLE, "the Japanese title shows on the first line", pane.lines()[:2])
        check(pane.type("TEX", PROMPT + "TEX"), "typed characters are echoed", pane.screen())
        check(pane.press("BSpace", lambda screen: PROMPT + "TE\n" in screen),
              "Backspace takes the last character back", pane.screen())
        check(pane.type("L", PROMPT + "TEL"), "the line goes on after the correction", pane.screen())
        check(pane.type("あ", PROMPT + "TELあ"), "a Japanese character is typed and echoed",
              pane.screen())
        check(pane.press("Enter", lambda screen: QUESTION.strip() in screen), "Enter ends the line",
              pane.screen())
        # The answer needs no Enter: the key alone ends the program.
        tmux("send-keys", "-t", pane.name, "-l", "y")
        report = pane.report()
        check(report.get("name") == ["54454C82A0"], "the program got TEL and あ in Shift-JIS", report)
        check(report.get("key") == ["79"], "the single key y is the answer", report)
        check(line_with(pane, QUESTION.strip()) == QUESTION + "y", "the answer shows after the question",
              pane.lines())
        check(report.get("status") == ["0"], "the program ends with status 0", report)
        check_modes(report)
    finally:
        pane.close()


def test_a_line_that_wraps_and_a_backspace_back_over_the_edge():
    pane = Pane("wrap")
    try:
        check(pane.wait_for(PROMPT), "the prompt shows", pane.screen())
        # The prompt takes 6 columns; 34 characters fill the line to its edge.
        full = "0123456789" * 3 + "abcd"
        check(pane.type(full, PROMPT + full), "the line fills to the right edge", pane.screen())
        check(pane.type("Z", "Z"), "the next character starts the next line", pane.screen())
        below = pane.lines().index(PROMPT + full) + 1
        check(pane.lines()[below] == "Z", "the next line holds only it", pane.lines())
        check(pane.press("BSpace", lambda screen: "Z" not in screen),
              "Backspace takes it back", pane.screen())
        check(pane.type("W", "W"), "typing goes on", pane.screen())
        lines = pane.lines()
        check(lines[below - 1] == PROMPT + full and lines[below] == "W",
              "from the edge, the character goes to the next line again", lines)
        check(pane.press("Enter", lambda screen: QUESTION.strip() in screen), "Enter ends the line",
              pane.screen())
        tmux("send-keys", "-t", pane.name, "-l", "n")
        report = pane.report()
        check(report.get("name") == [(full + "W").encode().hex().upper()],
              "the program got the whole line without Z", report)
        check(report.get("status") == ["0"], "the program ends with status 0", report)
    finally:
        pane.close()


def test_the_break_key_at_the_prompt():
    pane = Pane("break")
    try:
        check(pane.wait_for(PROMPT), "the prompt shows", pane.screen())
        check(pane.type("A", PROMPT + "A"), "a typed character is echoed", pane.screen())
        check(pane.press("C-c", lambda screen: "Hit any key to return to system" in screen),
              "Ctrl+C gives the key wait", pane.screen())
        check(line_with(pane, "*Break*") == PROMPT + "A*Break*",
              "*Break* shows right after what was typed", pane.lines())
        report = pane.report(keep_typing="x")
        check(report != {}, "a key after the break ends the program", pane.screen())
        check("name" not in report, "the line was never given to the program", report)
        check(report.get("status") == ["0"], "the program ends with status 0", report)
        check_modes(report)
    finally:
        pane.close()


def main():
    if "WINEPREFIX" not in os.environ:
        sys.exit("WINEPREFIX is not set (the Windows build's ctest sets it)")
    try:
        test_a_typed_name_with_a_correction_and_a_single_key_answer()
        test_a_line_that_wraps_and_a_backspace_back_over_the_edge()
        test_the_break_key_at_the_prompt()
    finally:
        tmux.kill()
    checks.finish()


if __name__ == "__main__":
    main()
