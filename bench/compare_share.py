#!/usr/bin/env python3
"""Restamps 1000 frames on a NAS, in the test guest of the crash test
(software emulation, so only the ratios carry over): Samba's smbd or kernel
nfsd serves the frames from an ext4 disk, and the guest's own client mounts
them. quorbel-restamp against sethead followed by sync and followed by an
fsync of each file, whole processes,
side by side in each round, the frames out of every cache; and the bytes the
server's disk was sent per frame against the least a direct restamp with the
same guarantee writes on that disk itself (bench/minimal_direct_restamp);
the calls each program's client sent the server per frame and the commits
of the server's journal per frame, from the kernel's own counters.
A profile puts the guest at a NAS's pace: a round trip between client and
server (netem on the loopback they meet on) and a commit of the server's
disk (device-mapper's delay on each flush), each held for what the
emulator's own leaves of it, and both measured in the guest and printed
beside the figures.
With --against, another build of quorbel-restamp (main's, say) runs in
each round too, beside the default build's, so that a change is measured
at the same pace as the program it changes.
Needs root and the default build; prints the median of each figure.

usage: bench/compare_share.py [--count N] [--rounds N]
                              [--profile none|wired|wifi]
                              [--against QUORBEL_RESTAMP] [nfs] [smb]"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "scripts", "crash"))

from guest import (SHARE_MODULES, Guest, build_guest, build_share_layer,  # noqa: E402
                   raw_drive, with_layer)


# Each profile's round trip (µs) and commit (ms): none, the emulator's
# own; a NAS on a wire with a turning disk; over Wi-Fi with a solid-state
# one.
PROFILES = {"none": (0, 0), "wired": (300, 8), "wifi": (3000, 1)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--data-bytes", type=int, default=256 << 10)
    parser.add_argument("--profile", choices=sorted(PROFILES), default="none")
    parser.add_argument("--against")
    parser.add_argument("shares", nargs="*")
    args = parser.parse_args()
    shares = args.shares or ["nfs", "smb"]
    build = os.path.join(TOP, "build", "default")
    # One folder a profile, so that two profiles may run at once.
    work = os.path.join(TOP, "build", "crash", "bench-" + args.profile)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    kernel_dir = subprocess.run(
        [os.path.join(TOP, "scripts", "crash", "fetch_kernel"),
         os.path.join(TOP, "build", "crash")],
        check=True, capture_output=True, text=True).stdout.strip()
    kernel, initrd = build_guest(kernel_dir,
                                 os.path.join(build, "quorbel-restamp"),
                                 work, SHARE_MODULES + ["sch_netem", "dm_delay"])
    # Two processors, so that the server and the client do not share one.
    guest = Guest(kernel, initrd, processors=2)
    programs = [os.path.join(build, "bench", name)
                for name in ("restamp_bench", "minimal_direct_restamp")]
    expected = {"quorbel", "sethead", "sethead_fsync", "direct"}
    if args.against:
        against = os.path.join(work, "quorbel-restamp-against")
        shutil.copy(args.against, against)
        programs.append(against)
        expected.add("against")
    guest.share_initrd = with_layer(
        initrd,
        build_share_layer(work, programs,
                          tools=["/usr/bin/sethead", "/usr/sbin/tc",
                                 "/usr/sbin/dmsetup"],
                          scripts=[os.path.join(HERE, "share_bench_guest.sh")]),
        os.path.join(work, "initrd-shares.gz"))
    rtt_us, commit_ms = PROFILES[args.profile]
    for share in shares:
        disk = os.path.join(work, "server.img")
        with open(disk, "wb") as out:
            out.truncate(args.count * (args.data_bytes + (64 << 10)) + (256 << 20))
        # As a NAS's disk is made: 4 KiB blocks and 256-byte inodes, which
        # mke2fs gives a volume of 512 MiB or more. One smaller it makes
        # with 1 KiB blocks and 128-byte inodes, so that a frame's commit
        # writes other blocks than on a NAS.
        subprocess.run(["mkfs.ext4", "-q", "-F", "-b", "4096", "-I", "256",
                        disk], check=True)
        console = guest.boot(
            {"mode": "script", "script": "share_bench_guest.sh",
             "call": "bench_share", "fs": "ext4", "share": share,
             "count": args.count, "rounds": args.rounds,
             "data": args.data_bytes, "disks": "vda",
             "rtt_us": rtt_us, "commit_ms": commit_ms},
            raw_drive(disk, "disk"), os.path.join(work, share + ".console"))
        os.unlink(disk)
        figures = {}
        ops = {}
        paces = []
        for line in console.splitlines():
            if "PACE " in line:  # the first line may follow the console's own
                paces.append(line.split("PACE ", 1)[1].split())
            if line.startswith("OPS "):
                _, program, *counts = line.split()
                ops[program] = " ".join(counts)  # the last round's
            if line.startswith("BENCH "):
                _, program, seconds, per_frame, calls, commits = line.split()
                figures.setdefault(program, []).append(
                    (float(seconds), int(per_frame), float(calls),
                     float(commits)))
        if set(figures) != expected:
            raise RuntimeError("the guest did not measure:\n" + console[-3000:])
        median = {program: [statistics.median(run[i] for run in runs)
                            for i in range(4)]
                  for program, runs in figures.items()}
        print("%s, %d frames of %d bytes, median of %d rounds, profile %s "
              "(round trip %.1f ms, commit %d ms):"
              % (share, args.count, args.data_bytes, args.rounds, args.profile,
                 rtt_us / 1000, commit_ms))
        for when, (rtt, commit) in zip(("at the start", "at the end"), paces):
            print("  measured %s: round trip %s ms, commit %s ms"
                  % (when, rtt, commit))
        for program, label in (("quorbel", "quorbel-restamp"),
                               ("against", "quorbel-restamp, --against"),
                               ("sethead", "sethead + sync"),
                               ("sethead_fsync", "sethead + fsync of each file"),
                               ("direct", "direct-write floor, on the server")):
            if program not in median:
                continue
            seconds, per_frame, calls, commits = median[program]
            print("  %-34s %7.2f s %8d bytes/frame %6.2f calls/frame "
                  "%5.2f commits/frame"
                  % (label, seconds, per_frame, calls, commits))
        for program, counts in sorted(ops.items()):
            print("  %s, calls per frame: %s" % (program, counts))
        print("  sethead / quorbel-restamp: %.2f (with an fsync of each file: "
              "%.2f); bytes, quorbel-restamp / floor: %.2f"
              % (median["sethead"][0] / median["quorbel"][0],
                 median["sethead_fsync"][0] / median["quorbel"][0],
                 median["quorbel"][1] / max(1, median["direct"][1])))
        if "against" in median:
            print("  --against / quorbel-restamp: %.2f"
                  % (median["against"][0] / median["quorbel"][0]))


if __name__ == "__main__":
    main()
