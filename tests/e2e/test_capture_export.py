#!/usr/bin/env python3
"""velna-capture export of the sample capture, judged by parsers this project
does not write: the JSON by Python's json module and compared field by field
with examples/sample.txt, the CSV by Python's csv module, the vCard by
Debian's python3-vobject (tests/e2e/test_capture_vcard.py gives it to more
importers). Then the JSON built back into the very capture, also as jq and
Python's json module write it back (keys sorted or reversed, after a
byte-order mark), and refused with the path and byte offset of a value of
the wrong kind or a key twice; a damaged capture exported with its damage
and status 1, and the usage errors."""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile

from e2e_support import SAMPLE_TXT, SAMPLE_VEL, Checks, environment, run_capture, text_format_items

try:
    import vobject
except ImportError:
    # Debian's python3-vobject, for a Python that is not Debian's own.
    sys.path.append("/usr/lib/python3/dist-packages")
    import vobject

ENV = environment()
KINDS = {"kanji": "double-byte", "reading": "reading", "single": "single-byte"}

checks = Checks(report_passes=True)
check = checks.check


def run(*args):
    return run_capture(*args, env=ENV)


def sample_items():
    """The sample text's items: (block, marked, [(kind, text)]), in order."""
    return [(block, marked, [(KINDS[keyword], value) for keyword, value in fields])
            for block, marked, fields in text_format_items(SAMPLE_TXT)]


def test_json():
    result = run("export", SAMPLE_VEL, "--format", "json")
    check(result.returncode == 0 and result.stderr == b"", "json: status 0, nothing on stderr",
          result.stderr)
    document = json.loads(result.stdout.decode("utf-8"))
    check(document["format"] == "velna-capture" and document["version"] == 1,
          "json: format name and version", document.get("format"))
    exported = [(block["kind"], item["marked"], [(f["kind"], f["text"]) for f in item["fields"]])
                for block in document["blocks"] for item in block["items"]]
    expected = sample_items()
    check(len(exported) == len(expected), "json: every item of the sample", len(exported))
    for got, want in zip(exported, expected):
        check(got == want, f"json: item {want[2][0][1] if want[2] else want[0]}", got)
    kinds = [(block["kind"], block["mode"]) for block in document["blocks"]]
    check(kinds == [("telephone", "00"), ("memo", "10"), ("dictionary", "20"),
                    ("usercharacters", "30"), ("schedule", "40"), ("cards", "50"),
                    ("calendar", "80")], "json: the blocks with their mode codes", kinds)
    check("damage" not in document and "after" not in document and "finish" not in document,
          "json: the sample ends with the calendar, whole", sorted(document))


def test_round_trip(work):
    exported = os.path.join(work, "sample.json")
    rebuilt = os.path.join(work, "REBUILT.VEL")
    first = run("export", SAMPLE_VEL, "--format", "json", "-o", exported)
    second = run("build", exported, "-o", rebuilt)
    check(first.returncode == 0 and second.returncode == 0, "round trip: export and build succeed",
          first.stderr + second.stderr)
    with open(SAMPLE_VEL, "rb") as a, open(rebuilt, "rb") as b:
        check(a.read() == b.read(), "round trip: build of the export is the sample capture")
    test_rewritten(work, exported)


def jq(*args):
    """A jq filter of the export, written as jq writes it."""
    return lambda path: subprocess.run(["jq", *args, path], capture_output=True, check=True,
                                       timeout=60).stdout


def python_dump(sort_keys=False, reverse=False, bom=b"", edit=None):
    """The export as Python's json module writes it back: keys sorted or in
    reverse, after `bom`, the text passed through `edit`."""
    def rewrite(path):
        with open(path, encoding="utf-8") as f:
            hook = (lambda pairs: dict(reversed(pairs))) if reverse else None
            document = json.load(f, object_pairs_hook=hook)
        text = json.dumps(document, sort_keys=sort_keys, ensure_ascii=False, indent=1)
        return bom + (edit(text) if edit else text).encode("utf-8")
    return rewrite


def nth(text, key, n):
    """The offset of the `n`th occurrence (from 1) of `key` in `text`."""
    at = -1
    for _ in range(n):
        at = text.find(key, at + 1)
    return at


# Each row: a writer of the sample's export that this project does not
# write, and what build says of it: None when it builds the sample capture
# back; else its refusal (status 1), whose byte offset stands at the `n`th
# occurrence of `key` in the document.
REWRITTEN = [
    ("jq -S .", jq("-S", "."), None),
    ("json.dumps(sort_keys=True) after a byte-order mark", python_dump(True, bom=b"\xef\xbb\xbf"),
     None),
    ("json.dumps with every object's keys reversed", python_dump(reverse=True), None),
    # The items of the first block come first; each has "marked" after its fields.
    ("jq -S setting items[3].marked to 1", jq("-S", ".blocks[0].items[3].marked = 1"),
     ('"marked" must be true or false, not a number (at blocks[0].items[3].marked, byte offset ',
      b'"marked"', 4)),
    ("json.dumps(sort_keys=True) with a version twice",
     python_dump(True, edit=lambda text: text.replace('"version": 1', '"version": 1, "version": 1')),
     ('duplicate property "version" (at version, byte offset ', b'"version"', 2)),
]


def test_rewritten(work, exported):
    with open(SAMPLE_VEL, "rb") as f:
        sample = f.read()
    with open(exported, "rb") as f:
        original = f.read()
    path = os.path.join(work, "rewritten.json")
    rebuilt = os.path.join(work, "REWRITTEN.VEL")
    for name, rewrite, refusal in REWRITTEN:
        text = rewrite(exported)
        with open(path, "wb") as f:
            f.write(text)
        check(text != original, f"{name}: the document differs from the export")
        if os.path.exists(rebuilt):
            os.remove(rebuilt)
        result = run("build", path, "-o", rebuilt)
        if refusal is None:
            if check(result.returncode == 0 and result.stderr == b"", f"{name}: build succeeds",
                     result.stderr):
                with open(rebuilt, "rb") as f:
                    check(f.read() == sample, f"{name}: build gives the sample capture back")
            continue
        reason, key, n = refusal
        err = result.stderr.decode("utf-8", errors="replace")
        check(result.returncode == 1 and reason in err, f"{name}: refused, with the path", err)
        offset = err.split(reason)[-1].split(")")[0] if reason in err else ""
        check(offset == str(nth(text, key, n)), f"{name}: the byte offset stands at {key.decode()}",
              (offset, nth(text, key, n)))
        check(not os.path.exists(rebuilt), f"{name}: no capture written")


def test_csv():
    for bom in (False, True):
        args = ["export", SAMPLE_VEL, "--format", "csv"] + (["--bom"] if bom else [])
        result = run(*args)
        data = result.stdout
        check(result.returncode == 0, f"csv (bom {bom}): status 0", result.stderr)
        check(data.startswith(b"\xef\xbb\xbf") == bom, f"csv (bom {bom}): byte-order mark")
        rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
        check(rows[0][:3] == ["block", "item", "marked"], "csv: header row", rows[0])
        check(all(len(row) == len(rows[0]) for row in rows), "csv: every row as wide as the header")
        numbers = {}
        for row, (block, marked, fields) in zip(rows[1:], sample_items()):
            numbers[block] = numbers.get(block, 0) + 1
            want = [block, str(numbers[block]), "yes" if marked else "no"] + [t for _, t in fields]
            want += [""] * (len(rows[0]) - len(want))
            check(row == want, f"csv: row {want[0]} {want[1]}", row)
        check(len(rows) == 1 + len(sample_items()), "csv: one row per item", len(rows))


def test_csv_telephone_header(work):
    text = os.path.join(work, "tel.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("[telephone]\nkanji: 山田太郎\nreading: ﾔﾏﾀﾞ\nsingle: 03-1\nsingle: 03-2\nend\nfinish\n")
    capture = os.path.join(work, "TEL.VEL")
    run("build", text, "-o", capture)
    rows = list(csv.reader(io.StringIO(run("export", capture, "--format", "csv").stdout.decode())))
    check(rows[0] == ["block", "item", "marked", "name", "reading", "field 3", "field 4"],
          "csv: a telephone book's columns read as name, reading, then neutral fields", rows[0])
    sample = list(csv.reader(io.StringIO(run("export", SAMPLE_VEL, "--format", "csv").stdout.decode())))
    check(sample[0] == ["block", "item", "marked"] + [f"field {n}" for n in range(1, 6)],
          "csv: items of several blocks give neutral columns", sample[0])


# The cards of the sample: name, N's family and given name, phonetic last
# and first name, numbers with their types, postal code and street,
# organization and title, notes, marked.
CARDS = [
    ("山田太郎", ("山田太郎", ""), "ヤマダ", "タロウ",
     [("03-3211-4567", {"VOICE", "HOME"}), ("090-1234-5678", {"CELL"})], None, None, None, [], True),
    ("佐藤花子", ("佐藤花子", ""), "サトウ", "ハナコ", [("045-681-2230", {"VOICE", "HOME"})], None,
     None, None, [], False),
    ("鈴木一郎（大阪支店）", ("鈴木一郎（大阪支店）", ""), "スズキ", "イチロウ",
     [("06-6345-9012", {"VOICE", "HOME"})], None, None, None, ["06-6345-9012 内215"], False),
    ("高橋歯科医院", ("高橋歯科医院", ""), "タカハシシカ", None, [("0422-51-3388", {"VOICE", "HOME"})],
     ("180-0004", "武蔵野市吉祥寺本町二丁目"), None, None, [], False),
    ("ＡＢＣ商事\u3000経理部", ("ＡＢＣ商事", "経理部"), "エービーシー", "ショウジ",
     [("03-5555-0199", {"VOICE", "HOME"})], None, None, None, ["03-5555-0199 代"], True),
    ("中村健二", ("中村健二", ""), "ナカムラ", "ケンジ", [("03-3251-7000", {"VOICE", "WORK"})],
     ("101-0021", "東京都千代田区外神田一丁目"), ["株式会社ヴェルナ電機"], "営業部長", [], True),
    ("小林美智子", ("小林美智子", ""), "コバヤシ", "ミチコ",
     [("0466-22-1234", {"VOICE", "WORK"}), ("0466-22-1235", {"FAX"})], None, ["小林デザイン事務所"],
     "代表", [], False),
]


def values(card, name):
    return [line.value for line in card.contents.get(name, [])]


def test_vcard():
    result = run("export", SAMPLE_VEL, "--format", "vcard")
    check(result.returncode == 0, "vcard: status 0", result.stderr)
    check(result.stdout.startswith(b"BEGIN:VCARD\r\n"), "vcard: no byte-order mark",
          result.stdout[:16])
    text = result.stdout.decode("utf-8")
    check("\r\n" in text and "VERSION:3.0\r\n" in text, "vcard: version 3.0 with CR LF")
    cards = list(vobject.readComponents(text))
    check(len(cards) == len(CARDS), "vcard: one card per telephone and business-card item",
          len(cards))
    for card, (name, (family, given), last, first, numbers, address, org, title, notes,
               marked) in zip(cards, CARDS):
        what = f"vcard {name}"
        check(card.fn.value == name, f"{what}: FN", card.fn.value)
        check((card.n.value.family, card.n.value.given) == (family, given), f"{what}: N",
              (card.n.value.family, card.n.value.given))
        check(values(card, "x-phonetic-last-name") == [last], f"{what}: phonetic last name")
        check(values(card, "x-phonetic-first-name") == ([first] if first else []),
              f"{what}: phonetic first name")
        tels = [(tel.value, {t.upper() for t in tel.params.get("TYPE", [])})
                for tel in card.contents.get("tel", [])]
        check(tels == numbers, f"{what}: numbers and their types", tels)
        adrs = [(a.value.code, a.value.street) for a in card.contents.get("adr", [])]
        check(adrs == ([address] if address else []), f"{what}: postal code and street", adrs)
        check(values(card, "org") == ([org] if org else []), f"{what}: organization",
              values(card, "org"))
        check(values(card, "title") == ([title] if title else []), f"{what}: title",
              values(card, "title"))
        check(values(card, "note") == notes, f"{what}: notes", values(card, "note"))
        categories = values(card, "categories")
        check(categories == ([["マーク付"]] if marked else []), f"{what}: marked", categories)


def test_damage(work):
    with open(SAMPLE_VEL, "rb") as f:
        sample = f.read()
    second = sample.index(b":", 1)
    # The second record's byte count changed: its checksum fails.
    damaged = sample[:second + 1] + b"0F" + sample[second + 3:]
    path = os.path.join(work, "BAD.VEL")
    with open(path, "wb") as f:
        f.write(damaged)
    result = run("export", path, "--format", "json")
    check(result.returncode == 1, "damage: status 1", result.returncode)
    check(result.stderr.decode().startswith(f"velna-capture: {path}:{second}: ") and
          b"checksum" in result.stderr, "damage: a warning with the offset", result.stderr)
    document = json.loads(result.stdout)
    check(document["damage"]["offset"] == second and document["damage"]["kind"] == "checksum-error",
          "damage: described in the JSON", document.get("damage"))
    check(document["after"].encode("latin-1") == damaged[second - 2:],
          "damage: the rest of the capture kept, byte for byte", document["after"][:40])
    for fmt in ("csv", "vcard"):
        other = run("export", path, "--format", fmt)
        check(other.returncode == 1 and b"checksum" in other.stderr, f"damage: {fmt} warns, status 1",
              other.stderr)


def test_usage(work):
    for args, what in ((["export", SAMPLE_VEL], "no format"),
                       (["export", SAMPLE_VEL, "--format", "xml"], "an unknown format"),
                       (["export", "--format", "json"], "no capture"),
                       (["export", "-", "--format", "csv"], "csv from standard input"),
                       (["export", SAMPLE_VEL, "--format", "vcard", "--bom"], "vcard with --bom"),
                       (["export", SAMPLE_VEL, "--format", "json", "--bom"], "json with --bom")):
        result = run(*args)
        check(result.returncode == 2 and b"--help" in result.stderr, f"usage: {what} gives status 2",
              result.stderr)
        check(result.stdout == b"", f"usage: {what} writes nothing", result.stdout[:40])
        if "--bom" in args:
            check(b"--bom is for --format csv only" in result.stderr, f"usage: {what} says why",
                  result.stderr)
    missing = run("export", os.path.join(work, "NONE.VEL"), "--format", "json")
    check(missing.returncode == 2 and b"velna-capture: cannot export the capture (opening " in missing.stderr
          and b"NONE.VEL: no such file or directory)\n" in missing.stderr,
          "a missing capture: status 2", missing.stderr)


def main():
    with tempfile.TemporaryDirectory(prefix="export-") as work:
        test_json()
        test_round_trip(work)
        test_csv()
        test_csv_telephone_header(work)
        test_vcard()
        test_damage(work)
        test_usage(work)
    checks.finish()


if __name__ == "__main__":
    main()
