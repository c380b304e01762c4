#!/usr/bin/env python3
"""velna-capture.exe under Wine writes what the Linux build writes: list,
check, diff, export and build of the sample, byte for byte and with the same
statuses."""

import os
import subprocess

from wine_support import LINUX_BIN, SOURCE, Checks, example, read_file, run_steps

checks = Checks()
check = checks.check

SAMPLE = os.path.join(SOURCE, "examples", "sample.VEL")
# The calendar's DTSTAMP, the same for both builds.
STAMP = {"SOURCE_DATE_EPOCH": "860461800"}
TEXT = os.path.join(SOURCE, "examples", "sample.txt")

# Each row: what, the arguments (a file of the work folder where named OUT),
# and whether the command writes OUT.
ROWS = [
    ("list to standard output", ["list", "SAMPLE.VEL", "--sjis"], None),
    ("list to a pipe, in UTF-8 as the locale", ["list", "SAMPLE.VEL"], None),
    ("list in UTF-8", ["list", "SAMPLE.VEL", "--utf8"], None),
    ("list to a file", ["list", "SAMPLE.VEL", "-o", "OUT.MON"], "OUT.MON"),
    ("check", ["check", "SAMPLE.VEL"], None),
    ("check of a damaged capture", ["check", "DAMAGED.VEL"], None),
    ("diff of two captures", ["diff", "SAMPLE.VEL", "DAMAGED.VEL"], None),
    ("export as JSON", ["export", "SAMPLE.VEL", "--format", "json", "-o", "OUT.json"], "OUT.json"),
    ("export as CSV with a BOM", ["export", "SAMPLE.VEL", "--format", "csv", "--bom", "-o", "OUT.csv"],
     "OUT.csv"),
    ("export as vCard", ["export", "SAMPLE.VEL", "--format", "vcard", "-o", "OUT.vcf"], "OUT.vcf"),
    ("export as iCalendar", ["export", "SAMPLE.VEL", "--format", "ics", "-o", "OUT.ics"], "OUT.ics"),
    ("export the dictionary for Microsoft IME",
     ["export", "SAMPLE.VEL", "--format", "msime", "-o", "OUT.txt"], "OUT.txt"),
    ("export the dictionary for SKK", ["export", "SAMPLE.VEL", "--format", "skk", "-o", "OUT.skk"],
     "OUT.skk"),
    ("export as an HTML page", ["export", "SAMPLE.VEL", "--format", "html", "-o", "OUT.html"],
     "OUT.html"),
    ("export the telephone block as CSV in CP932",
     ["export", "SAMPLE.VEL", "--format", "csv", "--block", "telephone", "--encoding", "sjis",
      "-o", "TEL.csv"], "TEL.csv"),
    ("export the schedule block as JSON", ["export", "SAMPLE.VEL", "--format", "json", "--block",
                                           "schedule", "-o", "SCHEDULE.json"], "SCHEDULE.json"),
    ("build from the text format", ["build", "sample.txt", "-o", "OUT.VEL"], "OUT.VEL"),
    ("bad arguments", ["list"], None),
    ("a missing capture", ["list", "NONE.VEL"], None),
]


def prepare(folder):
    os.mkdir(folder)
    sample = example("sample.VEL")
    records = sample.split(b"\r\n")
    damaged = b"\r\n".join(records[:3] + [records[3][:-2] + b"00"] + records[4:])
    for name, data in (("SAMPLE.VEL", sample), ("DAMAGED.VEL", damaged),
                       ("sample.txt", read_file(TEXT))):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def test_capture_tool(wine, work):
    linux_folder, windows_folder = os.path.join(work, "linux"), os.path.join(work, "windows")
    prepare(linux_folder)
    prepare(windows_folder)
    for what, args, output in ROWS:
        linux = subprocess.run([os.path.join(LINUX_BIN, "velna-capture"), *args], cwd=linux_folder,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                               env=dict(os.environ, LC_ALL="C", **STAMP))
        windows = wine.run("velna-capture", *args, cwd=windows_folder, extra_env=STAMP)
        check(windows.status == linux.returncode, f"{what}: the Linux build's status {linux.returncode}",
              repr(windows))
        check(windows.out == linux.stdout, f"{what}: the Linux build's standard output",
              f"windows {windows.out[:200]!r}\n    linux   {linux.stdout[:200]!r}")
        if output:
            mine = read_file(os.path.join(windows_folder, output))
            check(mine is not None and mine == read_file(os.path.join(linux_folder, output)),
                  f"{what}: {output} is the Linux build's")
    check(read_file(os.path.join(windows_folder, "OUT.MON")) == example("sample.MON"),
          "the listing written under Wine equals examples/sample.MON")
    check(read_file(os.path.join(windows_folder, "OUT.VEL")) == example("sample.VEL"),
          "the capture built under Wine equals examples/sample.VEL")


def main():
    run_steps(checks, "capture", test_capture_tool)


if __name__ == "__main__":
    main()
