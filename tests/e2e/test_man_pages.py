#!/usr/bin/env python3
"""The manual pages render with groff without a single warning and cover
their sections: options, files, exit status and examples. The entries of
each page's FILES section render as the exact words and fonts meant: a
file name's variable part in italics, its fixed part in bold, the
punctuation between names in roman, nothing of a font change left over."""

import glob
import os
import re
import subprocess

from e2e_support import SOURCE, Checks, environment

PAGES = ["velna.1", "velna-organizer.1", "velna-capture.1"]
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"]

# The tags of each page's FILES entries as rendered: <I>…</I> italics,
# <B>…</B> bold, the rest roman.
FILES_ENTRIES = {
    "velna.1": ["<I>NAME</I><B>.VEL</B>",
                "<I>NAME</I><B>.MON</B>",
                "<I>NAME</I><B>.VEL.part</B>, <I>NAME</I><B>.MON.part</B>"],
    "velna-capture.1": ["<I>NAME</I><B>.VEL</B>",
                        "<I>NAME</I><B>.MON</B>"],
    "velna-organizer.1": ["<I>examples/sample.txt</I>"],
}

checks = Checks(report_passes=True)
check = checks.check


def render(path):
    """The page as groff renders it for a terminal, overstriking for the
    fonts (X backspace X bold, _ backspace X italics), and its warnings."""
    return subprocess.run(["groff", "-man", "-Tutf8", "-P-c", "-ww", path], capture_output=True,
                          env=environment(passthrough=()), timeout=60)


def marked(line):
    """A rendered line with its fonts written out as <I>…</I> and <B>…</B>."""
    text, fonts = [], []
    for match in re.finditer(r"_\x08(.)|(.)\x08\2|(.)", line):
        italic, bold, plain = match.groups()
        text.append(italic or bold or plain)
        fonts.append("I" if italic else "B" if bold else "")
    out, current = [], ""
    for char, font in zip(text, fonts):
        if char == " ":
            font = current if font else ""
        if font != current:
            if current:
                out.append(f"</{current}>")
            if font:
                out.append(f"<{font}>")
            current = font
        out.append(char)
    if current:
        out.append(f"</{current}>")
    return "".join(out)


def files_entries(rendered):
    """The tags of the FILES section's entries: the lines at the section's
    indent whose next line is indented further (their description)."""
    lines = [marked(line) for line in rendered.split("\n")]
    plain = [re.sub(r"</?[IB]>", "", line) for line in lines]
    start = next((i for i, line in enumerate(plain) if line == "FILES"), None)
    if start is None:
        return None
    end = next((i for i in range(start + 1, len(plain)) if plain[i] and not plain[i][0].isspace()),
               len(plain))

    def indent(line):
        return len(line) - len(line.lstrip(" "))

    tags = []
    for i in range(start + 1, end - 1):
        if plain[i].strip() and indent(plain[i]) == 7 and plain[i + 1].strip() \
                and indent(plain[i + 1]) > 7:
            tags.append(lines[i].strip())
    return tags


def main():
    found = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "man", "*.1")))
    check(found == sorted(PAGES), "one page per program", found)
    for page in PAGES:
        path = os.path.join(SOURCE, "man", page)
        if not os.path.exists(path):
            continue
        result = render(path)
        check(result.returncode == 0 and result.stderr == b"", f"{page}: no groff warning",
              result.stderr.decode(errors="replace"))
        entries = files_entries(result.stdout.decode("utf-8", errors="replace"))
        check(entries == FILES_ENTRIES[page], f"{page}: the FILES entries render as meant",
              f"{entries!r}, expected {FILES_ENTRIES[page]!r}")
        with open(path, "rb") as f:
            source = f.read()
        controls = sorted({b for b in source if b < 0x20 and b != 0x0A})
        check(not controls, f"{page}: no control characters in the source",
              repr([hex(b) for b in controls]))
        with open(path, encoding="ascii") as f:
            headings = [line[4:].strip().strip('"') for line in f if line.startswith(".SH ")]
        for section in SECTIONS:
            check(section in headings, f"{page}: section {section}")
    checks.finish()


if __name__ == "__main__":
    main()
