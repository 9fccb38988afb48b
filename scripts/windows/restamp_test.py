#!/usr/bin/python3
"""quorbel-restamp.exe under Wine over frames made here, one of which it must
refuse, in two time zones and on both sides of their changes of the clocks.
astropy, a reader that owes nothing to Quorbel, reads the stamps back; every
other byte, and the refused frame's bytes and time, must be as they were;
and the Linux build, over the same frames with the same times, must write
the same stamps.

    restamp_test.py WINDOWS_PROGRAM LINUX_PROGRAM

Wine is set up by the caller (WINEPREFIX, WINEPATH); its drive Z: is /."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

from astropy.io import fits
from astropy.io.fits.verify import VerifyWarning

SUBTRACT = 16
SECOND = 1_000_000_000


def card(text):
    return text.ljust(80).encode("ascii")


def header(*cards):
    block = b"".join(card(c) for c in cards + ("END",))
    return block + b" " * (-len(block) % 2880)


def frame(date, extra=()):
    data = bytes(range(256)) * 4
    return header("SIMPLE  =                    T", "BITPIX  =                    8",
                  "NAXIS   =                    1", f"NAXIS1  = {len(data):20d}",
                  f"DATE-OBS= '{date}'", "TIME-OBS= '00:00:00'", *extra) + \
        data + bytes(-len(data) % 2880)


# Each zone's frames: name, modification time in ns (UTC), and the stamp
# its local time gives, less the 16 seconds.
ZONES = {
    "America/New_York": [
        # 2024-03-10 07:00 UTC the clocks went from 02:00 EST to 03:00 EDT.
        ("before.fit", 1_710_054_010 * SECOND + 123_456_789, "2024/03/10 01:59:54"),
        ("after.fit", 1_710_054_020 * SECOND, "2024/03/10 03:00:04"),
        # 2024-11-03 06:00 UTC back from 02:00 EDT to 01:00 EST.
        ("fall.fit", 1_730_613_610 * SECOND, "2024/11/03 01:59:54"),
        ("fallen.fit", 1_730_613_620 * SECOND, "2024/11/03 01:00:04"),
        # 2006-04-01 12:00 UTC: standard time by that year's rules (the
        # change came on 2 April then), where today's would say daylight.
        ("y2006.fts", 1_143_892_816 * SECOND, "2006/04/01 07:00:00"),
    ],
    "Asia/Tokyo": [
        ("m51.fit", 1_764_624_605 * SECOND, "2025/12/02 06:29:49"),
        # A new day in Tokyo, still yesterday in UTC.
        ("midnight.FIT", 1_764_601_240 * SECOND + 999_999_900, "2025/12/02 00:00:24"),
    ],
}
REFUSED = ("flat.fit", 1_700_000_000 * SECOND + 123_456_700)


def make(folder, frames):
    for name, mtime, _ in frames:
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(frame("1999-01-01"))
        os.utime(path, ns=(mtime, mtime))
    path = os.path.join(folder, REFUSED[0])
    with open(path, "wb") as f:
        f.write(header("SIMPLE  =                    T"))
    os.utime(path, ns=(REFUSED[1], REFUSED[1]))


def run(command, folder, zone):
    done = subprocess.run(command + ["--subtract", str(SUBTRACT), folder],
                          capture_output=True, text=True,
                          env=dict(os.environ, TZ=zone, LANG="C.UTF-8"))
    lines = {}
    for line in done.stdout.splitlines():
        fields = line.split("\t")
        lines[fields[1].replace("\\", "/").rsplit("/", 1)[-1]] = fields
    return done, lines


def check_zone(zone, frames, windows, linux, faults):
    work = tempfile.mkdtemp()
    on_windows = os.path.join(work, "windows")
    on_linux = os.path.join(work, "linux")
    for folder in (on_windows, on_linux):
        os.mkdir(folder)
        make(folder, frames)
    # A Wine server lingers 3 s after its last program; a program that
    # starts as it leaves ends at once, with status 1 and not a word. Each
    # zone's run starts its own.
    subprocess.run(["wineserver", "-w"], check=True)
    started = time.time_ns()
    done, said = run(["wine", windows], "Z:" + on_windows.replace("/", "\\"), zone)
    print(done.stdout + done.stderr, end="")
    if not done.stdout and not done.stderr:
        # Not a word: say what Wine's own errors say of a second try, which
        # counts for nothing.
        print(f"{zone}: the program said nothing and ended with {done.returncode}; "
              "again, with Wine's errors shown:")
        again = subprocess.run(["wine", windows, "--version"], capture_output=True,
                               text=True, env=dict(os.environ, WINEDEBUG="err+all"))
        print(again.stdout + again.stderr, end="")
    _, linux_said = run([linux], on_linux, zone)
    if done.returncode != 1:
        faults.append(f"{zone}: exit status {done.returncode}, not 1 (one frame refused)")
    original = frame("1999-01-01")
    for name, mtime, stamp in frames:
        path = os.path.join(on_windows, name)
        line = said.get(name, ["(no line)"])
        if line[0] != "restamped" or line[2] != stamp:
            faults.append(f"{zone} {name}: reported {line}, not restamped {stamp}")
        if linux_said.get(name, [""])[2:3] != line[2:3]:
            faults.append(f"{zone} {name}: Linux stamps {linux_said.get(name)}, Windows {line}")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", VerifyWarning)
            read = fits.getheader(path)
        date, ut = stamp.split(" ")
        if (read.get("DATE-OBS"), read.get("UT")) != (date, ut) or "TIME-OBS" in read:
            faults.append(f"{zone} {name}: astropy reads {read.get('DATE-OBS')!r} "
                          f"{read.get('UT')!r}, not {date!r} {ut!r}")
        with open(path, "rb") as f:
            new = f.read()
        changed = {4 * 80, 5 * 80}  # DATE-OBS, and UT where TIME-OBS stood
        if len(new) != len(original) or any(
                new[i:i + 80] != original[i:i + 80]
                for i in range(0, len(original), 80) if i not in changed):
            faults.append(f"{zone} {name}: bytes other than its two cards changed")
        if os.stat(path).st_mtime_ns < started - 2 * SECOND:
            faults.append(f"{zone} {name}: restamped, but its time did not move on")
    path = os.path.join(on_windows, REFUSED[0])
    line = said.get(REFUSED[0], ["(no line)"])
    with open(path, "rb") as f:
        kept = f.read() == header("SIMPLE  =                    T")
    if line[0] != "not-restamped" or len(line) < 4 or not line[3]:
        faults.append(f"{zone} {REFUSED[0]}: reported {line}, not refused with its reason")
    if not kept or os.stat(path).st_mtime_ns != REFUSED[1]:
        faults.append(f"{zone} {REFUSED[0]}: refused but changed")
    shutil.rmtree(work)


def main():
    windows, linux = sys.argv[1], sys.argv[2]
    faults = []
    for zone, frames in ZONES.items():
        check_zone(zone, frames, windows, linux, faults)
    for fault in faults:
        print("FAULT:", fault)
    if faults:
        sys.exit(1)
    count = sum(len(frames) for frames in ZONES.values())
    print(f"restamp under Wine: {count} frames in {len(ZONES)} zones restamped as "
          "astropy reads them and as the Linux build stamps them, one refused untouched")


main()
