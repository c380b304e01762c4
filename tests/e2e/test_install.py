#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix: the three programs in bin/,
runnable from there and stripped (the build tree's own keep their symbols),
their manual pages in share/man/man1/, and the bash completion of all three
in share/bash-completion/completions/, which in a real bash completes
velna's subcommands, options, device paths and capture names,
velna-capture's commands, their options and file names, and
velna-organizer's options and their values.

Then the Debian package, as Debian's own tools build it: dpkg-buildpackage
-b -us -uc on a copy of the source tree, lintian on the .changes and the
.deb without a single error, and the .deb unpacked with dpkg-deb -x: its
programs run, stripped, its manual pages gzipped, its completion files,
README and examples (/usr/share/doc/velna) those of the source tree. The
package is checked in the plain build; a sanitizer build would build the
very same package again."""

import filecmp
import glob
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time

from e2e_support import BIN, SOURCE, Checks, environment, read_file

BUILD = os.path.dirname(os.path.abspath(BIN))
PROGRAMS = ["velna", "velna-organizer", "velna-capture"]
ENV = environment()
SERIAL_DEVICES = ["/dev/ttyS*", "/dev/ttyUSB*", "/dev/ttyACM*", "/dev/serial/by-id/*"]

checks = Checks(report_passes=True)
check = checks.check


def project_version():
    """The version in the top CMakeLists.txt's project()."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(velna VERSION ([0-9.]+)", f.read())
    return match.group(1) if match else None


def elf_sections(path):
    """The section names of a 64-bit little-endian ELF file, or None."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        return None
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    names_at = headers[shstrndx][4]
    names = []
    for header in headers:
        start = names_at + header[0]
        names.append(data[start:data.index(b"\0", start)].decode())
    return names


def stripped(path):
    """True when the ELF file has neither a symbol table nor debugging
    sections (a .gnu_debuglink to separate symbols is no debugging section)."""
    sections = elf_sections(path)
    return sections is not None and ".symtab" not in sections \
        and not any(name.startswith(".debug_") for name in sections)


def cached(name):
    """The value of a variable in the build's CMakeCache.txt, or None."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


def readline_words(line):
    """The words bash hands a completion function for `line`: split at
    blanks, and at '=' and ':' (COMP_WORDBREAKS), which stand as words of
    their own; a line ending in a blank ends in an empty word."""
    words = []
    for word in line.split(" "):
        words.extend(re.findall(r"[=:]+|[^=:]+", word) or [""])
    return words


def complete(script, words, cwd, function="_velna", path=None):
    """The words bash's completion offers for the command line `words`, the
    last of them being completed."""
    line = " ".join(f"'{w}'" for w in words)
    program = (f"source '{script}'; COMP_WORDS=({line}); COMP_CWORD={len(words) - 1}; "
               f"{function}; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
    env = dict(ENV) if path is None else {**ENV, "PATH": path + os.pathsep + ENV["PATH"]}
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", program], capture_output=True,
                            cwd=cwd, env=env, timeout=60)
    return sorted(w for w in result.stdout.decode().split("\n") if w)


def serial_only(prefix):
    """The serial devices there are whose paths start with `prefix`."""
    return sorted(d for pattern in SERIAL_DEVICES for d in glob.glob(pattern)
                  if os.path.exists(d) and d.startswith(prefix))


def serial_devices(prefix):
    """What the completion of a device offers for `prefix`: the serial
    devices; when none matches and something is typed, the file names."""
    found = serial_only(prefix)
    if found or not prefix:
        return found
    return sorted(glob.glob(glob.escape(prefix) + "*"))


def check_cases(script, function, cases, cwd, path=None):
    for line, expected in cases:
        got = complete(script, readline_words(line), cwd, function, path)
        check(got == sorted(expected), f"completion of '{line}'", f"{got!r}, expected {expected!r}")


def check_completion(script):
    check(os.path.isfile(script), "bash completion installed")
    with tempfile.TemporaryDirectory(prefix="complete-") as cwd:
        for name in ("TEL.VEL", "TEL.MON", "MEMO.VEL", "notes.txt"):
            open(os.path.join(cwd, name), "w").close()
        cases = [
            (["velna", ""], ["backup", "devices", "restore"]),
            (["velna", "re"], ["restore"]),
            (["velna", "restore", "--f"], ["--force"]),
            (["velna", "backup", "--"], ["--backup", "--device", "--help", "--progress", "--quiet", "--timeout"]),
            (["velna", "restore", ""], ["MEMO", "TEL"]),
            (["velna", "-d", "/dev/null", "backup", "T"], ["TEL"]),
        ]
        for words, expected in cases:
            got = complete(script, words, cwd)
            check(got == expected, "completion of " + " ".join(words), repr(got))
        devices = complete(script, ["velna", "backup", "T", "-d", "/dev/tty"], cwd)
        check(all(d.startswith("/dev/tty") and os.path.exists(d) for d in devices),
              "completion of -d offers serial devices", repr(devices))
        # The device option, however it is written, offers the serial
        # devices (never the captures of the current folder); a path that no
        # serial device starts with is completed as a file name.
        check_cases(script, "_velna", [
            ("velna backup --device=", serial_devices("")),
            ("velna backup -d ", serial_devices("")),
            ("velna restore --device=/dev/tty", serial_devices("/dev/tty")),
            ("velna --device /dev/tty", serial_devices("/dev/tty")),
            ("velna -d/dev/tty", ["-d" + d for d in serial_devices("/dev/tty")]),
            ("velna backup -d /dev/nul", ["/dev/null"]),
            ("velna --device=/dev/null backup T", ["TEL"]),
            ("velna --device=/dev/null re", ["restore"]),
            ("velna backup TEL --timeout=", ["0", "120", "30", "600"]),
            ("velna backup TEL --backup=", ["existing", "numbered", "simple"]),
            ("velna backup TEL --backup=n", ["numbered"]),
            ("velna backup --backup T", ["TEL"]),
        ], cwd)


def check_capture_completion(script):
    check(os.path.isfile(script), "velna-capture's bash completion installed")
    with tempfile.TemporaryDirectory(prefix="complete-") as cwd:
        for name in ("TEL.VEL", "TEL.MON", "MEMO.VEL", "notes.txt"):
            open(os.path.join(cwd, name), "w").close()
        os.mkdir(os.path.join(cwd, "saved"))
        check_cases(script, "_velna_capture", [
            ("velna-capture ", ["build", "check", "diff", "export", "list"]),
            ("velna-capture e", ["export"]),
            ("velna-capture --", ["--help", "--version"]),
            ("velna-capture list --", ["--help", "--output", "--sjis", "--utf8", "--version"]),
            ("velna-capture check -", ["--help", "--version"]),
            ("velna-capture diff TEL.VEL --", ["--help", "--version"]),
            ("velna-capture build --", ["--as-written", "--from", "--help", "--onto",
                                        "--output", "--quiet", "--version"]),
            ("velna-capture build notes.txt --from ", ["anthy", "ics", "json", "mozc", "msime", "skk",
                                                       "text", "vcard"]),
            ("velna-capture build notes.txt --onto T", ["TEL.MON", "TEL.VEL"]),
            ("velna-capture export --", ["--block", "--bom", "--encoding", "--format", "--help", "--output",
                                         "--pos", "--version"]),
            ("velna-capture export TEL.VEL --block ", ["calendar", "cards", "dictionary", "memo",
                                                       "schedule", "telephone", "usercharacters"]),
            ("velna-capture export TEL.VEL --encoding ", ["sjis", "utf8"]),
            ("velna-capture export TEL.VEL --format ", ["anthy", "csv", "html", "ics", "json", "mozc",
                                                        "msime", "skk", "vcard"]),
            ("velna-capture export TEL.VEL --format=m", ["mozc", "msime"]),
            ("velna-capture export TEL.VEL --format=v", ["vcard"]),
            ("velna-capture list T", ["TEL.MON", "TEL.VEL"]),
            ("velna-capture diff TEL.VEL M", ["MEMO.VEL"]),
            ("velna-capture check sa", ["saved"]),
            ("velna-capture build notes.txt -o T", ["TEL.MON", "TEL.VEL"]),
            ("velna-capture build notes.txt --output=M", ["MEMO.VEL"]),
            ("velna-capture export --format csv -o n", ["notes.txt"]),
        ], cwd)


def check_organizer_completion(script, bin_dir):
    check(os.path.isfile(script), "velna-organizer's bash completion installed")
    with tempfile.TemporaryDirectory(prefix="complete-") as cwd:
        for name in ("TEL.VEL", "TEL.MON", "MEMO.VEL", "notes.txt"):
            open(os.path.join(cwd, name), "w").close()
        check_cases(script, "_velna_organizer", [
            ("velna-organizer --", ["--", "--answer", "--data", "--export", "--fault", "--help",
                                    "--keep-data", "--link", "--log", "--mode", "--pause-every",
                                    "--save", "--sessions", "--speed", "--version"]),
            ("velna-organizer --ke", ["--keep-data"]),
            ("velna-organizer --data T", ["TEL.MON", "TEL.VEL"]),
            ("velna-organizer --export=M", ["MEMO.VEL"]),
            ("velna-organizer --data TEL.VEL --log n", ["notes.txt"]),
            ("velna-organizer --mode ", ["backup", "restore"]),
            ("velna-organizer --link /dev/null --mode=r", ["restore"]),
            ("velna-organizer --link=", serial_devices("")),
            ("velna-organizer --link /dev/nul", ["/dev/null"]),
            ("velna-organizer --speed m", ["max"]),
            ("velna-organizer --fault wr", ["wrong-answer:"]),
            ("velna-organizer --data TEL.VEL -- velna-cap", ["velna-capture"]),
            ("velna-organizer -- velna backup T", ["TEL.MON", "TEL.VEL"]),
        ], cwd, path=bin_dir)


def check_cmake_install():
    with tempfile.TemporaryDirectory(prefix="install-") as prefix:
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                                capture_output=True, env=ENV, timeout=300)
        check(result.returncode == 0, "cmake --install succeeds",
              (result.stdout + result.stderr).decode(errors="replace"))
        strip = cached("VELNA_INSTALL_STRIP") in ("ON", "TRUE", "1", "YES")
        for program in PROGRAMS:
            path = os.path.join(prefix, "bin", program)
            check(os.path.isfile(path) and os.access(path, os.X_OK), f"bin/{program} installed")
            page = os.path.join(prefix, "share", "man", "man1", program + ".1")
            check(os.path.isfile(page) and filecmp.cmp(page, os.path.join(SOURCE, "man", program + ".1"),
                                                       shallow=False),
                  f"share/man/man1/{program}.1 installed")
            if os.path.isfile(path):
                check(stripped(path) == strip,
                      f"bin/{program} {'stripped' if strip else 'left as built'} by a plain "
                      f"cmake --install (VELNA_INSTALL_STRIP {'ON' if strip else 'OFF'})",
                      repr(elf_sections(path)))
            built = os.path.join(BUILD, "bin", program)
            check(not stripped(built), f"the build tree's {program} keeps its symbols")
            completion = os.path.join(prefix, "share", "bash-completion", "completions", program)
            check(os.path.isfile(completion)
                  and filecmp.cmp(completion, os.path.join(SOURCE, "completion", program), shallow=False),
                  f"share/bash-completion/completions/{program} installed")
        version = subprocess.run([os.path.join(prefix, "bin", "velna"), "--version"],
                                 capture_output=True, env=ENV, timeout=60)
        check(version.returncode == 0 and b"2.12" in version.stdout, "the installed velna runs")
        capture = subprocess.run([os.path.join(prefix, "bin", "velna-capture"), "--version"],
                                 capture_output=True, env=ENV, timeout=60)
        check(capture.stdout == b"velna-capture 2.12\n", "the installed velna-capture runs")
        check_messages_installed(prefix, compressed=False)
        completions = os.path.join(prefix, "share", "bash-completion", "completions")
        check_completion(os.path.join(completions, "velna"))
        check_capture_completion(os.path.join(completions, "velna-capture"))
        check_organizer_completion(os.path.join(completions, "velna-organizer"),
                                   os.path.join(prefix, "bin"))


def check_messages_installed(prefix, compressed):
    """The Japanese catalogue and manual pages under PREFIX/share, where the
    installed programs and `man -L ja` find them: velna --help in Japanese
    under LANGUAGE=ja (C.UTF-8 is no C locale to gettext, so LANGUAGE
    counts), the pages gzipped in the package."""
    catalogue = os.path.join(prefix, "share", "locale", "ja", "LC_MESSAGES", "velna.mo")
    check(os.path.isfile(catalogue), f"{os.path.relpath(catalogue, prefix)} installed")
    for program in PROGRAMS:
        page = os.path.join(prefix, "share", "man", "ja", "man1", program + (".1.gz" if compressed else ".1"))
        with open(os.path.join(SOURCE, "man", "ja", program + ".1"), "rb") as f:
            source_page = f.read()
        got = gzip.open(page).read() if compressed and os.path.isfile(page) else read_file(page)
        check(got == source_page, f"the Japanese man page {os.path.relpath(page, prefix)} installed")
    # man-db looks in a tree's language folders for MANPATH, not for -M.
    shown = subprocess.run(["man", "-L", "ja", "velna"], capture_output=True, timeout=60,
                           env=dict(ENV, LC_ALL="C.UTF-8", MANPATH=os.path.join(prefix, "share", "man"),
                                    MANPAGER="cat", MANWIDTH="80"))
    check(shown.returncode == 0 and "名前" in shown.stdout.decode(errors="replace"),
          "man -L ja velna finds the Japanese page", shown.stderr.decode(errors="replace"))
    helped = subprocess.run([os.path.join(prefix, "bin", "velna"), "--help"], capture_output=True,
                            env=dict(ENV, LC_ALL="C.UTF-8", LANGUAGE="ja"), timeout=60)
    check(helped.stdout.startswith("使い方: velna".encode()),
          "the installed velna finds its catalogue: its help in Japanese under LANGUAGE=ja", helped.stdout[:80])


def source_copy(destination):
    """The source tree copied to `destination`, without git's data and the
    build folders at its top."""
    top = os.path.realpath(SOURCE)

    def ignored(folder, names):
        skip = {n for n in names if n in ("__pycache__",) or n.endswith(".pyc")}
        if os.path.realpath(folder) == top:
            skip |= {n for n in names
                     if n == ".git" or (os.path.isdir(os.path.join(folder, n))
                                        and (n.startswith("build") or n.startswith("obj-")))}
        return skip

    shutil.copytree(top, destination, symlinks=True, ignore=ignored)


def installed_text(path):
    """The bytes of a file the package installs, gzipped by dh_compress or not."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return f.read()


def check_package_documents(doc):
    """The README and the examples under /usr/share/doc/velna, each the
    source tree's own bytes (gzipped where dh_compress gzips it)."""
    readmes = glob.glob(os.path.join(doc, "README*"))
    with open(os.path.join(SOURCE, "README.md"), "rb") as f:
        readme = f.read()
    check(len(readmes) == 1 and installed_text(readmes[0]) == readme,
          "the package's /usr/share/doc/velna/README.md, the source tree's", repr(readmes))
    examples = os.path.join(doc, "examples")
    for name in sorted(os.listdir(os.path.join(SOURCE, "examples"))):
        found = glob.glob(os.path.join(examples, glob.escape(name)) + "*")
        with open(os.path.join(SOURCE, "examples", name), "rb") as f:
            source = f.read()
        check(len(found) == 1 and installed_text(found[0]) == source,
              f"the package's /usr/share/doc/velna/examples/{name}, the source tree's", repr(found))


def check_package():
    missing = [package for package in ("debhelper", "lintian")
               if subprocess.run(["dpkg", "-s", package], capture_output=True).returncode != 0]
    if not check(not missing, "the Debian packaging tools are installed",
                 f"missing: {' '.join(missing)} (scripts/setup --tests installs them)"):
        return
    version = project_version()
    with tempfile.TemporaryDirectory(prefix="package-") as scratch:
        tree = os.path.join(scratch, "velna")
        source_copy(tree)
        env = {**ENV, "HOME": scratch}
        started = time.monotonic()
        try:
            result = subprocess.run(["dpkg-buildpackage", "-b", "-us", "-uc"], cwd=tree,
                                    capture_output=True, env=env, timeout=480)
        except subprocess.TimeoutExpired:
            check(False, "dpkg-buildpackage -b -us -uc builds the package", "within 480 s")
            return
        seconds = time.monotonic() - started
        output = (result.stdout + result.stderr).decode(errors="replace")
        if not check(result.returncode == 0, f"dpkg-buildpackage -b -us -uc builds the package "
                     f"({seconds:.0f} s)", output[-6000:]):
            return
        debs = glob.glob(os.path.join(scratch, "velna_*.deb"))
        changes = glob.glob(os.path.join(scratch, "velna_*.changes"))
        if not check(len(debs) == 1 and len(changes) == 1, "one .deb and one .changes built",
                     repr(os.listdir(scratch))):
            return
        deb = debs[0]

        lintian = subprocess.run(["lintian", "--fail-on", "error", changes[0], deb],
                                 capture_output=True, env=env, timeout=300)
        report = lintian.stdout.decode(errors="replace")
        print("lintian:", report.strip() or "nothing to report")
        errors = [line for line in report.split("\n") if line.startswith("E: ")]
        check(lintian.returncode == 0 and not errors, "lintian reports no error",
              "\n".join(errors) + lintian.stderr.decode(errors="replace"))

        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends"):
            fields[name] = subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True,
                                          env=env, timeout=60).stdout.decode().strip()
        check(fields["Package"] == "velna" and fields["Version"] == version,
              f"the package is velna {version}, the project's version", repr(fields))
        check("libc6" in fields["Depends"], "the package depends on the C library", repr(fields))

        root = os.path.join(scratch, "root")
        result = subprocess.run(["dpkg-deb", "-x", deb, root], capture_output=True, env=env,
                                timeout=120)
        if not check(result.returncode == 0, "dpkg-deb -x unpacks the package",
                     result.stderr.decode(errors="replace")):
            return
        bin_dir = os.path.join(root, "usr", "bin")
        check(sorted(os.listdir(bin_dir)) == sorted(PROGRAMS), "the package's usr/bin holds the programs",
              repr(os.listdir(bin_dir)))
        for program in PROGRAMS:
            path = os.path.join(bin_dir, program)
            if not check(os.access(path, os.X_OK), f"usr/bin/{program} in the package"):
                continue
            check(stripped(path), f"the package's {program} is stripped", repr(elf_sections(path)))
            page = os.path.join(root, "usr", "share", "man", "man1", program + ".1.gz")
            with open(os.path.join(SOURCE, "man", program + ".1"), "rb") as f:
                source_page = f.read()
            check(os.path.isfile(page) and gzip.open(page).read() == source_page,
                  f"the package's man page {program}.1.gz, gzipped")
            completion = os.path.join(root, "usr", "share", "bash-completion", "completions", program)
            check(os.path.isfile(completion)
                  and filecmp.cmp(completion, os.path.join(SOURCE, "completion", program), shallow=False),
                  f"the package's bash completion of {program}")
        runs = [
            (["velna", "--version"], lambda out: out == f"velna {version}\n".encode()),
            (["velna-capture", "--help"], lambda out: out.startswith(b"usage: velna-capture list")),
            (["velna-organizer", "--help"], lambda out: out.startswith(b"usage: velna-organizer")),
        ]
        for args, good in runs:
            run = subprocess.run([os.path.join(bin_dir, args[0]), *args[1:]], capture_output=True,
                                 env=ENV, timeout=60)
            check(run.returncode == 0 and good(run.stdout), f"the package's {' '.join(args)} runs",
                  (run.stdout + run.stderr).decode(errors="replace"))
        check_messages_installed(os.path.join(root, "usr"), compressed=True)
        check_package_documents(os.path.join(root, "usr", "share", "doc", "velna"))
        copyright_file = os.path.join(root, "usr", "share", "doc", "velna", "copyright")
        with open(copyright_file, encoding="utf-8") as f:
            text = f.read()
        check(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
              and "Copyright: 2026 the velna developers" in text,
              "the package's copyright file, machine-readable")


def main():
    check_cmake_install()
    if os.environ.get("VELNA_SANITIZE", "OFF").upper() in ("ON", "TRUE", "1", "YES"):
        print("note: the Debian package is built and checked in the plain build")
    else:
        check_package()
    checks.finish()


if __name__ == "__main__":
    main()
