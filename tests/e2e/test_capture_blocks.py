#!/usr/bin/env python3
"""velna-capture export --block of the sample capture: each block's CSV has
the columns named for what it holds and the sample's items under them (read
by Python's csv module), the telephone block imported by Debian's sqlite3;
--encoding sjis decodes as CP932 to the UTF-8 output's very text, and a
character CP932 cannot hold is refused with its item and code point, no
file written; one block's JSON holds that block alone, and build makes of it
a whole capture of that block, adding the transfer end; the usage errors."""

import csv
import io
import json
import os
import shutil
import subprocess
import tempfile

from e2e_support import SAMPLE_VEL, Checks, environment, run_capture

ENV = environment()

checks = Checks(report_passes=True)
check = checks.check

# Each block's header and rows in the sample.
BLOCKS = {
    "telephone": [
        ["item", "marked", "name", "reading", "telephone", "number", "postal code", "address"],
        ["1", "yes", "山田太郎", "ﾔﾏﾀﾞ ﾀﾛｳ", "℡090-1234-5678", "03-3211-4567", "", ""],
        ["2", "no", "佐藤花子", "ｻﾄｳ ﾊﾅｺ", "", "045-681-2230", "", ""],
        ["3", "no", "鈴木一郎（大阪支店）", "ｽｽﾞｷ ｲﾁﾛｳ", "", "06-6345-9012 内215", "", ""],
        ["4", "no", "高橋歯科医院", "ﾀｶﾊｼｼｶ", "", "0422-51-3388", "〒180-0004", "武蔵野市吉祥寺本町二丁目"],
        ["5", "yes", "ＡＢＣ商事\u3000経理部", "ｴｰﾋﾞｰｼｰ ｼｮｳｼﾞ", "", "03-5555-0199 代", "", ""],
    ],
    "memo": [
        ["item", "marked", "text", "text 2"],
        ["1", "no", "買い物：牛乳、卵、食パン、コーヒー豆", ""],
        ["2", "no", "会費\u3000年間１２，０００円", "12,000円 × 3 = 36,000円"],
        ["3", "yes", "駐車場は地下２階、Ｂ１４番", "B2F → B-14"],
    ],
    "dictionary": [
        ["item", "marked", "reading", "word"],
        ["1", "no", "ｻｲﾄｳ", "齋藤"],
        ["2", "no", "ﾜﾀﾅﾍﾞ", "渡邊"],
        ["3", "no", "ｺﾞｷｹﾞﾝﾖｳ", "ご機嫌よう"],
    ],
    "usercharacters": [
        ["item", "marked", "code", "pattern"],
        ["1", "no", "01", "0000018003C007E00FF01FF83FFC7FFE7FFE3FFC1FF80FF007E003C001800000"],
        ["2", "no", "02", "FFFF8001BFFDA005AFF5A815ABD5AA55AA55ABD5A815AFF5A005BFFD8001FFFF"],
    ],
    "schedule": [
        ["item", "marked", "date", "time", "end time", "text", "text 2"],
        ["1", "yes", "1997-04-08", "10:00", "", "1997年04月08日 10:00", "営業会議\u3000第２会議室"],
        ["2", "no", "1997-04-15", "18:30", "", "1997年04月15日 18:30", "歓迎会（新宿）会費５千円"],
        ["3", "no", "1997-05-03", "09:00", "", "1997年05月03日 09:00", "家族で箱根へ、ロマンスカー"],
    ],
    "cards": [
        ["item", "marked", "name", "reading", "company and title", "telephone", "postal code", "address"],
        ["1", "yes", "中村健二", "ﾅｶﾑﾗ ｹﾝｼﾞ", "株式会社ヴェルナ電機\u3000営業部長", "",
         "〒101-0021 ℡03-3251-7000", "東京都千代田区外神田一丁目"],
        ["2", "no", "小林美智子", "ｺﾊﾞﾔｼ ﾐﾁｺ", "小林デザイン事務所\u3000代表",
         "℡0466-22-1234 FAX0466-22-1235", "", ""],
    ],
}


def run(*args):
    return run_capture(*args, env=ENV)


def export(work, name, *args):
    """The bytes of an export to a file, or None (told) when it fails."""
    path = os.path.join(work, name)
    result = run("export", SAMPLE_VEL, "-o", path, *args)
    if not check(result.returncode == 0, f"{name}: status 0", result.stderr):
        return None
    with open(path, "rb") as f:
        return f.read()


def rows_of(text):
    return list(csv.reader(io.StringIO(text, newline="")))


def test_blocks(work):
    for kind, want in BLOCKS.items():
        data = export(work, f"{kind}.csv", "--format", "csv", "--block", kind)
        if data is None:
            continue
        rows = rows_of(data.decode("utf-8"))
        check(rows[0] == want[0], f"{kind}: the header names the columns", rows[0])
        check(rows[1:] == want[1:], f"{kind}: the block's items under them", rows[1:])
        check(data.endswith(b"\r\n") and data.count(b"\r\n") == len(want), f"{kind}: rows end in CR LF")
        sjis = export(work, f"{kind}-sjis.csv", "--format", "csv", "--block", kind, "--encoding", "sjis")
        if sjis is not None:
            check(sjis != data or data.isascii(), f"{kind}: --encoding sjis writes other bytes than UTF-8")
            check(sjis.decode("cp932") == data.decode("utf-8"), f"{kind}: CP932 decodes to the same text")
    whole = export(work, "whole.csv", "--format", "csv")
    whole_sjis = export(work, "whole-sjis.csv", "--format", "csv", "--encoding", "sjis")
    if whole is not None and whole_sjis is not None:
        check(whole_sjis.decode("cp932") == whole.decode("utf-8"),
              "the whole capture's CSV in CP932 decodes to the same text")
        check(rows_of(whole.decode("utf-8"))[0] == ["block", "item", "marked"] +
              [f"field {n}" for n in range(1, 6)], "without --block the CSV keeps its columns")


def test_sqlite(work):
    path = os.path.join(work, "telephone.csv")
    if not check(shutil.which("sqlite3") is not None, "sqlite3 reads the telephone block",
                 "sqlite3 is not installed"):
        return
    query = ('.import --csv ' + path + ' t\n'
             '.mode json\n'
             'SELECT * FROM t ORDER BY CAST(item AS INTEGER);\n')
    result = subprocess.run(["sqlite3", ":memory:"], input=query.encode(), capture_output=True,
                            env=ENV, timeout=120)
    check(result.returncode == 0 and not result.stderr, "sqlite3 .import: status 0", result.stderr)
    got = json.loads(result.stdout.decode() or "[]")
    header, rows = BLOCKS["telephone"][0], BLOCKS["telephone"][1:]
    check([list(row) for row in got] == [header] * len(rows) and
          [list(row.values()) for row in got] == rows,
          "sqlite3: the telephone block's columns and rows", got)


def test_refusal(work):
    document = {"format": "velna-capture", "version": 1, "blocks": [
        {"kind": "telephone", "mode": "00", "items": [
            {"fields": [{"kind": "double-byte", "text": "山田"}], "marked": False},
            {"fields": [{"kind": "double-byte", "text": "佐\ufffd", "codes": [None, "EB40"]}],
             "marked": False}]}],
        "finish": {}}
    source = os.path.join(work, "odd.json")
    with open(source, "w", encoding="utf-8") as f:
        json.dump(document, f)
    capture = os.path.join(work, "ODD.VEL")
    built = run("build", source, "-o", capture)
    check(built.returncode == 0, "a capture with a code that is no character: built", built.stderr)
    output = os.path.join(work, "odd.csv")
    for args in (["--block", "telephone"], []):
        result = run("export", capture, "--format", "csv", "--encoding", "sjis", "-o", output, *args)
        check(result.returncode == 2 and result.stderr ==
              b"velna-capture: cannot export the capture: telephone item 2: "
              b"U+FFFD has no form in CP932 (Shift-JIS)\n",
              f"sjis {args}: refused with the item and code point", (result.returncode, result.stderr))
        check(not os.path.exists(output), f"sjis {args}: no file written")
    utf8 = run("export", capture, "--format", "csv", "--block", "telephone")
    check(utf8.returncode == 0 and "佐\ufffd".encode() in utf8.stdout, "UTF-8 keeps it as U+FFFD",
          utf8.stdout)


def test_json(work):
    with open(os.path.join(work, "whole.json"), "wb") as f:
        f.write(run("export", SAMPLE_VEL, "--format", "json").stdout)
    with open(os.path.join(work, "whole.json"), encoding="utf-8") as f:
        whole = json.load(f)
    for kind in BLOCKS:
        data = export(work, f"{kind}.json", "--format", "json", "--block", kind)
        if data is None:
            continue
        document = json.loads(data)
        want = [block for block in whole["blocks"] if block.get("kind") == kind]
        check(document == {"format": "velna-capture", "version": 1, "blocks": want},
              f"{kind}.json: that block alone, without the end", document)
    capture = os.path.join(work, "CARDS.VEL")
    built = run("build", os.path.join(work, "cards.json"), "-o", capture)
    check(built.returncode == 0 and b"without a transfer end (finish); one is added" in built.stderr,
          "build takes one block's JSON, adding the transfer end", built.stderr)
    checked = run("check", capture)
    listed = checked.stdout.decode().splitlines()
    check(checked.returncode == 0 and
          "blocks: telephone 0 memo 0 dictionary 0 usercharacters 0 schedule 0 cards 1 calendar 0"
          in listed and "items: 2 (1 marked)" in listed and "ends with: transfer end" in listed,
          "its capture is whole and holds the cards alone", listed)


def test_usage():
    for args, reason in (
            (["--format", "vcard", "--block", "cards"], b"--block is for --format csv or json only"),
            (["--format", "csv", "--block", "Telephone"], b"unknown block 'Telephone'"),
            (["--format", "json", "--encoding", "sjis"], b"--encoding is for --format csv only"),
            (["--format", "csv", "--encoding", "cp932"], b"unknown encoding 'cp932' (utf8 or sjis)"),
            (["--format", "csv", "--encoding", "sjis", "--bom"], b"CP932 has no byte-order mark")):
        result = run("export", SAMPLE_VEL, *args)
        check(result.returncode == 2 and reason in result.stderr, f"usage: {args} refused, saying why",
              result.stderr)
    help_text = run("--help").stdout
    check(b"--block KIND" in help_text and b"--encoding ENCODING" in help_text, "the help names both")


def main():
    with tempfile.TemporaryDirectory(prefix="blocks-") as work:
        test_blocks(work)
        test_sqlite(work)
        test_refusal(work)
        test_json(work)
        test_usage()
    checks.finish()


if __name__ == "__main__":
    main()
