#!/usr/bin/env python3
"""velna against velna-organizer, side by side in one run: for the sample and
a generated 64 KB capture, the wall time of a paced (9600 baud) backup and
restore against the line-time bound (characters x bits per character / 9600,
plus the acknowledgements on the way back), their ratio and velna's CPU time
as a share of the wall time; unpaced (--speed max) for generated captures of
1 MB and 100 MB, characters per second and velna's peak memory (VmHWM).

usage: bench/organizer_perf.py [--bin build/bin] [--skip-100mb] [--skip-paced-64kb]
                              [--unpaced-only]"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

BAUD = 9600


def record(attribute, type_, data):
    body = bytes([len(data), attribute, 0, type_]) + data
    return b":" + (body + bytes([-sum(body) % 256])).hex().upper().encode()


def generate(size):
    """A telephone book of about `size` characters."""
    out = [record(0x00, 0x02, b"\x00")]
    total, n = len(out[0]), 0
    while total < size:
        name = bytes([0x3B, 0x33, 0x45, 0x44, 0x42 + n % 20, 0x40 + n % 30])
        number = b"03-%04d-%04d" % (n % 10000, (n * 7) % 10000)
        for r in (record(0x00, 0x00, name), record(0xC0, 0x00, number), record(0x00, 0x01, b"")):
            out.append(r)
            total += len(r) + 2
        n += 1
    out.append(record(0x00, 0xFF, b""))
    return b"\r\n".join(out)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def measure(support, data, speed):
    """((backup wall, backup cpu), (restore wall, restore cpu), peak KiB, ok)."""
    work = tempfile.mkdtemp(prefix="perf-")
    path = os.path.join(work, "data.VEL")
    with open(path, "wb") as f:
        f.write(data)
    organizer = support.Organizer("--speed", speed, "--data", path, workdir=work, log=False)
    velna = support.Velna(organizer.device, work)
    ok = velna.wait_for("==> ")
    velna.type("1\r")
    ok = ok and velna.wait_for("転送するファイル名を入れてください。")
    mark, cpu0, t0 = len(velna.screen), cpu_seconds(velna.pid), time.monotonic()
    velna.type("B\r")
    ok = ok and velna.wait_for("もう一度行いますか？", seconds=3600, after=mark)
    backup = (time.monotonic() - t0, cpu_seconds(velna.pid) - cpu0)
    velna.type("N")
    ok = ok and velna.wait_for("END", after=mark) and velna.wait_for("==> ", after=len(velna.screen))
    ok = ok and support.read_file(os.path.join(work, "B.VEL")) == data
    mark = len(velna.screen)
    velna.type("2\r")
    ok = ok and velna.wait_for("回復ファイル名を入れてください。", after=mark)
    mark, cpu0, t0 = len(velna.screen), cpu_seconds(velna.pid), time.monotonic()
    velna.type("B\r")
    ok = ok and velna.wait_for("番号==> ", seconds=3600, after=mark)
    restore = (time.monotonic() - t0, cpu_seconds(velna.pid) - cpu0)
    peak = peak_kib(velna.pid)
    velna.type("3\r")
    velna.wait_exit()
    status, _ = organizer.stop()
    return backup, restore, peak, ok and status == 0


def line_bounds(data):
    items = data.count(b"01FF") or 1
    backup = ((2 + len(data)) * 11 + items * 2 * 11 + 2 * 11) / BAUD
    restore = (3 * 10 + len(data) * 10 + items * 10) / BAUD
    return backup, restore


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default=os.environ.get("VELNA_BIN", "build/bin"))
    parser.add_argument("--skip-100mb", action="store_true")
    parser.add_argument("--skip-paced-64kb", action="store_true")
    parser.add_argument("--unpaced-only", action="store_true")
    args = parser.parse_args()
    os.environ["VELNA_BIN"] = os.path.abspath(args.bin)
    import test_organizer_support as support
    support.WAIT = 3600
    support.VELNA = os.path.join(os.environ["VELNA_BIN"], "velna")
    support.ORGANIZER = os.path.join(os.environ["VELNA_BIN"], "velna-organizer")
    sample = support.example("sample.VEL")

    print("paced at 9600 baud (backup 8N2, restore 8N1)")
    print(f"{'data':>10} {'bytes':>9} {'dir':>8} {'wall s':>8} {'bound s':>8} {'ratio':>6} {'velna CPU':>9}")
    paced = [] if args.unpaced_only else [("sample", sample)]
    if not args.skip_paced_64kb and not args.unpaced_only:
        paced.append(("64 KB", generate(64 * 1024)))
    for name, data in paced:
        backup, restore, _, ok = measure(support, data, "9600")
        for direction, (wall, cpu), bound in zip(("backup", "restore"), (backup, restore),
                                                 line_bounds(data)):
            print(f"{name:>10} {len(data):>9} {direction:>8} {wall:>8.2f} {bound:>8.2f} "
                  f"{wall / bound:>6.3f} {100 * cpu / wall:>8.2f}%" + ("" if ok else "  FAILED"))

    print("unpaced (--speed max)")
    print(f"{'data':>10} {'bytes':>11} {'dir':>8} {'wall s':>8} {'chars/s':>10} {'velna peak':>11}")
    sizes = [] if args.unpaced_only and not args.skip_100mb else [("1 MB", 1 << 20)]
    sizes += [] if args.skip_100mb else [("100 MB", 100 << 20)]
    for name, size in sizes:
        data = generate(size)
        backup, restore, peak, ok = measure(support, data, "max")
        for direction, (wall, _) in (("backup", backup), ("restore", restore)):
            print(f"{name:>10} {len(data):>11} {direction:>8} {wall:>8.2f} {len(data) / wall:>10.0f} "
                  f"{peak:>8} KiB" + ("" if ok else "  FAILED"))


if __name__ == "__main__":
    main()
