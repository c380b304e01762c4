#!/usr/bin/env python3
"""velna-capture export --format mozc|msime|skk|anthy: the private dictionary
of the sample capture and of a capture built from text with entries that
are hard to write, judged by the input methods' own tools where Debian has
them: skkdic-expr2 and skkdic-sort (skktools) read the SKK dictionary and
give every word back, in the order written; anthy-dic-tool --load registers
every entry of the Anthy dictionary and --dump shows it. The tool keeps its
dictionary under the home that the user database gives (getpwuid, not
$HOME), so it runs in a mount namespace of its own (unshare) whose home is a
scratch folder: the machine's home stays as it was. The Mozc and Microsoft
IME outputs are held to their formats' rules: encoding, byte-order mark,
header, columns, line ends. Items that cannot be written are named on
standard error, with status 1. A missing tool skips its checks, saying so."""

import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unicodedata

from e2e_support import (SAMPLE_TXT, SAMPLE_VEL, Checks, build_checked, environment, read_file, run_capture,
                         text_format_items)

ENV = environment()

checks = Checks(report_passes=True)
check = checks.check

# Entries that are hard to write, and items that cannot be written at all.
TRICKY_TEXT = """[telephone]
kanji: 山田太郎
reading: ﾔﾏﾀﾞ ﾀﾛｳ
end

[dictionary]
reading: ﾜﾀﾅﾍﾞ
kanji: 渡辺
end

reading: ﾜﾀﾅﾍﾞ
kanji: 渡部
end marked

reading: ｳﾞｧｲｵﾘﾝ
kanji: ヴァイオリン
end

reading: ｺｰﾋｰ
single: coffee/tea;milk
end

reading: ｶｯｺ
single: (ok) "a\\b"
end

reading: ﾔﾏﾀﾞ ﾀﾛｳ
kanji: 山田太郎
end

reading: ﾊﾟｿｺﾝ
single: PC
end

reading: ﾜﾞｲﾝ
kanji: 葡萄酒
end

reading: ｱ･ｲ
kanji: 亜衣
end

kanji: 読みなし
end

reading: ﾖﾐﾀﾞｹ
end

reading: ｴｷｽﾄﾗ
kanji: 余分
single: extra
end
finish
"""
# What standard error names, by item number: every item that is left out,
# and the one written without its last field.
TRICKY_NOTES = {
    8: "(ﾜﾞｲﾝ | 葡萄酒): left out: its reading holds a sound mark that joins no kana",
    9: "(ｱ･ｲ | 亜衣): left out: its reading holds U+30FB, which is no kana",
    10: "(読みなし): left out: it has no reading",
    11: "(ﾖﾐﾀﾞｹ): left out: it has no word",
    12: "(ｴｷｽﾄﾗ | 余分 | extra): written without its fields after the reading and the word",
}
ANTHY_NOTES = {5: "(ｶｯｺ | (ok) \"a\\\\b\"): left out: its word holds a blank, which ends a "
                  "word of Anthy's"}


def run(*args, stdin=None):
    return run_capture(*args, env=ENV, stdin=stdin)


def hiragana(half_width):
    """A reading as the input methods want it, worked out here by Python's
    own tables: NFKC makes half-width katakana full-width with their marks
    joined, then katakana move to hiragana; blanks are left out."""
    full = unicodedata.normalize("NFKC", half_width).replace(" ", "")
    return "".join(chr(ord(c) - 0x60) if "ァ" <= c <= "ヶ" else c for c in full)


def expected_entries(text_path):
    """(reading, word) of every dictionary item of a text that can be
    written: a reading of kana and ー and a word, in the items' order."""
    entries = []
    for block, _, fields in text_format_items(text_path):
        if block != "dictionary":
            continue
        readings = [v for k, v in fields if k == "reading"]
        words = [v for k, v in fields if k != "reading"]
        if not readings or not words:
            continue
        reading = hiragana(readings[0])
        if not re.fullmatch("[ぁ-ゖー]+", reading):
            continue
        entries.append((reading, words[0]))
    return entries


def exported(capture, fmt, work, *extra):
    path = os.path.join(work, f"{os.path.basename(capture)}.{fmt}")
    result = run("export", capture, "--format", fmt, "-o", path, *extra)
    data = read_file(path)
    check(data is not None, f"{os.path.basename(capture)}, {fmt}: written", result.stderr)
    return result, data or b""


def notes_of(stderr):
    """The notes of standard error by item number; None for a line of
    another shape."""
    notes = {}
    prefix = "velna-capture: dictionary item "
    for line in stderr.decode("utf-8").splitlines():
        if not line.startswith(prefix):
            return None
        number, _, what = line[len(prefix):].partition(" ")
        notes[int(number)] = what
    return notes


def check_mozc(what, data, entries):
    check(not data.startswith(b"\xef\xbb\xbf"), f"{what}, mozc: no byte-order mark")
    check(b"\r" not in data and data.endswith(b"\n"), f"{what}, mozc: LF line ends")
    lines = data.decode("utf-8").split("\n")[:-1]
    rows = [line.split("\t") for line in lines]
    check(all(len(row) == 4 for row in rows), f"{what}, mozc: four tab-separated columns", rows)
    check([(r[0], r[1]) for r in rows] == entries, f"{what}, mozc: every entry in order", rows)
    check(all(r[2] == "名詞" and r[3] == "" for r in rows),
          f"{what}, mozc: 名詞, no comment", rows)


MSIME_HEADER = ["!Microsoft IME Dictionary Tool", "!Version:", "!Format:WORDLIST",
                "!User Dictionary Name:", "!Output File Name:", "!DateTime:", ""]


def check_msime(what, data, entries):
    check(data.startswith(b"\xff\xfe"), f"{what}, msime: UTF-16LE byte-order mark")
    text = data[2:].decode("utf-16-le")
    check(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""),
          f"{what}, msime: CR LF line ends")
    lines = text.split("\r\n")[:-1]
    check(lines[:len(MSIME_HEADER)] == MSIME_HEADER, f"{what}, msime: the header lines",
          lines[:len(MSIME_HEADER)])
    rows = [line.split("\t") for line in lines[len(MSIME_HEADER):]]
    check(all(len(row) == 3 for row in rows), f"{what}, msime: three tab-separated columns", rows)
    check([(r[0], r[1]) for r in rows] == entries, f"{what}, msime: every entry in order", rows)
    check(all(r[2] == "名詞" for r in rows), f"{what}, msime: 名詞", rows)


def skk_word(candidate):
    """A word of an SKK dictionary: (concat "...") read back."""
    match = re.fullmatch(r'\(concat "(.*)"\)', candidate)
    if not match:
        return candidate
    return re.sub(r'\\([0-7]{3}|.)',
                  lambda m: chr(int(m.group(1), 8)) if len(m.group(1)) == 3 else m.group(1),
                  match.group(1))


def skk_entries(text):
    """(reading, word) of the okuri-nasi section, in the order written."""
    entries = []
    section = text.split(";; okuri-nasi entries.\n", 1)[-1]
    for line in section.splitlines():
        if line.startswith(";") or not line:
            continue
        reading, _, words = line.partition(" /")
        for candidate in words.rstrip("/").split("/"):
            entries.append((reading, skk_word(candidate)))
    return entries


def check_skk(what, data, entries, work):
    text = data.decode("utf-8")
    check(text.startswith(";; -*- mode: fundamental; coding: utf-8 -*-\n"),
          f"{what}, skk: the coding line first")
    check(";; okuri-nasi entries.\n" in text, f"{what}, skk: the okuri-nasi section")
    wanted = sorted(set(entries))
    check(sorted(skk_entries(text)) == wanted, f"{what}, skk: every word, once",
          skk_entries(text))
    if shutil.which("skkdic-expr2") is None or shutil.which("skkdic-sort") is None:
        print(f"skipped: {what}, skk: skkdic-expr2 and skkdic-sort (install skktools)")
        return
    path = os.path.join(work, "dictionary.skk")
    with open(path, "wb") as f:
        f.write(data)
    merged = subprocess.run(["skkdic-expr2", path], capture_output=True, timeout=60)
    check(merged.returncode == 0 and merged.stderr == b"", f"{what}, skkdic-expr2: reads it",
          merged.stderr)
    check(sorted(skk_entries(merged.stdout.decode("utf-8"))) == wanted,
          f"{what}, skkdic-expr2: every word comes back", merged.stdout.decode("utf-8"))
    resorted = subprocess.run(["skkdic-sort"], input=data, capture_output=True, timeout=60)
    body = text.split("\n", 1)[-1]  # skkdic-sort leaves the coding line out
    check(resorted.stdout.decode("utf-8") == body, f"{what}, skkdic-sort: already in its order",
          resorted.stdout.decode("utf-8"))


def anthy_dump(data, work):
    """What anthy-dic-tool --dump shows after --load of `data` into a fresh
    personal dictionary, run where the home of uid 0 is a scratch folder;
    None, with the reason, when that cannot be done here."""
    tool, unshare = shutil.which("anthy-dic-tool"), shutil.which("unshare")
    if tool is None:
        return None, "anthy-dic-tool is not installed (install anthy)"
    if unshare is None:
        return None, "unshare is not installed (util-linux)"
    home = tempfile.mkdtemp(prefix="anthy-home-", dir=work)
    os.makedirs(os.path.join(home, ".anthy"))
    # Anthy registers words only into a personal dictionary that exists.
    open(os.path.join(home, ".anthy", "private_words_default"), "w").close()
    source = os.path.join(work, "dictionary.anthy")
    with open(source, "wb") as f:
        f.write(data)
    namespace = [unshare, "--mount"] if os.geteuid() == 0 else \
        [unshare, "--user", "--map-root-user", "--mount"]
    script = ('mount --bind "$1" "$2" && "$3" --load < "$4" >/dev/null && '
              'exec "$3" --dump')
    probe = subprocess.run([*namespace, "true"], capture_output=True, timeout=60)
    if probe.returncode != 0:
        return None, "no mount namespace here: " + probe.stderr.decode(errors="replace").strip()
    result = subprocess.run([*namespace, "sh", "-c", script, "sh", home, pwd.getpwuid(0).pw_dir,
                             tool, source], capture_output=True, timeout=60)
    if result.returncode != 0:
        return "", "status %d: %s" % (result.returncode, result.stderr.decode(errors="replace"))
    return result.stdout.decode("utf-8"), ""


def check_anthy(what, data, entries, work):
    text = data.decode("utf-8")
    check("\r" not in text, f"{what}, anthy: LF line ends")
    heads = [tuple(block.split("\n", 1)[0].split(" 1 ", 1)) for block in text.split("\n\n")
             if block]
    check(heads == entries, f"{what}, anthy: every entry, reading 1 word", heads)
    dump, reason = anthy_dump(data, work)
    if dump is None:
        print(f"skipped: {what}, anthy-dic-tool: {reason}")
        return
    check(reason == "", f"{what}, anthy-dic-tool: loads and dumps", reason)
    dumped = sorted(tuple(line.split(" 1 ", 1)) for line in dump.splitlines()
                    if " 1 " in line and not line.startswith("#"))
    check(dumped == sorted(entries), f"{what}, anthy-dic-tool --dump: every word", dump)
    check("品詞\t=\t名詞" in dump, f"{what}, anthy-dic-tool: registered as nouns", dump)


def judge(what, capture, entries, notes, anthy_notes, work):
    for fmt, check_format in (("mozc", check_mozc), ("msime", check_msime),
                              ("skk", lambda w, d, e: check_skk(w, d, e, work)),
                              ("anthy", lambda w, d, e: check_anthy(w, d, e, work))):
        wanted = [e for e in entries if fmt != "anthy" or " " not in e[1]]
        told = {**notes, **(anthy_notes if fmt == "anthy" else {})}
        result, data = exported(capture, fmt, work)
        check(result.returncode == (1 if told else 0), f"{what}, {fmt}: status",
              result.returncode)
        check(notes_of(result.stderr) == told, f"{what}, {fmt}: the notes",
              result.stderr.decode(errors="replace"))
        check_format(what, data, wanted)


def main():
    with tempfile.TemporaryDirectory(prefix="dictionary-") as work:
        sample = expected_entries(SAMPLE_TXT)
        check(sample == [("さいとう", "齋藤"), ("わたなべ", "渡邊"), ("ごきげんよう", "ご機嫌よう")],
              "the sample text: three entries", sample)
        judge("sample", SAMPLE_VEL, sample, {}, {}, work)

        capture = build_checked(check, "tricky", TRICKY_TEXT, work, ENV)
        tricky = expected_entries(os.path.join(work, "tricky.txt"))
        check(len(tricky) == 8, "tricky: eight entries to write", tricky)
        judge("tricky", capture, tricky, TRICKY_NOTES, ANTHY_NOTES, work)

        # Standard input serves as well, and --pos names the part of speech.
        with open(SAMPLE_VEL, "rb") as f:
            piped = run("export", "-", "--format", "mozc", "--pos", "人名", stdin=f.read())
        check(piped.returncode == 0 and piped.stdout.decode("utf-8").split("\n")[0] ==
              "さいとう\t齋藤\t人名\t", "mozc --pos 人名 from standard input", piped.stdout)
        for args, message in (
                (["--format", "skk", "--pos", "名詞"], "export --pos is for --format mozc"),
                (["--format", "anthy", "--pos", "固有名詞"], "Anthy has no part of speech 固有名詞"),
                (["--format", "msime", "--pos", "動詞"], "unknown part of speech '動詞'"),
                (["--format", "csv", "--pos", "名詞"], "export --pos is for --format mozc")):
            refused = run("export", SAMPLE_VEL, *args)
            check(refused.returncode == 2 and message in refused.stderr.decode("utf-8")
                  and refused.stdout == b"", f"refused: {' '.join(args)}", refused.stderr)
    checks.finish()


if __name__ == "__main__":
    main()
