#!/usr/bin/env python3
"""The serial path end to end, side by side in one run, as one table:

- paced at 9600 baud, a generated 64 KB capture backed up from and restored
  to velna-organizer: wall time against the line time, velna's CPU share,
  and velna's CPU time and voluntary context switches per character against
  those of `cat` moving the same bytes through a pseudo-terminal at the same
  pace at the same time (reading them for the backup, writing them for the
  restore);
- unpaced (--speed max), a generated 1 MB capture: characters per second
  against the organizer's nominal pace at max (4,000,000 baud, 11 bits per
  character in a backup), the median round trip of an item's
  acknowledgement from the organizer's log (backup: its last item-end
  character out, "#" CR in; restore: "#" out, velna's next character in),
  against the median round trip of two processes that do nothing but pass
  a character back and forth over a pseudo-terminal
  (velna-bench-pty_round_trip), and, for the restore under strace,
  characters per write() call;
- `velna-capture list` of a generated capture in MB/s against `iconv -c -f
  CP932 -t UTF-8` over the listing it wrote (-c: the generated names hold
  codes CP932 leaves unassigned), writing to /dev/null and to a file as list
  does (list also syncs its file), and `cat` of the capture, with list's
  peak memory.

Needs strace, GNU time and iconv (Debian: strace, time, libc-bin). The
machine's load average is printed with the table: other work on the
machine disturbs every figure.

usage: bench/serial_path.py [--bin build/bin] [--paced-kb 64] [--unpaced-mb 1]
                            [--list-mb 100] [--skip-paced] [--skip-strace]"""

import argparse
import gc
import os
import pty
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from organizer_perf import generate, line_bounds  # noqa: E402

BACKUP_CHAR_S = 11 / 9600
RESTORE_CHAR_S = 10 / 9600
MAX_BACKUP_CHARS_S = 4_000_000 / 11


def proc_cpu_and_switches(pid):
    """(CPU seconds, voluntary context switches) of every thread of `pid`,
    the CPU time to the nanosecond from the scheduler's statistics."""
    cpu, switches = 0.0, 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            cpu += int(f.read().split()[0]) / 1e9
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    switches += int(line.split()[1])
    return cpu, switches


class PacedCat:
    """`cat` moving `data` through a pseudo-terminal at the line's pace:
    reading the slave while this thread writes the master one character per
    character time (backup), or writing the slave while this thread reads the
    master at that pace (restore). result: (CPU s, voluntary switches)."""

    def __init__(self, data, reading, char_seconds):
        self.data, self.reading, self.step = data, reading, char_seconds
        self.result = None
        self.thread = threading.Thread(target=self.run)

    def run(self):
        master, slave = pty.openpty()
        tty.setraw(slave)
        tty.setraw(master)
        if self.reading:
            # cat ends with an input/output error when the master closes.
            proc = subprocess.Popen(["cat"], stdin=slave, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        else:
            path = tempfile.mktemp(prefix="paced-cat-")
            with open(path, "wb") as f:
                f.write(self.data)
            proc = subprocess.Popen(["cat", path], stdout=slave)
        os.close(slave)
        due = time.monotonic()
        for i in range(len(self.data)):
            due += self.step
            pause = due - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            if self.reading:
                os.write(master, self.data[i:i + 1])
            else:
                os.read(master, 1)
        if self.reading:
            time.sleep(0.2)
        os.close(master)
        _, _, usage = os.wait4(proc.pid, 0)
        self.result = (usage.ru_utime + usage.ru_stime, usage.ru_nvcsw)


class TracedVelna:
    """velna under `strace -e trace=openat,write`, on a terminal of its own."""

    def __new__(cls, support, device, workdir, trace):
        velna = support.Velna.__new__(support.Velna)
        velna.pid, velna.fd = pty.fork()
        if velna.pid == 0:
            os.chdir(workdir)
            os.execve("/usr/bin/strace", ["strace", "-f", "-qq", "-e", "trace=openat,write", "-o",
                                          trace, support.VELNA, "--device", device], support.ENV)
        velna.screen, velna.status = b"", None
        return velna


def transfer(support, velna, choice, question, done, name="B"):
    """At the menu: runs one transfer; (wall s, velna CPU s, switches, ok)."""
    ok = velna.wait_for("==> ")
    mark = len(velna.screen)
    velna.type(choice + "\r")
    ok = ok and velna.wait_for(question, after=mark)
    mark = len(velna.screen)
    cpu0, sw0 = proc_cpu_and_switches(velna.pid)
    t0 = time.monotonic()
    velna.type(name + "\r")
    ok = ok and velna.wait_for(done, seconds=3600, after=mark)
    wall = time.monotonic() - t0
    cpu1, sw1 = proc_cpu_and_switches(velna.pid)
    if choice == "1":
        velna.type("N")
        ok = ok and velna.wait_for("END", after=mark) and velna.wait_for("==> ", after=len(velna.screen))
    else:
        ok = ok and velna.wait_for("==> ", after=mark)
    return wall, cpu1 - cpu0, sw1 - sw0, ok


BACKUP = ("1", "転送するファイル名を入れてください。", "もう一度行いますか？")
RESTORE = ("2", "回復ファイル名を入れてください。", "番号==> ")


def session(support, data, speed, log=False, trace=None, paced_cat=False, directions=("backup", "restore")):
    """Backup and/or restore of `data` against one organizer; per direction
    (wall, cpu, switches, cat result or None), the organizer's log text and ok."""
    work = tempfile.mkdtemp(prefix="serial-path-")
    path = os.path.join(work, "data.VEL")
    with open(path, "wb") as f:
        f.write(data)
    with open(os.path.join(work, "B.VEL"), "wb") as f:
        f.write(data)
    organizer = support.Organizer("--speed", speed, "--data", path, workdir=work, log=log)
    velna = (TracedVelna(support, organizer.device, work, trace) if trace
             else support.Velna(organizer.device, work))
    results, ok = {}, True
    for direction in directions:
        cat = None
        if paced_cat:
            backup = direction == "backup"
            cat = PacedCat(data, backup, BACKUP_CHAR_S if backup else RESTORE_CHAR_S)
            cat.thread.start()
        wall, cpu, switches, good = transfer(support, velna, *(BACKUP if direction == "backup" else RESTORE))
        if cat:
            cat.thread.join()
        ok = ok and good
        results[direction] = (wall, cpu, switches, cat.result if cat else None)
    ok = ok and support.read_file(os.path.join(work, "B.VEL")) == data
    velna.type("3\r")
    velna.wait_exit()
    status, _ = organizer.stop()
    log_text = organizer.log_text() if log else ""
    return results, log_text, ok and status == 0


def log_events(log_text):
    """(seconds, direction, bytes) of every chunk in the organizer's log."""
    events = []
    for line in log_text.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3 or parts[1] not in ("organizer>pc", "pc>organizer"):
            continue
        hex_part = parts[2].split("  |", 1)[0]
        events.append((float(parts[0]), parts[1], bytes.fromhex(hex_part)))
    return events


def round_trips(events, acknowledger):
    """Median microseconds from the chunk before each "#" to that "#" sent by
    `acknowledger`, then (restore) to the next chunk from the other side."""
    trips = []
    other = "organizer>pc" if acknowledger == "pc>organizer" else "pc>organizer"
    for i, (at, direction, data) in enumerate(events):
        if direction != acknowledger or not data.startswith(b"#"):
            continue
        if acknowledger == "pc>organizer":
            before = next((e for e in reversed(events[:i]) if e[1] == other), None)
            if before:
                trips.append(at - before[0])
        else:
            after = next((e for e in events[i + 1:] if e[1] == other), None)
            if after:
                trips.append(after[0] - at)
    return statistics.median(trips) * 1e6 if trips else float("nan"), len(trips)


def count_writes(trace, device):
    """(write() calls to the device, all write() calls) in an strace log."""
    device_fds, to_device, total = set(), 0, 0
    with open(trace, errors="replace") as f:
        for line in f:
            body = line.split(None, 1)[1] if line[:1].isdigit() else line
            if body.startswith("openat(") and f'"{device}"' in body and "= " in body:
                fd = body.rsplit("= ", 1)[1].split()[0]
                if fd.isdigit():
                    device_fds.add(fd)
            elif body.startswith("write("):
                total += 1
                if body[6:].split(",", 1)[0] in device_fds:
                    to_device += 1
    return to_device, total


def timed(command, stdout=subprocess.DEVNULL):
    """(wall s, peak KiB) of a command run to its end. The peak is taken by
    /usr/bin/time in a process of its own: a child of this script would count
    the pages it shares with the script's large memory before exec."""
    t0 = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=stdout, stderr=subprocess.PIPE,
                          text=True)
    wall = time.monotonic() - t0
    if proc.returncode != 0:
        raise RuntimeError(f"{command[0]} failed")
    return wall, int(proc.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.environ.get("VELNA_BIN", "build/bin"))
    parser.add_argument("--paced-kb", type=int, default=64)
    parser.add_argument("--unpaced-mb", type=int, default=1)
    parser.add_argument("--list-mb", type=int, default=100)
    parser.add_argument("--skip-paced", action="store_true")
    parser.add_argument("--skip-unpaced", action="store_true")
    parser.add_argument("--skip-list", action="store_true")
    parser.add_argument("--skip-strace", action="store_true")
    args = parser.parse_args()
    os.environ["VELNA_BIN"] = os.path.abspath(args.bin)
    import test_organizer_support as support
    support.WAIT = 3600

    rows = []

    def row(what, velna, reference="", ratio=""):
        rows.append((what, velna, reference, ratio))

    load_before = os.getloadavg()
    if not args.skip_paced:
        data = generate(args.paced_kb * 1024)
        results, _, ok = session(support, data, "9600", paced_cat=True)
        bounds = dict(zip(("backup", "restore"), line_bounds(data)))
        for direction in ("backup", "restore"):
            wall, cpu, switches, cat = results[direction]
            name = f"paced {args.paced_kb} KB {direction}" + ("" if ok else " FAILED")
            cat_cpu, cat_switches = cat
            n = len(data)
            row(f"{name}: wall / line time", f"{wall:.2f} s", f"{bounds[direction]:.2f} s",
                f"{wall / bounds[direction]:.3f}")
            row(f"{name}: velna CPU share", f"{100 * cpu / wall:.2f} %")
            row(f"{name}: CPU per char, velna / cat", f"{1e6 * cpu / n:.1f} us", f"{1e6 * cat_cpu / n:.1f} us",
                f"{cpu / cat_cpu:.2f}" if cat_cpu else "")
            row(f"{name}: voluntary switches per char, velna / cat", f"{switches / n:.2f}",
                f"{cat_switches / n:.2f}")

    if not args.skip_unpaced:
        unpaced(support, args, row)
    if not args.skip_list:
        list_speed(args, row)
    print_table(rows, load_before, os.getloadavg())


def unpaced(support, args, row):
    data = generate(args.unpaced_mb << 20)
    name = f"unpaced {args.unpaced_mb} MB"
    results, _, ok = session(support, data, "max")
    for direction in ("backup", "restore"):
        wall = results[direction][0]
        rate = len(data) / wall
        label = f"{name} {direction}: chars/s" + ("" if ok else " FAILED")
        if direction == "backup":
            row(label + ", against the organizer's max pace", f"{rate:,.0f}", f"{MAX_BACKUP_CHARS_S:,.0f}",
                f"{rate / MAX_BACKUP_CHARS_S:.2f}")
        else:
            row(label + " (the organizer does not pace its receiving)", f"{rate:,.0f}")
    _, log_text, ok = session(support, data, "max", log=True)
    events = log_events(log_text)
    floor = subprocess.run([os.path.join(os.environ["VELNA_BIN"], "velna-bench-pty_round_trip")],
                           capture_output=True, text=True).stdout.split()
    floor_us = f"{floor[1]} us" if len(floor) > 2 else "?"
    for direction, acknowledger in (("backup", "pc>organizer"), ("restore", "organizer>pc")):
        median, count = round_trips(events, acknowledger)
        row(f"{name} {direction}: median item round trip ({count} items, logged), "
            "against a bare pty ping-pong" + ("" if ok else " FAILED"), f"{median:.0f} us", floor_us)
    if not args.skip_strace:
        with tempfile.TemporaryDirectory() as scratch:
            trace = os.path.join(scratch, "trace")
            with open(os.path.join(scratch, "B.VEL"), "wb") as f:
                f.write(data)
            organizer = support.Organizer("--speed", "max", workdir=scratch, log=False)
            velna = TracedVelna(support, organizer.device, scratch, trace)
            _, _, _, good = transfer(support, velna, *RESTORE)
            velna.type("3\r")
            velna.wait_exit()
            status, _ = organizer.stop()
            good = good and status == 0
            to_device, total = count_writes(trace, organizer.device)
            label = f"{name} restore under strace: chars per write() to the device / per any write()"
            row(label + ("" if good else " FAILED"), f"{len(data) / max(1, to_device):.1f}",
                f"{len(data) / max(1, total):.1f}", f"{to_device} / {total} calls")


def list_speed(args, row):
    with tempfile.TemporaryDirectory() as scratch:
        capture = os.path.join(scratch, "LIST.VEL")
        listing = os.path.join(scratch, "LIST.MON")
        with open(capture, "wb") as f:
            f.write(generate(args.list_mb << 20))
        gc.collect()
        size = os.path.getsize(capture)
        cat_wall, _ = timed(["cat", capture])
        list_wall, list_peak = timed([os.path.join(os.environ["VELNA_BIN"], "velna-capture"), "list", capture,
                                      "-o", listing])
        listing_size = os.path.getsize(listing)
        iconv = ["iconv", "-c", "-f", "CP932", "-t", "UTF-8", listing]
        iconv_wall, _ = timed(iconv)
        with open(os.path.join(scratch, "LIST.TXT"), "wb") as converted:
            iconv_file_wall, _ = timed(iconv, stdout=converted)
        mb = 1 << 20
        label = f"velna-capture list of {size / mb:.0f} MB (listing {listing_size / mb:.0f} MB)"
        row(f"{label}: MB/s of capture, against iconv over the listing", f"{size / mb / list_wall:.1f}",
            f"{listing_size / mb / iconv_wall:.1f}", f"wall {list_wall:.2f} s / {iconv_wall:.2f} s")
        # list writes its listing to a file (and syncs it); iconv above to /dev/null.
        row(f"{label}: against iconv writing a file", f"{size / mb / list_wall:.1f}",
            f"{listing_size / mb / iconv_file_wall:.1f}", f"wall {list_wall:.2f} s / {iconv_file_wall:.2f} s")
        row(f"{label}: against cat of the capture", f"{size / mb / list_wall:.1f}",
            f"{size / mb / cat_wall:.1f}")
        row(f"{label}: list's peak memory", f"{list_peak} KiB")


def print_table(rows, load_before, load_after):
    width = max(len(r[0]) for r in rows)
    print(f"load average {load_before[0]:.2f} at the start, {load_after[0]:.2f} at the end "
          f"({os.cpu_count()} CPUs)")
    print(f"{'measure':<{width}}  {'velna':>14}  {'reference':>14}  ratio")
    for what, velna, reference, ratio in rows:
        print(f"{what:<{width}}  {velna:>14}  {reference:>14}  {ratio}")


if __name__ == "__main__":
    main()
