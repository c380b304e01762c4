#!/usr/bin/env python3
"""velna-capture export --format vcard judged by three importers this project
does not write, all of them Debian packages: Python's vobject
(python3-vobject), Perl's Text::vCard::Addressbook (libtext-vcard-perl) and
abook's own converter (abook). For the sample capture and for a telephone
book whose items lack names, each importer must keep every card, give every
card its name, and keep every telephone number of every item. A missing
importer fails the test, naming its package (scripts/setup --tests installs
them)."""

import configparser
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import (SAMPLE_TXT, SAMPLE_VEL, Checks, build_checked, environment, export_checked,
                         run_capture, text_format_items)

ENV = environment()

checks = Checks(report_passes=True)
check = checks.check

# A telephone book whose cards must be named by something other than a name:
# a reading, a number, a note. Its names and numbers as the importers must
# give them back.
NAMELESS_TEXT = """[telephone]
reading: ﾔﾏﾀﾞ ﾀﾛｳ
single: 03-1111-2222
end

single: 090-3333-4444
end

kanji: 　
single: FAX 06-5555-6666
end

kanji: 山田　花子
single: 080-7777-8888 045-999-0000
end
finish
"""
NAMELESS = [("ヤマダ タロウ", {"03-1111-2222"}), ("090-3333-4444", {"090-3333-4444"}),
            ("06-5555-6666", {"06-5555-6666"}), ("山田　花子", {"080-7777-8888", "045-999-0000"})]

PERL_READER = r"""
use strict;
use warnings;
use Text::vCard::Addressbook;
binmode STDOUT, ':encoding(UTF-8)';
my $book = Text::vCard::Addressbook->new(
    {source_file => $ARGV[0], encoding_in => 'UTF-8', encoding_out => 'UTF-8'});
for my $card ($book->vcards) {
    my $fn = $card->fullname // '';
    print "CARD\t$fn\n";
    for my $tel (@{$card->get({node_type => 'tel'}) || []}) {
        print "TEL\t", $tel->value, "\n";
    }
}
"""


def run(*args):
    return run_capture(*args, env=ENV)


def sample_cards():
    """The telephone and business-card items of the sample text: their
    first double-byte field (the name) and the words of their single-byte
    fields that are telephone numbers, perhaps after ℡, TEL or FAX."""
    cards = []
    for block, _, fields in text_format_items(SAMPLE_TXT):
        if block not in ("telephone", "cards"):
            continue
        name, numbers = None, set()
        for keyword, value in fields:
            if keyword == "kanji" and name is None:
                name = value
            elif keyword == "single":
                for word in value.split():
                    word = re.sub(r"^(℡|TEL|FAX)", "", word)
                    if re.fullmatch(r"[0-9()+-]+", word) and len(re.sub(r"\D", "", word)) >= 3:
                        numbers.add(word)
        cards.append((name, numbers))
    return cards


def read_vobject(path):
    try:
        import vobject
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import vobject
        except ImportError:
            return None, "python3-vobject is not installed"
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    cards = []
    for card in vobject.readComponents(text):
        fn = card.fn.value if "fn" in card.contents else ""
        cards.append((fn, {tel.value for tel in card.contents.get("tel", [])}))
    return cards, ""


def read_perl(path):
    if shutil.which("perl") is None:
        return None, "perl is not installed"
    probe = subprocess.run(["perl", "-MText::vCard::Addressbook", "-e", "1"], capture_output=True,
                           env=ENV, timeout=60)
    if probe.returncode != 0:
        return None, "libtext-vcard-perl is not installed (Text::vCard::Addressbook)"
    result = subprocess.run(["perl", "-e", PERL_READER, path], capture_output=True, env=ENV,
                            timeout=60)
    if result.returncode != 0 or result.stderr:
        return None, "Text::vCard::Addressbook failed: " + result.stderr.decode(errors="replace")
    cards = []
    for line in result.stdout.decode("utf-8").splitlines():
        kind, _, value = line.partition("\t")
        if kind == "CARD":
            cards.append((value, set()))
        elif kind == "TEL" and cards:
            cards[-1][1].add(value)
    return cards, ""


# abook's fields that hold a telephone number.
ABOOK_NUMBERS = ("phone", "workphone", "mobile", "fax")


def read_abook(path, work):
    if shutil.which("abook") is None:
        return None, "abook is not installed"
    # abook writes no file that is there already, and keeps its settings
    # under HOME: a fresh folder for each run.
    home = tempfile.mkdtemp(prefix="abook-", dir=work)
    converted = os.path.join(home, "converted.abook")
    result = subprocess.run(["abook", "--convert", "--informat", "vcard", "--infile", path,
                             "--outformat", "abook", "--outfile", converted],
                            capture_output=True, env={**ENV, "HOME": home}, timeout=60)
    if result.returncode != 0 or result.stdout or result.stderr:
        return None, f"abook --convert: status {result.returncode}, printed " + \
            repr(result.stdout + result.stderr)
    book = configparser.ConfigParser(interpolation=None, strict=False)
    with open(converted, encoding="utf-8") as f:
        book.read_file(f)
    if book.get("format", "program", fallback="") != "abook":
        return None, "abook wrote no address book of its format"
    cards = []
    for section in sorted((s for s in book.sections() if s.isdigit()), key=int):
        entry = book[section]
        cards.append((entry.get("name", ""),
                      {entry[key] for key in ABOOK_NUMBERS if entry.get(key)}))
    return cards, ""


def judge(what, path, expected, work):
    for importer, reader in (("vobject", read_vobject), ("Text::vCard", read_perl),
                             ("abook", lambda p: read_abook(p, work))):
        cards, missing = reader(path)
        if cards is None:
            check(False, f"{what}, {importer}: reads the export", missing)
            continue
        check(len(cards) == len(expected), f"{what}, {importer}: every card kept",
              f"{len(cards)} of {len(expected)}")
        names = [name for name, _ in cards]
        check(all(names) and names == [name for name, _ in expected],
              f"{what}, {importer}: every card named", names)
        kept = sum(len(numbers) for _, numbers in cards)
        for (name, numbers), (_, got) in zip(expected, cards):
            check(got == numbers, f"{what}, {importer}: every number of {name}", sorted(got))
        print(f"{what}, {importer}: {len(cards)} cards, {kept} numbers")


def exported(capture, work, name):
    return export_checked(check, capture, "vcard", os.path.join(work, name), ENV)


def main():
    with tempfile.TemporaryDirectory(prefix="vcard-") as work:
        expected = sample_cards()
        check(len(expected) == 7 and sum(len(n) for _, n in expected) == 9,
              "the sample text: seven cards with nine numbers", expected)
        judge("sample", exported(SAMPLE_VEL, work, "sample.vcf"), expected, work)

        capture = build_checked(check, "nameless", NAMELESS_TEXT, work, ENV)
        judge("nameless", exported(capture, work, "nameless.vcf"), NAMELESS, work)
    checks.finish()


if __name__ == "__main__":
    main()
