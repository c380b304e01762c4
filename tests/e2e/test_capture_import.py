#!/usr/bin/env python3
"""velna-capture build from what other programs write, judged end to end:
- contacts as a phone writes them (made by python3-vobject: typed numbers,
  X-PHONETIC-*, ORG, a photo, an emoji in a note, folded lines; and a
  vCard 2.1 card in quoted-printable Shift-JIS) are built, restored by the
  real velna into velna-organizer, backed up again and exported as vCard:
  every name, reading and number comes back, and the photo and the emoji
  are named as left out;
- events made by python3-icalendar (a recurring one, an all-day one, one in
  a time zone) become schedule items on the right days, which the calendar
  export gives back;
- the dictionaries of four input methods (an SKK one merged by skktools'
  skkdic-expr2) become private-dictionary items with every word and its
  reading, and the export of the same format gives the same words back;
- --onto: the sample capture and three new contacts give the sample's items
  unchanged and three more in the telephone book; the same contacts again
  add nothing.
A missing Python module fails the test, naming its package."""

import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_support import SAMPLE_VEL, Checks, environment, program, read_file
from test_organizer_support import Organizer

CAPTURE = program("velna-capture")
VELNA = program("velna")
ENV = environment()
WAIT = 120

checks = Checks(report_passes=True)
check = checks.check


def module(name, package):
    """The module, from Debian's dist-packages if need be; None (the test
    failed, naming the package) when it is not installed."""
    try:
        return __import__(name)
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
    try:
        return __import__(name)
    except ImportError:
        check(False, f"{package} is installed (scripts/setup --tests installs it)")
        return None


def run(*args, cwd=None):
    return subprocess.run(list(args), capture_output=True, env=ENV, timeout=WAIT, cwd=cwd)


# The contacts: name, reading (family, given), numbers (type, number),
# company (ORG parts, TITLE) or None.
CONTACTS = [
    ("山田太郎", ("ヤマダ", "タロウ"), [("CELL", "090-1234-5678"), ("HOME", "03-3211-4567")], None),
    ("佐藤花子", ("サトウ", "ハナコ"), [("FAX", "045-681-2235")], None),
    ("中村健二", ("ナカムラ", "ケンジ"), [("WORK", "03-3251-7000")], (["株式会社ヴェルナ電機", "営業部"], "部長")),
]
PHOTO = bytes(range(256)) * 8  # folded over many lines as base64
NOTE = "誕生日は五月、好物はケーキです。" * 5 + "😀"  # long enough to be folded

# A card as a Japanese feature phone writes it: vCard 2.1, Shift-JIS in
# quoted-printable, a soft line break inside the name.
SJIS_NAME = ("鈴木", "一郎")
SJIS_READING = ("ｽｽﾞｷ", "ｲﾁﾛｳ")
SJIS_NUMBER = "06-6345-9012"


def quoted_printable(text):
    return "".join(f"={b:02X}" for b in text.encode("cp932"))


def sjis_card():
    name = quoted_printable(SJIS_NAME[0]) + ";" + quoted_printable(SJIS_NAME[1])
    half = len(name) // 2 // 3 * 3
    return ("BEGIN:VCARD\r\nVERSION:2.1\r\n"
            f"N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:{name[:half]}=\r\n{name[half:]}\r\n"
            f"SOUND;X-IRMC-N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:"
            f"{quoted_printable(SJIS_READING[0])};{quoted_printable(SJIS_READING[1])}\r\n"
            f"TEL;CELL;VOICE:{SJIS_NUMBER}\r\nEND:VCARD\r\n")


def phone_cards(vobject):
    """The contacts as vobject writes them, then the vCard 2.1 card."""
    text = ""
    for name, reading, numbers, company in CONTACTS:
        card = vobject.vCard()
        card.add("fn").value = name
        card.add("n").value = vobject.vcard.Name(family=name[:2], given=name[2:])
        card.add("x-phonetic-last-name").value = reading[0]
        card.add("x-phonetic-first-name").value = reading[1]
        for kind, number in numbers:
            tel = card.add("tel")
            tel.value = number
            tel.type_param = kind
        if company:
            card.add("org").value = company[0]
            card.add("title").value = company[1]
        if name == "山田太郎":
            photo = card.add("photo")
            photo.encoding_param = "b"
            photo.type_param = "JPEG"
            photo.value = PHOTO
            card.add("note").value = NOTE
        text += card.serialize()
    return text + sjis_card()


def exported_cards(vobject, path):
    """FN, reading (X-PHONETIC last and first name), numbers and ORG of each
    card of the vCard file."""
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    cards = {}
    for card in vobject.readComponents(text):
        def value(name):
            return card.contents[name][0].value if name in card.contents else ""
        org = card.contents["org"][0].value if "org" in card.contents else None
        cards[value("fn")] = ((value("x-phonetic-last-name"), value("x-phonetic-first-name")),
                              {tel.value for tel in card.contents.get("tel", [])}, org,
                              value("title"))
    return cards


def katakana(text):
    """Half-width katakana as full-width, as the export writes readings."""
    import unicodedata
    return unicodedata.normalize("NFKC", text)


def test_contacts(vobject, work):
    vcf = os.path.join(work, "phone.vcf")
    text = phone_cards(vobject)
    check(any(line.startswith(" ") for line in text.splitlines()), "vobject folded some lines")
    with open(vcf, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    built = run(CAPTURE, "build", vcf, "-o", os.path.join(work, "PHONE.VEL"))
    notes = built.stderr.decode("utf-8", errors="replace")
    if not check(built.returncode == 0, "build of the phone's contacts", notes):
        return
    check("card 1 (山田太郎): PHOTO left out" in notes, "the photo is named as left out", notes)
    check("card 1 (山田太郎): NOTE: U+1F600 '😀' left out" in notes,
          "the emoji is named as left out", notes)

    organizer = Organizer("--speed", "max", workdir=work)
    try:
        restored = run(VELNA, "restore", "PHONE.VEL", "-d", organizer.device, cwd=work)
        check(restored.returncode == 0, "velna restores the contacts into the organizer",
              restored.stderr[-400:])
        backed = run(VELNA, "backup", "BACK", "-d", organizer.device, cwd=work)
        check(backed.returncode == 0, "velna backs them up again", backed.stderr[-400:])
    finally:
        organizer.stop()
    out = os.path.join(work, "back.vcf")
    exported = run(CAPTURE, "export", os.path.join(work, "BACK.VEL"), "--format", "vcard", "-o", out)
    if not check(exported.returncode == 0, "export of the backup as vCard", exported.stderr):
        return
    cards = exported_cards(vobject, out)
    for name, reading, numbers, company in CONTACTS:
        got = cards.get(name)
        if not check(got is not None, f"{name}: the card comes back", repr(cards.keys())):
            continue
        check(got[0] == reading, f"{name}: the reading comes back", repr(got[0]))
        check(got[1] == {n for _, n in numbers}, f"{name}: every number comes back", repr(got[1]))
        if company:
            check((got[2], got[3]) == (company[0], company[1]), f"{name}: ORG and TITLE come back",
                  repr(got[2:]))
    sjis = cards.get(" ".join(SJIS_NAME))
    if check(sjis is not None, "the vCard 2.1 card's Shift-JIS name comes back", repr(cards.keys())):
        check(sjis[0] == tuple(katakana(r) for r in SJIS_READING), "its reading comes back",
              repr(sjis[0]))
        check(sjis[1] == {SJIS_NUMBER}, "its number comes back", repr(sjis[1]))


def test_events(icalendar, work):
    calendar = icalendar.Calendar()
    calendar.add("prodid", "-//velna test//EN")
    calendar.add("version", "2.0")
    zone = datetime.timezone(datetime.timedelta(hours=-5), "EST")
    events = [
        ("週例会議", datetime.datetime(2026, 4, 8, 10, 0), {"rrule": {"freq": "weekly", "count": 10}}),
        ("こどもの日", datetime.date(2026, 5, 5), {}),
        ("ニューヨーク出張", datetime.datetime(2026, 6, 1, 18, 30, tzinfo=zone), {}),
    ]
    for summary, start, extra in events:
        event = icalendar.Event()
        event.add("uid", summary + "@velna")
        event.add("summary", summary)
        event.add("dtstart", start)
        for key, value in extra.items():
            event.add(key, value)
        calendar.add_component(event)
    ics = os.path.join(work, "events.ics")
    with open(ics, "wb") as f:
        f.write(calendar.to_ical())
    built = run(CAPTURE, "build", ics, "-o", os.path.join(work, "EVENTS.VEL"))
    notes = built.stderr.decode("utf-8", errors="replace")
    if not check(built.returncode == 0, "build of the events", notes):
        return
    check("event 1 (週例会議): RRULE left out" in notes, "the recurrence is named as left out", notes)
    listed = run(CAPTURE, "export", os.path.join(work, "EVENTS.VEL"), "--format", "json")
    items = [[f["text"] for f in item["fields"]]
             for block in json.loads(listed.stdout)["blocks"] for item in block["items"]]
    check(items == [["2026年04月08日 10:00", "週例会議"], ["2026年05月05日", "こどもの日"],
                    ["2026年06月01日 18:30", "ニューヨーク出張"]],
          "the events are schedule items on their days, in their own zone's time", repr(items))
    # The calendar export reads the items' dates back: the same days and times.
    exported = run(CAPTURE, "export", os.path.join(work, "EVENTS.VEL"), "--format", "ics")
    if check(exported.returncode == 0, "export of the schedule as iCalendar", exported.stderr):
        back = icalendar.Calendar.from_ical(exported.stdout)
        starts = [(str(e.get("summary")), e.decoded("dtstart")) for e in back.walk("VEVENT")]
        check(starts == [(summary, start.replace(tzinfo=None) if isinstance(start, datetime.datetime) else start)
                         for summary, start, _ in events],
              "the calendar export gives the events back on the same days", repr(starts))


# Words of the dictionaries: reading in hiragana, word.
WORDS = [("さいとう", "齋藤"), ("わたなべ", "渡邊"), ("ごきげんよう", "ご機嫌よう"), ("ゔぇるな", "ヴェルナ")]


def dictionary_files(work):
    """Each format's file of WORDS: the format, its path."""
    files = []
    mozc = os.path.join(work, "mozc.txt")
    with open(mozc, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(f"{r}\t{w}\t名詞\t\n" for r, w in WORDS)
    files.append(("mozc", mozc))
    msime = os.path.join(work, "msime.txt")
    with open(msime, "wb") as f:
        lines = ["!Microsoft IME Dictionary Tool", "!Format:WORDLIST", ""] + [f"{r}\t{w}\t名詞" for r, w in WORDS]
        f.write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le") + "\r\n".encode("utf-16-le"))
    files.append(("msime", msime))
    anthy = os.path.join(work, "anthy.txt")
    with open(anthy, "w", encoding="utf-8") as f:
        f.write("# Anthy\n" + "".join(f"{r} 1 {w}\n品詞 = 名詞\nな接続 = y\n\n" for r, w in WORDS))
    files.append(("anthy", anthy))
    halves = []
    for i, part in enumerate((WORDS[:2], WORDS[2:])):
        half = os.path.join(work, f"half{i}.skk")
        with open(half, "w", encoding="utf-8") as f:
            f.write(";; okuri-nasi entries.\n" + "".join(f"{r} /{w}/\n" for r, w in part))
        halves.append(half)
    skk = os.path.join(work, "merged.skk")
    if shutil.which("skkdic-expr2") is None:
        check(False, "skkdic-expr2 is installed (skktools; scripts/setup --tests installs it)")
    else:
        with open(skk, "wb") as f:
            merged = subprocess.run(["skkdic-expr2", halves[0], "+", halves[1]], stdout=f,
                                    stderr=subprocess.PIPE, env=ENV, timeout=WAIT)
        if check(merged.returncode == 0, "skkdic-expr2 merges two SKK dictionaries", merged.stderr):
            files.append(("skk", skk))
    return files


def test_dictionaries(work):
    import unicodedata
    expected = sorted((unicodedata.normalize("NFKC", "".join(chr(ord(c) + 0x60) for c in r)), w)
                      for r, w in WORDS)
    for name, path in dictionary_files(work):
        out = os.path.join(work, f"{name}.VEL")
        built = run(CAPTURE, "build", "--from", name, path, "-o", out)
        if not check(built.returncode == 0, f"{name}: build of the dictionary", built.stderr):
            continue
        items = blocks_of(out).get("dictionary", [])
        got = sorted((unicodedata.normalize("NFKC", item[0][1]), item[1][1]) for item in items)
        check([item[0][0] for item in items] == ["reading"] * len(items) and got == expected,
              f"{name}: every word with its reading, in half-width katakana", repr(got))
        exported = run(CAPTURE, "export", out, "--format", name)
        if check(exported.returncode == 0, f"{name}: export of the built dictionary", exported.stderr):
            check(sorted(dictionary_words(name, exported.stdout)) == sorted(WORDS),
                  f"{name}: the export gives the same words back", exported.stdout[:300])


def dictionary_words(name, data):
    """The (reading, word) entries of a dictionary as its format writes them."""
    if name == "msime":
        text = data[2:].decode("utf-16-le") if data.startswith(b"\xff\xfe") else ""
    else:
        text = data.decode("utf-8", errors="replace")
    lines = [line.rstrip("\r") for line in text.split("\n")]
    if name in ("mozc", "msime"):
        return [tuple(line.split("\t")[:2]) for line in lines if line and not line.startswith(("#", "!"))]
    if name == "skk":
        return [(line.split(" /")[0], word) for line in lines if line and not line.startswith(";")
                for word in line.split(" /", 1)[1].strip("/").split("/")]
    words, entry = [], False
    for line in lines:  # anthy: "reading frequency word", its parameters, a blank line
        if not line:
            entry = False
        elif not line.startswith("#") and not entry:
            parts = line.split(" ", 2)
            words.append((parts[0], parts[2]))
            entry = True
    return words


def blocks_of(path):
    exported = run(CAPTURE, "export", path, "--format", "json")
    return {block["kind"]: [[(f["kind"], f["text"]) for f in item["fields"]] for item in block["items"]]
            for block in json.loads(exported.stdout)["blocks"]}


def test_onto(work):
    vcf = os.path.join(work, "three.vcf")
    with open(vcf, "w", encoding="utf-8", newline="") as f:
        for name, number in (("伊藤", "03-1000-0001"), ("渡辺", "03-1000-0002"), ("小林", "03-1000-0003")):
            f.write(f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:{name}\r\nTEL:{number}\r\nEND:VCARD\r\n")
    joined = os.path.join(work, "JOINED.VEL")
    built = run(CAPTURE, "build", vcf, "--onto", SAMPLE_VEL, "-o", joined)
    check(built.returncode == 0 and b"3 items added onto " in built.stderr and b"0 skipped" in built.stderr,
          "--onto: three contacts added onto the sample", built.stderr)
    before, after = blocks_of(SAMPLE_VEL), blocks_of(joined)
    check(after["telephone"][:-3] == before["telephone"] and
          [item[0][1] for item in after["telephone"][-3:]] == ["伊藤", "渡辺", "小林"],
          "--onto: the sample's telephone items, then the three", repr(after["telephone"][-3:]))
    check({k: v for k, v in after.items() if k != "telephone"} ==
          {k: v for k, v in before.items() if k != "telephone"},
          "--onto: every other block as the sample has it")
    sample = read_file(SAMPLE_VEL)
    joined_bytes = read_file(joined)
    memo = sample.find(b"\r\n:0100000210")  # the memo block's mode record, after the telephone book
    check(memo > 0 and joined_bytes.startswith(sample[:memo]) and joined_bytes.endswith(sample[memo:]),
          "--onto: the sample's bytes stand as they were, the three between its telephone book and memo")
    checked = run(CAPTURE, "check", joined)
    check(checked.returncode == 0, "--onto: the capture is whole", checked.stdout[-300:])
    again = os.path.join(work, "AGAIN.VEL")
    built = run(CAPTURE, "build", vcf, "--onto", joined, "-o", again)
    check(built.returncode == 0 and b"0 items added onto " in built.stderr and b"3 skipped" in built.stderr,
          "--onto: the same contacts again add nothing", built.stderr)
    check(read_file(again) == joined_bytes, "--onto: the capture is unchanged by them")


def main():
    vobject = module("vobject", "python3-vobject")
    icalendar = module("icalendar", "python3-icalendar")
    with tempfile.TemporaryDirectory(prefix="import-") as work:
        if vobject:
            test_contacts(vobject, work)
        if icalendar:
            test_events(icalendar, work)
        test_dictionaries(work)
        test_onto(work)
    checks.finish()


if __name__ == "__main__":
    main()
