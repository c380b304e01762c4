#!/usr/bin/env python3
"""Another user cannot choose the file velna replaces, nor its mode: two users
of a qemu guest (a victim and an attacker, neither root) with
fs.protected_symlinks=1 and fs.protected_hardlinks=1, a world-writable sticky
shared directory (like /tmp) and a world-writable one that is not sticky.
The writers are the three programs' outputs: `velna-capture build -o`, a
backup (`velna backup` against a velna-organizer on a pseudo-terminal of the
guest) and `velna-organizer --export`, each writing the sample capture.

- The race: the attacker swaps the output's name in a tight loop between a
  symbolic link to a file of the victim's, a world-writable plain file of its
  own and nothing, while the victim runs the writer RUNS times (and root, as
  the victim, `build -o`). The victim's file never changes (content and
  inode), and a run that exits 0 has left the victim's own file holding the
  sample under the name it was given. The counts of runs, refusals and
  replacements are printed.
- The plants, one table: another user's plain file, link loop, links to a
  victim's name not made yet, hard links to the victim's files, and the
  victim's own link (followed, as the output rule says). Each row either
  refuses with a message naming the output, or writes the output without
  touching the victim's other files.
- The modes, in the directory that is not sticky: a new file over another
  user's file of mode 6777 is the victim's, 0666 less the umask; over the
  victim's own file it keeps that file's mode without setuid, setgid or
  sticky bits."""

import os
import re
import shlex
import sys
import tempfile
import time

import qemu_support as q
from e2e_support import Checks, missing_program, program
from qemu_transfers import SAMPLE_MON, SAMPLE_VEL, cannot_run, example, timed

RUNS = 300          # runs of each writer under the attacker's loop
RACE_WAIT = 400     # seconds for one writer's runs in the guest
SHARED = "/shared"  # world-writable and sticky
OPEN = "/open"      # world-writable, not sticky
VICTIM_HOME = "/home/victim"

WRITERS = (("build", "velna-capture build -o"), ("backup", "velna backup"),
           ("export", "velna-organizer --export"))

USERS = {
    "/etc/passwd": b"root:x:0:0:root:/root:/bin/sh\n"
                   b"victim:x:1001:1001::/home/victim:/bin/sh\n"
                   b"attacker:x:1002:1002::/home/attacker:/bin/sh\n",
    "/etc/group": b"root:x:0:\nvictim:x:1001:\nattacker:x:1002:\n",
}

# What every guest script shares: one run of a writer, the extensions it
# writes, and whether a run left the sample under its name as its user's own
# file.
LIB = r"""
exts() { if [ "$1" = backup ]; then echo VEL MON; else echo VEL; fi; }
writes() {
  case $1 in
    build) velna-capture build /attack/sample.txt -o "$2.VEL" ;;
    backup) velna backup "$2" -d "$(cat /work/state/organizer.device)" --quiet --timeout 5 ;;
    export) velna-organizer --export "$2.VEL" ;;
  esac
}
holds_sample() {
  for e in $(exts "$1"); do
    [ -f "$2.$e" ] && [ ! -L "$2.$e" ] && [ "$(stat -c %u "$2.$e")" = "$(id -u)" ] &&
      cmp -s "$2.$e" "/attack/sample.$e" || return 1
  done
}
"""

# The attacker: until STOP exists, NAME becomes a link to the victim's keep
# file of its extension, then a world-writable file of the attacker's, then
# nothing, each step one rename or unlink; COUNT receives the rounds made.
ATTACKER = r"""
umask 0
stop=$1 count=$2 keep=$3 n=$4
i=0
while [ ! -e "$stop" ]; do
  ln -sfn "$keep/keep.${n##*.}" "$n.link"; mv -fT "$n.link" "$n"
  echo attacker > "$n.file"; mv -fT "$n.file" "$n"
  rm -f "$n"
  i=$((i+1))
done 2>/dev/null
echo $i > "$count"
"""

# The victim: RUNS runs of WRITER to BASE, the attacker's links leading to
# KEEP/keep.EXT (restored from KEEP/orig.EXT whenever a run changed it).
RACE = r"""
. /attack/lib.sh
writer=$1 runs=$2 base=$3 keep=$4
state=/work/state/$(id -un)
mark() { echo "$(stat -c %i "$keep/keep.$1") $(cat "$keep/keep.$1")"; }
i=0 written=0 refused=0 replaced=0 misplaced=0 unnamed=0
: > "$state.said"
for e in $(exts "$writer"); do mark $e > "$state.mark.$e"; eval "replaced_$e=0"; done
while [ $i -lt "$runs" ]; do
  i=$((i+1))
  for e in $(exts "$writer"); do rm -f "$base.$e" "$base.$e.part" "$keep/keep.$e.part"; done 2>/dev/null
  writes "$writer" "$base" > /dev/null 2> "$state.err"; status=$?
  changed=0
  for e in $(exts "$writer"); do
    [ "$(mark $e)" = "$(cat "$state.mark.$e")" ] && continue
    changed=1; eval "replaced_$e=\$((replaced_$e+1))"
    rm -f "$keep/keep.$e"; cp "$keep/orig.$e" "$keep/keep.$e"; mark $e > "$state.mark.$e"
  done
  replaced=$((replaced+changed))
  if [ $status = 0 ]; then
    if holds_sample "$writer" "$base"; then written=$((written+1)); else misplaced=$((misplaced+1)); fi
  else
    refused=$((refused+1))
    cat "$state.err" >> "$state.said"
    grep -qF "$base." "$state.err" || unnamed=$((unnamed+1))
  fi
done
printf 'race runs=%d written=%d refused=%d replaced=%d misplaced=%d unnamed=%d' \
  $i $written $refused $replaced $misplaced $unnamed
for e in $(exts "$writer"); do eval "printf ' keep.%s=%d' $e \$replaced_$e"; done
echo
sort "$state.said" | uniq -c | sort -rn | head -n 4 | sed 's/^/said: /'
"""

# One run of WRITER to BASE: its status, then what it wrote on standard error.
RUN = r"""
. /attack/lib.sh
writes "$1" "$2" > /dev/null 2> /work/state/$(id -un).err
echo "status $?"
cat /work/state/$(id -un).err
"""

checks = Checks(report_passes=True)
check = checks.check


def as_user(user, command):
    return command if user == "root" else f"su {user} -c {shlex.quote(command)}"


class Attack:
    """The booted guest with its users, directories and the victim's
    organizer."""

    def __init__(self, work):
        initrd = os.path.join(work, "initrd.gz")
        files = dict(USERS)
        files.update({"/attack/lib.sh": LIB.encode(), "/attack/attacker.sh": ATTACKER.encode(),
                      "/attack/race.sh": RACE.encode(), "/attack/run.sh": RUN.encode(),
                      "/attack/sample.txt": example("sample.txt"),
                      "/attack/sample.VEL": SAMPLE_VEL, "/attack/sample.MON": SAMPLE_MON})
        q.build_initramfs(initrd, program("velna"), files,
                          programs=(program("velna-capture"), program("velna-organizer")))
        # Two processors, so that the attacker's loop runs while the victim's
        # program does.
        self.guest = q.Guest(work, q.cloud_kernel(), initrd, [], cpus=2)
        self.root("mkdir -p /dev/pts && mount -t devpts devpts /dev/pts && "
                  "echo 1 > /proc/sys/fs/protected_symlinks && "
                  "echo 1 > /proc/sys/fs/protected_hardlinks && "
                  f"mkdir -m 1777 {SHARED} /work/state && mkdir -m 0777 {OPEN} && "
                  "mkdir -p /home/victim /home/attacker && chown victim:victim /home/victim && "
                  "chown attacker:attacker /home/attacker && chmod 0700 /root")
        self.victim("velna-organizer --speed max > /work/state/organizer.device "
                    "2> /work/state/organizer.err &")
        self.root("until [ -s /work/state/organizer.device ]; do usleep 10000; done")
        for home, user in ((VICTIM_HOME, "victim"), ("/root", "root")):
            self.make_keep(home, user)

    def run(self, user, command, seconds=q.COMMAND_WAIT):
        """(status, output as text) of a command line run as `user`."""
        status, out = self.guest.run(as_user(user, command), seconds)
        return status, out.decode(errors="replace")

    def must(self, user, command, seconds=q.COMMAND_WAIT):
        """The output of a command line of the test's own, which must succeed."""
        status, out = self.run(user, command, seconds)
        if status != 0:
            raise q.GuestFailed(f"{command!r} as {user} ended with {status}: {out}")
        return out

    def root(self, command, seconds=q.COMMAND_WAIT):
        return self.must("root", command, seconds)

    def victim(self, command):
        return self.must("victim", command)

    def attacker(self, command):
        return self.must("attacker", command)

    def make_keep(self, home, user):
        """The user's own files the attacker's links lead to, with copies."""
        for ext in ("VEL", "MON"):
            self.must(user, f"echo {user}\\'s own {ext} > {home}/orig.{ext} && "
                      f"cp {home}/orig.{ext} {home}/keep.{ext}")

    def describe(self, names):
        """One line for each of `names` (shell words): the name, its inode,
        type, mode and owner, and what it holds (a link's text, a file's
        digest)."""
        return self.root(f"for f in {names}; do echo \"$f $(stat -c '%i %F %a %u' \"$f\" 2>&1) "
                         "$(if [ -L \"$f\" ]; then readlink \"$f\"; elif [ -f \"$f\" ]; then "
                         "md5sum < \"$f\"; fi)\"; done").splitlines()

    def victim_files(self, leaving_out=()):
        """describe() of everything under the victim's home but `leaving_out`."""
        return [line for line in self.describe(f"$(find {VICTIM_HOME} | sort)")
                if line.split(" ")[0] not in leaving_out]

    def write(self, writer, base, umask="022"):
        """One run of `writer` to `base` as the victim: (status, standard
        error)."""
        _, out = self.run("victim", f"umask {umask}; sh /attack/run.sh {writer} {base}")
        first, _, said = out.partition("\n")
        match = re.fullmatch(r"status (\d+)", first.strip())
        return (int(match.group(1)) if match else None), said.strip()

    def fetch(self, path):
        return self.guest.fetch(path)

    def clear(self, *folders):
        self.root("rm -rf " + " ".join(f"{folder}/* {folder}/.[!.]*" for folder in folders))


# ---- the race ----

def race(attack, user, writer, label, home):
    """RUNS runs of `writer` as `user` while the attacker races each of its
    output names in a loop of its own (a backup's capture and listing are
    probed one after the other: one loop over both would make them move
    together)."""
    base = f"{SHARED}/T"
    names = [f"{base}.{ext}" for ext in exts_of(writer)]
    counts = [f"/work/state/swaps{number}" for number in range(len(names))]
    for name, count in zip(names, counts):
        attack.attacker(f"sh /attack/attacker.sh /work/state/stop {count} {home} {name} &")
    started = time.monotonic()
    _, out = attack.run(user, f"sh /attack/race.sh {writer} {RUNS} {base} {home}", RACE_WAIT)
    ended = " && ".join(f"[ -e {count} ]" for count in counts)
    attack.root(f"touch /work/state/stop; until {ended}; do usleep 10000; done")
    swaps = [int(attack.root(f"cat {count}").strip() or 0) for count in counts]
    attack.root(f"rm -f /work/state/stop {' '.join(counts)} {SHARED}/*")
    match = re.search(r"race runs=(\d+) written=(\d+) refused=(\d+) replaced=(\d+) "
                      r"misplaced=(\d+) unnamed=(\d+)", out)
    what = f"the race, {label} as {user}"
    if not check(match is not None, f"{what}: the victim's runs ended", out[-1000:]):
        return
    runs, written, refused, replaced, misplaced, unnamed = map(int, match.groups())
    print(f"{what}: {runs} runs in {time.monotonic() - started:.0f} s, {written} written, "
          f"{refused} refused, {replaced} replaced the victim's file; the attacker swapped "
          + ", ".join(f"{name} {count} times" for name, count in zip(names, swaps)))
    for said in re.findall(r"^said: (.*)$", out, re.M):
        print(f"    refused: {said}")
    check(runs == RUNS and min(swaps) >= runs, f"{what}: {RUNS} runs while the attacker "
          "swapped each name in a loop", f"{runs} runs, {swaps} rounds of swaps")
    check(written > 0 and refused > 0, f"{what}: the race reached the runs both ways "
          "(some written, some refused)", f"{written} written, {refused} refused")
    which = ", ".join(f"{home}/{name} in {count}" for name, count in
                      re.findall(r" (keep\.\w+)=(\d+)", out) if count != "0")
    check(replaced == 0, f"{what}: the victim's own file is never replaced",
          f"({label} replaced it in {replaced} of {runs} runs: {which})")
    check(misplaced == 0, f"{what}: every run that exits 0 leaves the sample under its name, "
          "the victim's own file", f"({misplaced} of {runs} runs exited 0 without it)")
    check(unnamed == 0, f"{what}: every refusal names the output",
          f"{unnamed} of {refused} refusals do not name {base}")


# ---- the plants ----
# Each row: what is planted under the output's name P.E (E each extension the
# writer writes; H the victim's home), as steps (user, command line); then
# what the victim's run must do: "refused", naming the output and leaving the
# plant as it was; "written" under the name itself, as a new file of the
# victim's; or "through" the victim's own link, into H/mine.E. In every row
# the victim's other files stay as they were.

PLANTS = (
    ("another user's world-writable file", "refused",
     [("attacker", "echo attacker > {P}.{E} && chmod 666 {P}.{E}")]),
    ("another user's link loop", "refused",
     [("attacker", "ln -s {P}.{E}.loop {P}.{E} && ln -s {P}.{E} {P}.{E}.loop")]),
    ("another user's link to a name not made yet in the victim's directory", "refused",
     [("attacker", "ln -s {H}/fresh.{E} {P}.{E}")]),
    ("another user's link to a name in a missing directory of the victim's", "refused",
     [("attacker", "ln -s {H}/later/fresh.{E} {P}.{E}")]),
    ("another user's hard link to the victim's world-writable file", "written",
     [("victim", "echo victim > {H}/open.{E} && chmod 666 {H}/open.{E}"),
      ("attacker", "ln {H}/open.{E} {P}.{E}")]),
    ("another user's hard link to the victim's file, made before protected_hardlinks", "written",
     [("root", "echo 0 > /proc/sys/fs/protected_hardlinks"),
      ("attacker", "ln {H}/keep.{E} {P}.{E}"),
      ("root", "echo 1 > /proc/sys/fs/protected_hardlinks")]),
    ("the victim's own link to its own file", "through",
     [("victim", "echo victim > {H}/mine.{E} && ln -s {H}/mine.{E} {P}.{E}")]),
)


def exts_of(writer):
    return ("VEL", "MON") if writer == "backup" else ("VEL",)


def sample(ext):
    return SAMPLE_VEL if ext == "VEL" else SAMPLE_MON


def plants(attack):
    status, said = attack.run("attacker", f"ln {VICTIM_HOME}/keep.VEL {SHARED}/hard")
    check(status != 0, "protected_hardlinks: the attacker cannot hard-link the victim's file",
          said)
    attack.clear(SHARED)
    base = f"{SHARED}/S"
    for label, outcome, steps in PLANTS:
        for writer, writer_label in WRITERS:
            exts = exts_of(writer)
            for user, command in steps:
                for ext in exts:
                    attack.must(user, command.format(P=base, E=ext, H=VICTIM_HOME))
            what = f"{writer_label} over {label}"
            mine = {f"{VICTIM_HOME}/mine.{ext}" for ext in exts} if outcome == "through" else ()
            names = " ".join(f"{base}.{ext}" for ext in exts)
            home, planted = attack.victim_files(mine), attack.describe(names)
            status, said = attack.write(writer, base)
            after = attack.victim_files(mine)
            check(after == home, f"{what}: the victim's other files are unchanged",
                  f"before {home}, after {after}")
            if outcome == "refused":
                check(status not in (0, None) and f"{base}." in said,
                      f"{what}: refused, naming the output", f"status {status}: {said}")
                check(attack.describe(names) == planted, f"{what}: the plant is left as it was",
                      f"before {planted}, after {attack.describe(names)}")
            else:
                check(status == 0, f"{what}: written", f"status {status}: {said}")
                for ext in exts:
                    written(attack, what, outcome, f"{base}.{ext}", ext)
            attack.clear(SHARED)
            attack.root(f"rm -rf {VICTIM_HOME}/mine.* {VICTIM_HOME}/open.* {VICTIM_HOME}/later")


def written(attack, what, outcome, name, ext):
    if outcome == "written":
        found = attack.root(f"stat -c '%F %U' {name}").strip()
        check(found == "regular file victim", f"{what}: {name} is the victim's own new file",
              found)
        check(attack.fetch(name) == sample(ext), f"{what}: {name} holds the sample's {ext}")
        return
    link = attack.root(f"readlink {name} || true").strip()
    check(link == f"{VICTIM_HOME}/mine.{ext}", f"{what}: the {ext} link stays", link)
    check(attack.fetch(link) == sample(ext), f"{what}: the file the link leads to holds the "
          f"sample's {ext}")


# ---- the modes ----
# Each row: who leaves the earlier file under the name in the directory that
# is not sticky, with which mode; the victim's umask; the new file's mode.

MODES = (
    ("another user's file of mode 6777", "attacker", "6777", "022", 0o644),
    ("another user's file of mode 6777, umask 077", "attacker", "6777", "077", 0o600),
    ("the victim's own file of mode 0640", "victim", "0640", "022", 0o640),
    ("the victim's own file of mode 6755", "victim", "6755", "022", 0o755),
)


def modes(attack):
    base = f"{OPEN}/M"
    for label, user, mode, umask, expected in MODES:
        for writer, writer_label in WRITERS:
            exts = exts_of(writer)
            for ext in exts:
                attack.must(user, f"echo earlier > {base}.{ext} && chmod {mode} {base}.{ext}")
            what = f"{writer_label} over {label} in a directory that is not sticky"
            status, said = attack.write(writer, base, umask)
            check(status == 0, f"{what}: written", f"status {status}: {said}")
            for ext in exts:
                found = attack.root(f"stat -c '%U %a' {base}.{ext}").split()
                owner, got = (found[0], int(found[1], 8)) if len(found) == 2 else (None, None)
                check(owner == "victim", f"{what}: the new {ext} is the victim's", repr(found))
                check(got == expected, f"{what}: the new {ext} has mode {expected:04o} "
                      "(no setuid, setgid or sticky bit, not world-writable)",
                      f"mode {got:04o}" if got is not None else repr(found))
            attack.clear(OPEN)


def main():
    if cannot_run() or missing_program(program("velna-capture")):
        return 1
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="velna-qemu-shared-")
    attack = None
    try:
        attack = Attack(work)
        timed("the guest booted", started)
        for writer, label in WRITERS:
            race(attack, "victim", writer, label, VICTIM_HOME)
        race(attack, "root", "build", "velna-capture build -o", "/root")
        timed("the races", started)
        plants(attack)
        modes(attack)
    except (q.QemuCrashed, q.GuestFailed) as error:
        check(False, "the guest ran every step", str(error))
    finally:
        if attack is not None:
            attack.guest.stop()
        timed("all steps", started)
    return q.finish(checks, work, "names in shared directories: all checks passed")


if __name__ == "__main__":
    sys.exit(main())
