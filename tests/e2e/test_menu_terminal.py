#!/usr/bin/env python3
"""velna in a real terminal (a pseudo-terminal it has as its controlling
terminal): the title appears, typing 3 ends it, Ctrl+C at the prompt gives
*Break* and the key wait, and every way out leaves the terminal's settings
as they were."""

import fcntl
import os
import select
import struct
import subprocess
import sys
import termios
import time

from e2e_support import Checks, environment, missing_program, program

BIN = program("velna")
ARGS = [BIN, "--device", "/nonexistent/velna-e2e"]
ENV = environment("C.UTF-8", TERM="xterm")

TITLE = "***** ＶＥＬＮＡ電子手帳  データ転送  システム ***** 2.12".encode()
MENU_LINE_3 = "    ３．終\u3000了".encode()
PROMPT = "番号==> ".encode()

checks = Checks()
check = checks.check


class Terminal:
    """A pseudo-terminal with velna running on its slave side."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.settings_before = self.stty()
        self.process = subprocess.Popen(
            ARGS, stdin=self.slave, stdout=self.slave, stderr=self.slave, env=ENV,
            start_new_session=True, preexec_fn=self._take_terminal)
        self.shown = b""

    @staticmethod
    def _take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    def stty(self):
        return subprocess.run(["stty", "-g"], stdin=self.slave, capture_output=True,
                              check=True).stdout.strip()

    def read_some(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.shown += os.read(self.master, 4096)
            except OSError:
                pass

    def wait_for(self, text, seconds=60):
        """Reads what velna shows until `text` is among it."""
        deadline = time.monotonic() + seconds
        while text not in self.shown and time.monotonic() < deadline:
            self.read_some(deadline - time.monotonic())
        return text in self.shown

    def type(self, keys):
        os.write(self.master, keys)

    def wait_exit(self, seconds=60, keep_typing=None):
        """Waits for velna to end, typing `keep_typing` now and then (a key
        wait drops keys that came before it)."""
        deadline = time.monotonic() + seconds
        while self.process.poll() is None and time.monotonic() < deadline:
            if keep_typing:
                self.type(keep_typing)
            self.read_some(0.2)
        self.read_some(0)
        if self.process.poll() is None:
            self.process.kill()
        return self.process.wait()

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def test_choice_three():
    terminal = Terminal()
    check(terminal.wait_for(TITLE), "the title appears on the terminal", repr(terminal.shown[-200:]))
    check(terminal.wait_for(PROMPT), "the prompt appears", repr(terminal.shown[-200:]))
    check(terminal.shown.find(TITLE) < terminal.shown.find(MENU_LINE_3) < terminal.shown.find(PROMPT),
          "title, menu and prompt in this order", repr(terminal.shown[-200:]))
    check(terminal.stty() != terminal.settings_before, "the program sets its own terminal mode")
    terminal.type(b"3\r")
    status = terminal.wait_exit()
    check(status == 0, "typing 3 ends with status 0", f"status {status}")
    check(PROMPT + b"3" in terminal.shown, "the answer is echoed after the prompt",
          repr(terminal.shown[-100:]))
    check(terminal.stty() == terminal.settings_before, "the terminal settings are restored after 3")
    terminal.close()


def test_break_at_the_prompt():
    terminal = Terminal()
    check(terminal.wait_for(PROMPT), "the prompt appears", repr(terminal.shown[-200:]))
    terminal.type(b"\x03")
    check(terminal.wait_for(PROMPT + b"*Break*"), "Ctrl+C shows *Break* right after the prompt",
          repr(terminal.shown[-200:]))
    check(terminal.wait_for(b"Hit any key to return to system"), "then the key wait",
          repr(terminal.shown[-200:]))
    status = terminal.wait_exit(keep_typing=b"x")
    check(status == 0, "a key after the break ends with status 0", f"status {status}")
    # The line end after the message comes only once a key has been taken.
    after = terminal.shown.split(b"Hit any key to return to system")[-1]
    check(after.replace(b"\r", b"").startswith(b"\n"), "the key wait took a key and ended its line",
          repr(after))
    check(terminal.stty() == terminal.settings_before,
          "the terminal settings are restored after the break")
    terminal.close()


def main():
    if missing_program(BIN):
        return 1
    test_choice_three()
    test_break_at_the_prompt()
    return checks.summary("menu on a terminal: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
