#!/usr/bin/env python3
"""The Windows programs' messages under Wine follow the user's UI language:
Wine takes it from the locale it starts under (LANG=ja_JP.UTF-8, the locale
made by localedef in the test's own folder and found through LOCPATH, gives
Japanese, 0411), and the catalogue built into the programs answers with the
Japanese help and refusals; LANGUAGE, when set, chooses first; LANG=C gives
English. Output to a pipe is UTF-8."""

import tempfile

from wine_support import Checks, run_steps
from e2e_support import locales_folder

checks = Checks()
check = checks.check

# What, the program and its arguments, the stream, the Japanese and the
# English start.
SAYINGS = [
    ("velna's help", "velna", ["--help"], "out", "使い方: velna [--device PATH]\n", "usage: velna [--device PATH]\n"),
    ("velna backup's help", "velna", ["backup", "--help"], "out", "使い方: velna backup NAME",
     "usage: velna backup NAME"),
    ("velna-capture's help", "velna-capture", ["--help"], "out", "使い方: velna-capture list NAME.VEL",
     "usage: velna-capture list NAME.VEL"),
    ("velna-capture's refusal", "velna-capture", ["frobnicate"], "err",
     "velna-capture: 不明なコマンド 'frobnicate' です\n詳しくは 'velna-capture --help' を実行してください。\n",
     "velna-capture: unknown command 'frobnicate'\nTry 'velna-capture --help' for more information.\n"),
    ("velna's refusal", "velna", ["backup"], "err", "velna: backup には NAME が必要です\n",
     "velna: backup needs a NAME\n"),
]


def test_languages(wine, work):
    locales = locales_folder(work, [("ja_JP.UTF-8", "UTF-8")], checks)
    cases = [
        ("LANG=ja_JP.UTF-8", {"LANG": "ja_JP.UTF-8", "LOCPATH": locales}, True),
        ("LANGUAGE=ja with LANG=C", {"LANG": "C", "LANGUAGE": "ja"}, True),
        ("LANG=C", {"LANG": "C"}, False),
        ("LANGUAGE=en with LANG=ja_JP.UTF-8", {"LANG": "ja_JP.UTF-8", "LOCPATH": locales, "LANGUAGE": "en"},
         False),
    ]
    with tempfile.TemporaryDirectory(dir=work) as cwd:
        for what, variables, japanese in cases:
            # A LANGUAGE or LC_ALL of the caller would choose instead.
            extra = {"LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": "", **variables}
            for name, program, args, stream, ja, en in SAYINGS:
                got = getattr(wine.run(program, *args, cwd=cwd, extra_env=extra), stream)
                expected = (ja if japanese else en).encode()
                check(got.startswith(expected),
                      f"{what}: {name} in {'Japanese' if japanese else 'English'}", got[:160])


def main():
    run_steps(checks, "messages", test_languages)


if __name__ == "__main__":
    main()
