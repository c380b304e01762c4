#!/usr/bin/env python3
"""velna-capture export --format ics judged by two readers this project does
not write, both Debian packages: Python's icalendar (python3-icalendar) and
calcurse's importer (calcurse). For the sample capture and for a schedule of
the forms people write dates in, icalendar must read every item's start
(and end), summary and mark, and calcurse, importing the calendar into a
scratch folder, must list every item at its day; an item whose date cannot
be read becomes a to-do, named on standard error. A missing reader fails the
test, naming its package (scripts/setup --tests installs them)."""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import (SAMPLE_TXT, SAMPLE_VEL, Checks, build_checked, environment, export_checked,
                         read_file, run_capture, text_format_items)

STAMP_SECONDS = 860461800  # 1997-04-08 01:10:00 UTC
ENV = environment(SOURCE_DATE_EPOCH=str(STAMP_SECONDS), TZ="UTC")

checks = Checks(report_passes=True)
check = checks.check

D, T = datetime.date, datetime.datetime

# The date forms: the field that holds the date (its keyword and text), and
# the start and end the calendar must give. Each item's second field is its
# summary, 予定 and its row's number; the odd rows are marked. A date
# without a year takes the year of the item before it.
DATE_FORMS = [
    ("single", "1997年04月08日 10:00", T(1997, 4, 8, 10, 0), None),
    ("single", "1997/4/9 10:00", T(1997, 4, 9, 10, 0), None),
    ("single", "97-04-10", D(1997, 4, 10), None),
    ("kanji", "４月１１日", D(1997, 4, 11), None),
    ("kanji", "４／１２　９時", T(1997, 4, 12, 9, 0), None),
    ("kanji", "平成９年４月１３日", D(1997, 4, 13), None),
    ("single", "H9.4.14", D(1997, 4, 14), None),
    ("kanji", "１９９７／４／１５　１０時３０分", T(1997, 4, 15, 10, 30), None),
    ("single", "1997/4/16 10:00-12:00", T(1997, 4, 16, 10, 0), T(1997, 4, 16, 12, 0)),
    ("single", "1997/4/17 22:00~1:00", T(1997, 4, 17, 22, 0), T(1997, 4, 18, 1, 0)),
    ("kanji", "１９９７年４月１９日（土）　１８：３０～２０：００", T(1997, 4, 19, 18, 30),
     T(1997, 4, 19, 20, 0)),
    ("kanji", "昭和６４年１月７日", D(1989, 1, 7), None),
    ("kanji", "平成元年１月８日　８：０５", T(1989, 1, 8, 8, 5), None),
    ("kanji", "令和元年５月１日　１０：００〜１１：００", T(2019, 5, 1, 10, 0), T(2019, 5, 1, 11, 0)),
]
# Items whose date cannot be read: their fields, and the text that must be
# their to-do's summary.
UNREAD = [
    ([("kanji", "いつか旅行")], "いつか旅行"),
    ([("single", "1997/2/30"), ("kanji", "誤った日付")], "1997/2/30 誤った日付"),
]
# The rows whose year is the item's before.
CONTEXT_ROWS = {4, 5}


def ordinal(n):
    """The number in full-width digits, as a double-byte field holds it."""
    return "".join(chr(0xFF10 + int(d)) for d in str(n))


def forms_text():
    lines = ["[schedule]"]
    for row, (keyword, text, _, _) in enumerate(DATE_FORMS, 1):
        lines += [f"{keyword}: {text}", f"kanji: 予定{ordinal(row)}",
                  "end marked" if row % 2 else "end", ""]
    for fields, _ in UNREAD:
        lines += [f"{keyword}: {text}" for keyword, text in fields] + ["end", ""]
    return "\n".join(lines + ["finish", ""])


def sample_schedule():
    """The schedule items of the sample text as events (start, end, summary,
    marked), without an end:
    their first field "YYYY年MM月DD日 HH:MM", their second the summary."""
    items = []
    for block, marked, fields in text_format_items(SAMPLE_TXT):
        if block != "schedule":
            continue
        when = T.strptime(fields[0][1], "%Y年%m月%d日 %H:%M")
        items.append((when, None, fields[1][1], marked))
    return items


def run(*args):
    return run_capture(*args, env=ENV)


def load_icalendar():
    try:
        import icalendar
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import icalendar
        except ImportError:
            return None
    return icalendar


def read_icalendar(path):
    """The events as (start, end, summary, marked) and the to-dos' summaries,
    or None and why."""
    icalendar = load_icalendar()
    if icalendar is None:
        return None, None, "python3-icalendar is not installed"
    with open(path, "rb") as f:
        calendar = icalendar.Calendar.from_ical(f.read())
    events, todos = [], []
    for component in calendar.walk():
        categories = component.get("CATEGORIES")
        marked = categories is not None and [str(c) for c in categories.cats] == ["マーク付"]
        if component.name == "VEVENT":
            end = component.get("DTEND")
            events.append((component["DTSTART"].dt, end.dt if end else None,
                           str(component["SUMMARY"]), marked))
        elif component.name == "VTODO":
            check("DTSTART" not in component and "DUE" not in component,
                  f"to-do {component['SUMMARY']}: without a date")
            todos.append(str(component["SUMMARY"]))
    return events, todos, ""


def calcurse(folder, *args):
    return subprocess.run(["calcurse", "-D", folder, *args], capture_output=True,
                          env={**ENV, "HOME": folder}, timeout=120)


def read_calcurse(path, work, first, last):
    """What calcurse lists after importing the calendar into a new folder:
    {day: [text of each item]}, an appointment as "HH:MM-HH:MM summary"
    (its start and end on that day), a day's event as its summary; and the
    to-dos' summaries. None and why when it cannot."""
    if shutil.which("calcurse") is None:
        return None, None, "calcurse is not installed"
    folder = tempfile.mkdtemp(prefix="calcurse-", dir=work)
    imported = calcurse(folder, "-i", path)
    report = imported.stdout.decode("utf-8", "replace")
    if imported.returncode != 0 or " 0 skipped" not in report:
        return None, None, f"calcurse -i: status {imported.returncode}: {report}" + \
            imported.stderr.decode("utf-8", "replace")
    listed = calcurse(folder, "--input-datefmt", "4", "--output-datefmt", "%Y-%m-%d",
                      "--filter-type", "cal", "-Q", "--from", first.isoformat(),
                      "--to", last.isoformat(), "--format-apt", "%(start:%H:%M)-%(end:%H:%M) %m\n",
                      "--format-event", "%m\n")
    days, day = {}, None
    for line in listed.stdout.decode("utf-8").splitlines():
        if re.fullmatch(r"\d{4}-\d\d-\d\d:", line):
            day = D.fromisoformat(line[:-1])
            days[day] = []
        elif line.strip() and day is not None:
            days[day].append(line.strip())
    todo = calcurse(folder, "-t")
    todos = [re.sub(r"^\d+\. ", "", line.strip()) for line in
             todo.stdout.decode("utf-8").splitlines()[1:] if line.strip()]
    return days, todos, ""


def calcurse_expected(events):
    """The days calcurse must list for the events: a day's event on its day,
    an appointment on each day it covers, with its start and end."""
    days = {}
    for start, end, summary, _ in events:
        if not isinstance(start, T):
            days.setdefault(start, []).append(summary)
            continue
        end = end or start
        day = start.date()
        while day <= end.date():
            days.setdefault(day, []).append(f"{start:%H:%M}-{end:%H:%M} {summary}")
            day += datetime.timedelta(days=1)
    return days


def judge(what, path, expected, todos, work):
    events, got_todos, missing = read_icalendar(path)
    if events is None:
        check(False, f"{what}, icalendar: reads the export", missing)
    else:
        check(len(events) == len(expected), f"{what}, icalendar: every event kept",
              f"{len(events)} of {len(expected)}")
        for want, got in zip(expected, events):
            check(got == want, f"{what}, icalendar: {want[2]} starts, ends, reads and is marked",
                  f"got {got}")
        check(got_todos == todos, f"{what}, icalendar: the to-dos", got_todos)
        print(f"{what}, icalendar: {len(events)} events, {len(got_todos)} to-dos")

    starts = [start if not isinstance(start, T) else start.date() for start, _, _, _ in expected]
    ends = [end.date() for _, end, _, _ in expected if end]
    days, got_todos, missing = read_calcurse(path, work, min(starts), max(starts + ends))
    if days is None:
        check(False, f"{what}, calcurse: imports the export", missing)
        return
    want = calcurse_expected(expected)
    for day in sorted(want):
        check(sorted(days.get(day, [])) == sorted(want[day]), f"{what}, calcurse: {day} lists its items",
              f"{days.get(day)} for {want[day]}")
    check(set(days) == set(want), f"{what}, calcurse: no other day", sorted(set(days) - set(want)))
    check(sorted(got_todos) == sorted(todos), f"{what}, calcurse: the to-dos", got_todos)
    print(f"{what}, calcurse: {sum(len(v) for v in days.values())} items on {len(days)} days")


def main():
    with tempfile.TemporaryDirectory(prefix="ics-") as work:
        sample = export_checked(check, SAMPLE_VEL, "ics", os.path.join(work, "sample.ics"), ENV)
        data = read_file(sample) or b""
        check(data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b""),
              "sample: every line ends in CR LF")
        check(b"DTSTAMP:19970408T011000Z\r\n" in data, "sample: DTSTAMP from SOURCE_DATE_EPOCH")
        again = run("export", SAMPLE_VEL, "--format", "ics")
        check(data and again.stdout == data, "sample: the same capture gives the same calendar")
        expected = sample_schedule()
        check(len(expected) == 3, "the sample text: three schedule items", expected)
        if data:
            judge("sample", sample, expected, [], work)

        capture = build_checked(check, "forms", forms_text(), work, ENV)
        forms = os.path.join(work, "forms.ics")
        result = run("export", capture, "--format", "ics", "-o", forms)
        check(result.returncode == 0, "forms: exported", result.stderr)
        notes = result.stderr.decode("utf-8").splitlines()
        wanted = [f"velna-capture: schedule item {row} ({DATE_FORMS[row - 1][1]} "
                  f"予定{ordinal(row)}): the year of " for row in sorted(CONTEXT_ROWS)]
        wanted += [f"velna-capture: schedule item {len(DATE_FORMS) + i} ({summary}): no date read; "
                   "written as a to-do without a date" for i, (_, summary) in enumerate(UNREAD, 1)]
        check(len(notes) == len(wanted) and all(n.startswith(w) for n, w in zip(notes, wanted)),
              "forms: standard error names the year taken and every item without a date", notes)
        expected = [(start, end, f"予定{ordinal(row)}", row % 2 == 1)
                    for row, (_, _, start, end) in enumerate(DATE_FORMS, 1)]
        if read_file(forms):
            judge("forms", forms, expected, [summary for _, summary in UNREAD], work)
    checks.finish()


if __name__ == "__main__":
    main()
