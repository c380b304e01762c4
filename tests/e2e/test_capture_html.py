#!/usr/bin/env python3
"""velna-capture export --format html judged by programs this project does
not write, both Debian packages: HTML Tidy (tidy) finds no fault in the
page of the sample capture, and headless Chromium (chromium) renders it:
the DOM it builds holds every item's text, the schedule by date, each
user-defined character as an
SVG whose dots are the bits of its pattern in the capture's JSON export, no
element the page does not write, and it writes a screenshot and an A4 PDF.
A capture built from text full of markup (<script>, &, quotes) comes out as
that text. The page needs nothing from outside: no script, no link, no
source. A missing program skips its checks, naming its package (scripts/setup
--tests installs them)."""

import html.parser
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile

from e2e_support import (SAMPLE_TXT, SAMPLE_VEL, Checks, build_checked, environment, export_checked,
                         run_capture, text_format_items)

ENV = environment()

checks = Checks(report_passes=True)
check = checks.check

# Text that a browser would take for markup if the page did not escape it,
# in every kind of field the text format writes, and in every block.
HOSTILE_FIELDS = [
    ("kanji", "<script>alert(\"x\")</script>"),
    ("reading", "ｱ&amp;ｲ<b>"),
    ("single", "<img src=x onerror='alert(1)'> & \"q\""),
]
HOSTILE_BLOCKS = ["telephone", "memo", "dictionary", "schedule", "cards"]

# The elements the page may hold; anything else came from the capture.
PAGE_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "section",
                 "table", "thead", "tbody", "tr", "th", "td", "div", "span", "p", "article",
                 "figure", "figcaption", "svg", "rect", "pre", "time"}

# A4 in PostScript points, as a PDF's MediaBox gives it.
A4_POINTS = (595.3, 841.9)


class Page(html.parser.HTMLParser):
    """An HTML document's elements, text nodes, <time> datetimes and drawn
    characters: for each <svg class="character">, its label and its dots
    (x, y)."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.elements, self.texts, self.characters, self.times = [], [], [], []
        self.attributes = []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.append(tag)
        self.attributes.extend(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "time":
            self.times.append(attrs.get("datetime"))
        if tag == "svg" and "character" in classes:
            self.characters.append((attrs.get("aria-label"), set()))
        elif tag == "rect" and "dot" in classes and self.characters:
            self.characters[-1][1].add((int(attrs["x"]), int(attrs["y"])))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_data(self, data):
        if data.strip():
            self.texts.append(data.strip())


def run(*args, **kwargs):
    return run_capture(*args, env=ENV, **kwargs)


def exported(capture, work, name):
    return export_checked(check, capture, "html", os.path.join(work, name), ENV)


def chromium(work, *args):
    """Headless Chromium with a profile of its own, in a process group of
    its own that is ended whole should it hang (a page whose script waits
    for an answer); its result, status None when it was ended."""
    profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
    with subprocess.Popen(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                           f"--user-data-dir={profile}", *args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env={**ENV, "HOME": profile}, start_new_session=True) as proc:
        try:
            stdout, stderr = proc.communicate(timeout=120)
            return subprocess.CompletedProcess(proc.args, proc.returncode, stdout, stderr)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            stdout, stderr = proc.communicate()
            return subprocess.CompletedProcess(proc.args, None, stdout,
                                               stderr + b"\nended after 120 s")


def sample_patterns():
    """The user-defined characters of the sample's JSON export: code and
    dots (x, y) of the pattern's bits, a row's first byte its left half."""
    result = run("export", SAMPLE_VEL, "--format", "json")
    check(result.returncode == 0, "the sample's JSON export", result.stderr)
    characters = []
    for block in json.loads(result.stdout)["blocks"]:
        if block["kind"] != "usercharacters":
            continue
        for item in block["items"]:
            code, pattern = (field["text"] for field in item["fields"])
            rows = [int(pattern[i:i + 4], 16) for i in range(0, 64, 4)]
            dots = {(x, y) for y, row in enumerate(rows) for x in range(16)
                    if row >> (15 - x) & 1}
            characters.append(("外字 " + code, dots))
    return characters


def check_self_contained(what, text):
    check(text.startswith("<!DOCTYPE html>\n<html lang=\"ja\">"), f"{what}: HTML5, lang ja")
    check('<meta charset="utf-8">' in text, f"{what}: its encoding in a meta charset")
    page = Page(text)
    check(not {"script", "link", "img", "iframe", "object"} & set(page.elements),
          f"{what}: no script, link or embedded document", sorted(set(page.elements)))
    check(not {"src", "href"} & set(page.attributes) and "url(" not in text,
          f"{what}: no resource from outside")
    check("@page { size: A4;" in text and "break-inside: avoid" in text,
          f"{what}: a print style for A4 that keeps an item on one page")


def check_tidy(what, path):
    if shutil.which("tidy") is None:
        print(f"skipped: {what} under tidy (tidy is not installed)")
        return
    result = subprocess.run(["tidy", "-q", "-e", path], capture_output=True, env=ENV, timeout=60)
    check(result.returncode == 0 and result.stderr == b"", f"{what}: tidy finds nothing",
          f"status {result.returncode}: {result.stderr.decode(errors='replace')}")


def rendered(what, path, work):
    """The DOM Chromium builds of the page; None when it cannot."""
    result = chromium(work, "--dump-dom", "file://" + path)
    if not check(result.returncode == 0 and result.stdout.strip().endswith(b"</html>"),
                 f"{what}: Chromium renders it", result.stderr.decode(errors="replace")[-2000:]):
        return None
    return Page(result.stdout.decode("utf-8"))


def check_sample_dom(page):
    texts = set(page.texts)
    missing = []
    for block, _, fields in text_format_items(SAMPLE_TXT):
        # A user-defined character's pattern is drawn, not written.
        shown = fields[:1] if block == "usercharacters" else fields
        missing += [value for _, value in shown if value not in texts]
    check(not missing, "sample: the DOM holds every item's text", missing)
    marked = sum(1 for _, is_marked, _ in text_format_items(SAMPLE_TXT) if is_marked)
    check(page.texts.count("★") == marked, f"sample: the {marked} marked items marked",
          page.texts.count("★"))
    written = sorted(re.sub(r"(\d{4})年(\d\d)月(\d\d)日 (\d\d:\d\d)", r"\1-\2-\3T\4", fields[0][1])
                     for block, _, fields in text_format_items(SAMPLE_TXT) if block == "schedule")
    check(page.times == written and len(written) == 3,
          "sample: the schedule by date, each as its ISO 8601 date and time", page.times)
    expected = sample_patterns()
    check(len(expected) == 2, "sample: two user-defined characters in its JSON", expected)
    check(page.characters == expected, "sample: the SVG dots are the patterns' bits",
          [(label, sorted(dots)) for label, dots in page.characters])


def read_head(path, size):
    """The first `size` bytes of a file (all of them for -1); none if it is missing."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return f.read(size)


def check_pictures(path, work):
    screenshot = os.path.join(work, "sample.png")
    result = chromium(work, "--window-size=800,1400", f"--screenshot={screenshot}",
                      "file://" + path)
    check(result.returncode == 0 and read_head(screenshot, 8) == b"\x89PNG\r\n\x1a\n",
          "sample: a PNG screenshot",
          result.stderr.decode(errors="replace")[-2000:])

    pdf = os.path.join(work, "sample.pdf")
    result = chromium(work, "--no-pdf-header-footer", f"--print-to-pdf={pdf}", "file://" + path)
    data = read_head(pdf, -1)
    boxes = {tuple(float(n) for n in box.split()[2:])
             for box in re.findall(rb"/MediaBox\s*\[([^\]]*)\]", data)}
    check(result.returncode == 0 and data.startswith(b"%PDF-"), "sample: a PDF printed",
          result.stderr.decode(errors="replace")[-2000:])
    check(boxes and all(abs(w - A4_POINTS[0]) < 2 and abs(h - A4_POINTS[1]) < 2
                        for w, h in boxes), "sample: its pages are A4", boxes)


def hostile_capture(work):
    text = ""
    for block in HOSTILE_BLOCKS:
        text += f"[{block}]\n" + "".join(f"{kind}: {value}\n" for kind, value in HOSTILE_FIELDS)
        text += "end marked\n"
    text += "finish\n"
    return build_checked(check, "hostile", text, work, ENV)


def check_hostile_dom(page):
    check(set(page.elements) <= PAGE_ELEMENTS, "hostile: no element of the capture's text",
          sorted(set(page.elements) - PAGE_ELEMENTS))
    for _, value in HOSTILE_FIELDS:
        count = page.texts.count(value)
        check(count == len(HOSTILE_BLOCKS), f"hostile: {value} shown as text in every block",
              count)


def check_page(what, path, work, check_dom, have_chromium):
    """The page at `path` self-contained and clean for tidy; with Chromium,
    its rendered DOM as `check_dom` wants it."""
    with open(path, encoding="utf-8") as f:
        check_self_contained(what, f.read())
    check_tidy(what, path)
    if have_chromium:
        page = rendered(what, path, work)
        if page:
            check_dom(page)


def main():
    have_chromium = shutil.which("chromium") is not None
    if not have_chromium:
        print("skipped: rendering in Chromium (chromium is not installed)")
    with tempfile.TemporaryDirectory(prefix="html-") as work:
        sample = exported(SAMPLE_VEL, work, "sample.html")
        check_page("sample", sample, work, check_sample_dom, have_chromium)
        if have_chromium:
            check_pictures(sample, work)

        hostile = exported(hostile_capture(work), work, "hostile.html")
        check_page("hostile", hostile, work, check_hostile_dom, have_chromium)
    checks.finish()


if __name__ == "__main__":
    main()
