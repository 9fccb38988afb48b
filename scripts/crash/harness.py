#!/usr/bin/env python3
"""Crash-point test of Quorbel's restamp run, on real file systems.

The steps it checks, and what a power cut at each may leave, are those of
docs/durability.md.

The run (quorbel-restamp --list, the same run as the window's OK) goes in a
QEMU guest whose disk passes through QEMU's blklogwrites driver: every write
and every cache flush the guest sends its disk is logged, in order, in the
dm-log-writes format. The guest marks the start of the run and the moment
"Finish" was shown, then powers off without sync or unmount.

Here the disk is rebuilt as it could stand after a power cut at points of
that log: at each flush; after each single write; between two flushes, with
each write alone or left out and with random subsets (a volatile disk cache
may keep any of them); and with a write of header records cut at a 512- or
4096-byte boundary. A second boot of the guest mounts each state, so that
its journal replays with the guest's own file-system drivers, and hands its
files back; each file is then classified:

  allowed:      the old header under the old time, the new header under the
                old time, the new header under a new time; and in every state
                after "Finish", the new header only
  not allowed:  the old header under a moved time, any other byte changed, a
                file missing, a volume that does not mount, a file restamped
                before that changed at all
  torn:         a header with some of its new records and not others (cut
                anywhere at a sector boundary), under the old time: allowed
                only where a third boot, running the tool again over that
                state, finishes it with the stamp of the file's time

The guest is Debian's cloud kernel, unpacked from its package (not
installed), and busybox; software emulation is enough. The frames have six
header layouts (the two cards in one sector, in two, one of them across a
sector, in two pages, one across byte 4096, in the second header block),
and two were restamped before. A run fails where any state is not allowed,
and also where it tried no torn header, or, with its frames out of the page
cache (the default; --warm reads them first) on ext4 or xfs, wrote no header
directly: it would not have tested what it says.

With nfs, nfs-wsize1k or smb, the logged disk is a server's: the guest
serves its ext4 volume with kernel nfsd or Samba's smbd and mounts it with
its own NFS 4.2 or cifs client, over its loopback (nfs-wsize1k with writes
of 1 KiB at most, too small for one to carry a header); the run goes through the share, as the
observer who owns the frames, and so does the run that must finish a torn
header. --load runs, on two guest processors, a program that rewrites and
flushes a file on the same volume all through the run, as a camera program
saving frames would.

usage: harness.py --kernel DIR --program PATH --work DIR [--load] [--warm] [--runs N]
                  [--files N] [--seed N] FS [FS ...]
--work must be on btrfs: the states are copy-on-write copies of the disk.
"""

import argparse
import fcntl
import io
import os
import shutil
import struct
import sys
import tarfile
import time

from crash_states import HEADER_MARK, States, apply_to_file
from crashlog import SECTOR, find_mark, read_log
from frames import ALLOWED, TORN, frames_archive, make_frames
from guest import (SHARE_MODULES, Guest, build_guest, build_share_layer,
                   processors_here, raw_drive, run, use_userland, with_layer)

PAGE = 4096
MIB = 1 << 20
MARK_BLOCK = 128 * 1024  # the guest's marks are direct writes of this size

# The file systems users keep frames on, as the harness makes them:
# mkfs command, size in MiB, mount options, kernel modules.
VOLUMES = {
    "ext4": (["mkfs.ext4", "-q", "-b", "4096"], 64, "", []),
    # Copies of one volume share its UUID; xfs mounts such a copy only with
    # nouuid.
    "xfs": (["mkfs.xfs", "-q", "-f"], 320, "nouuid", ["xfs"]),
    "btrfs": (["mkfs.btrfs", "-q", "-f"], 256, "", ["btrfs"]),
    # FAT keeps wall-clock times: UTC, as the run writes its stamps.
    "vfat": (["mkfs.vfat"], 64, "tz=UTC",
             ["vfat", "nls_cp437", "nls_ascii", "nls_iso8859-1"]),
    "exfat": (["mkfs.exfat"], 64, "", ["exfat"]),
    # A card as the desktop mounts it (udisks2's options for removable
    # media): its times at the kernel's zone, which the guest leaves at 0.
    "vfat-udisks2": (["mkfs.vfat"], 64,
                     "uid=0,gid=0,shortname=mixed,utf8=1,showexec,flush,"
                     "nosuid,nodev,relatime",
                     ["vfat", "nls_cp437", "nls_ascii", "nls_iso8859-1",
                      "nls_utf8"]),
}
# The file system of each volume above whose name is not its own.
MOUNTED_AS = {"vfat-udisks2": "vfat"}
# Network shares, each of a server in the guest whose disk holds a file
# system: the run goes through the share, and the server's disk is what a
# power cut (of the server) leaves. Each as (the disk's file system, the
# share, the client's mount options); nfs-wsize1k is an NFS share mounted
# with writes too small for one to carry a header, where the run writes as
# it does on a local disk (a write, the old time again, a flush).
SHARES = {"nfs": ("ext4", "nfs", ""), "smb": ("ext4", "smb", ""),
          "nfs-wsize1k": ("ext4", "nfs", "wsize=1024")}
# The file systems that offer direct I/O (statx reports its alignment): a
# run writes the header of a frame not in the page cache directly there.
DIRECT_WRITES = {"ext4", "xfs"}


def clone(source, target, length, offset=0):
    """Copies `length` bytes of `source` to `offset` of `target`, sharing
    their blocks (the work folder is on btrfs)."""
    with open(source, "rb") as src, open(target, "r+b") as dst:
        fcntl.ioctl(dst.fileno(), 0x4020940D,  # FICLONERANGE
                    struct.pack("qQQQ", src.fileno(), 0, length, offset))


def read_results(path, count):
    """The frames each state held: name -> (bytes, mtime), or None for a
    state that did not mount."""
    results = []
    with open(path, "rb") as slots:
        for index in range(count):
            slots.seek(index * MIB)
            blob = slots.read(MIB)
            if blob.startswith(b"UNMOUNTABLE"):
                results.append(None)
                continue
            held = {}
            with tarfile.open(fileobj=io.BytesIO(blob)) as tar:
                for member in tar.getmembers():
                    held[os.path.basename(member.name)] = (
                        tar.extractfile(member).read(), member.mtime)
            results.append(held)
    return results


class Volume:
    """One file system under test: made here, run and checked in the
    guest."""

    def __init__(self, args, fs, round_number, guest, work):
        self.args, self.fs, self.guest = args, fs, guest
        # The file system of the disk, and the share it is served by, if
        # any.
        self.disk_fs, self.share, self.client = SHARES.get(fs, (fs, "", ""))
        self.work = os.path.join(work, "%s-%d" % (fs, round_number))
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.size = VOLUMES[self.disk_fs][1]
        self.frames = make_frames(args.files)
        self.seed = args.seed + round_number

    def path(self, name):
        return os.path.join(self.work, name)

    def make(self):
        """An empty volume in an image one MiB longer, for the marks."""
        disk = self.path("disk.img")
        with open(disk, "wb") as out:
            out.truncate((self.size + 1) * MIB)
        device = run(["losetup", "-f", "--show", "--sizelimit",
                      str(self.size * MIB), disk],
                     capture_output=True, text=True).stdout.strip()
        try:
            run(VOLUMES[self.disk_fs][0] + [device], capture_output=True)
        finally:
            run(["losetup", "-d", device])
        return disk

    def run_in_guest(self):
        disk = self.make()
        frames = self.path("frames.tar")
        with open(frames, "wb") as out:
            out.write(frames_archive(self.frames))
            out.truncate(-(-out.tell() // MIB) * MIB)
        log = self.path("writes.log")
        open(log, "wb").close()
        self.base = self.path("base.img")
        with open(self.base, "wb") as out:
            out.truncate((self.size + 1) * MIB)
        clone(disk, self.base, (self.size + 1) * MIB)
        start = self.size * MIB // MARK_BLOCK
        console = self.guest.boot(
            {"mode": "run", "fs": MOUNTED_AS.get(self.disk_fs, self.disk_fs),
             "share": self.share,
             "client": self.client,
             "options": VOLUMES[self.disk_fs][2],
             "disks": "vdb", "start": start, "load": int(self.args.load),
             "warm": int(self.args.warm)},
            ["-blockdev", "driver=file,filename=%s,node-name=disk" % disk,
             "-blockdev", "driver=file,filename=%s,node-name=log" % log,
             "-blockdev", "driver=blklogwrites,file=disk,log=log,"
                          "log-sector-size=%d,node-name=logged" % SECTOR,
             "-device", "virtio-blk-pci,drive=logged"]
            + raw_drive(frames, "frames"), self.path("run.console"))
        if "QUORBEL-END" not in console:
            raise RuntimeError("the run did not end in the guest:\n"
                               + console[-3000:])
        report = console.split("QUORBEL-BEGIN\n", 1)[1].split("QUORBEL-END")[0]
        # The report's own lines, one a file, its fields parted by tabs: not
        # the counts the program writes to its standard error.
        self.report = [line.split("\t")[:3] for line in report.splitlines()
                       if "\t" in line]
        # Its whole line on each file it did not restamp, its words with it.
        self.said = [line.replace("\t", " ") for line in report.splitlines()
                     if line.startswith("not-restamped")]
        self.entries, self.data = read_log(log)
        mark = start * MARK_BLOCK // SECTOR
        self.start = find_mark(self.entries, self.data, mark, b"QUORBEL-START")
        self.finish = find_mark(self.entries, self.data, mark + MARK_BLOCK // SECTOR,
                                b"QUORBEL-FINISH")
        # The volume as the run found it: everything before the start mark
        # was flushed when the frames' volume was unmounted.
        with open(self.base, "r+b") as disk_file:
            apply_to_file(disk_file, 0, self.entries, self.data,
                          [i for i in range(self.start)
                           if self.entries[i].is_write])

    def check_states(self, states, finish_lists=None):
        """Builds `states` back to back and has the guest hand back each
        one's frames (after running the tool over `finish_lists`, when
        given). The states are shared among guests, one a processor."""
        length = (self.size + 1) * MIB
        # The disk at each flush of the run, made once.
        epochs = []
        for k in range(self.plan.flushes + 1):
            epoch = self.path("epoch%d.img" % k)
            with open(epoch, "wb") as out:
                out.truncate(length)
            clone(epochs[-1] if epochs else self.base, epoch, length)
            if k:
                with open(epoch, "r+b") as out:
                    apply_to_file(out, 0, self.entries, self.data,
                                  self.plan.epochs[k - 1])
            epochs.append(epoch)
        mode = "finish" if finish_lists else "check"
        guests = max(1, min(processors_here(), len(states)))
        parts = [range(len(states))[g::guests] for g in range(guests)]
        running = []
        for g, part in enumerate(parts):
            image = self.path("states%d.img" % g)
            with open(image, "wb") as out:
                out.truncate(len(part) * length)
            with open(image, "r+b") as out:
                for n, index in enumerate(part):
                    state = states[index]
                    out.flush()
                    clone(epochs[state.epoch], image, length, n * length)
                    apply_to_file(out, n * length, self.entries, self.data,
                                  state.writes, state.cut)
            results = self.path("results%d.img" % g)
            with open(results, "wb") as out:
                out.truncate(len(part) * MIB)
            # The run once more goes through the share; the states are
            # checked on the server's disk itself.
            settings = {"mode": mode,
                        "fs": MOUNTED_AS.get(self.disk_fs, self.disk_fs),
                        "share": self.share if finish_lists else "",
                        "client": self.client if finish_lists else "",
                        "options": VOLUMES[self.disk_fs][2],
                        "size": self.size + 1,
                        "states": len(part), "disks": "vdb"}
            drives = raw_drive(image, "states") + raw_drive(results, "results")
            if finish_lists:
                listing = self.path("finish%d.txt" % g)
                with open(listing, "wb") as out:
                    out.write("".join("%d %s\n" % (n, " ".join(finish_lists[i]))
                                      for n, i in enumerate(part)).encode())
                    out.truncate(MIB)
                drives += raw_drive(listing, "lists")
                settings["disks"] = "vdc"
            running.append((part, image, results,
                            self.guest.start(settings, drives)))
        for epoch in epochs:
            os.unlink(epoch)
        held = [None] * len(states)
        reports = {}
        for g, (part, image, results, process) in enumerate(running):
            console = self.guest.wait(process,
                                      self.path("%s%d.console" % (mode, g)))
            if "QUORBEL-CHECKED" not in console:
                raise RuntimeError("the guest did not check the states:\n"
                                   + console[-3000:])
            for n, files in enumerate(read_results(results, len(part))):
                held[part[n]] = files
            for line in console.splitlines():
                if line.startswith("QUORBEL-REPORT "):
                    _, n, text = line.split(" ", 2)
                    reports.setdefault(part[int(n)], []).append(text)
            os.unlink(image)
            os.unlink(results)
        return held, reports

    def short_header_writes(self):
        """The run's writes of header records shorter than a page. On ext4
        and xfs, whose write-back sends whole 4 KiB blocks, these are the
        direct writes; vfat writes back 512-byte sectors."""
        return [e for e in self.entries[self.start + 1:self.finish]
                if e.is_write and e.count * SECTOR < PAGE
                and HEADER_MARK in e.payload(self.data)]

    def judge(self, state, held):
        """What is wrong with a state, and which of its files are torn."""
        if held is None:
            return ["the volume does not mount"], []
        wrong, torn = [], []
        for frame in self.frames:
            kind = frame.classify(*held.get(frame.name, (None, None)))
            if kind == TORN:
                torn.append(frame)
            elif kind not in ALLOWED:
                wrong.append("%s: %s" % (frame.name, kind))
            elif (self.plan.after_finish(state) and frame.slots
                  and kind != "new"):
                wrong.append("%s: %s after Finish" % (frame.name, kind))
        return wrong, torn

    def check(self):
        started = time.monotonic()
        self.run_in_guest()
        # Under load, the states a plain power cut leaves (at each flush and
        # after each write, in order) are the ones that show the window
        # between a write and the old time set again.
        self.plan = States(self.entries, self.data, self.start, self.finish,
                           self.seed, self.args.limit if self.args.load else 0,
                           in_order_only=self.args.load)
        states = self.plan.states
        held, _ = self.check_states(states)
        bad = {}
        # A run that tried no torn header, or (cold, where direct writes are
        # offered) wrote no header directly, did not test what it says.
        if not self.plan.cut_states():
            bad["the states"] = ["no write of header records was cut, so no "
                                 "torn header was tried"]
        short = len(self.short_header_writes())
        if not self.args.warm and self.fs in DIRECT_WRITES and not short:
            bad["the run's writes"] = ["its frames were not in the page cache, "
                                       "yet no header was written directly"]
        torn_states = []
        for state, files in zip(states, held):
            wrong, torn = self.judge(state, files)
            if wrong:
                bad[state] = wrong
            if torn:
                torn_states.append((state, torn))
        finished = 0
        if torn_states:
            # The next run, over each torn state: it must finish every torn
            # file with the stamp of its time, which has not moved.
            after, reports = self.check_states(
                [state for state, _ in torn_states],
                finish_lists=[[f.name for f in torn] for _, torn in torn_states])
            for n, ((state, torn), files) in enumerate(zip(torn_states, after)):
                left = [f.name for f in torn
                        if files is None or files.get(f.name, (None,))[0] != f.new]
                if left:
                    bad.setdefault(state, []).append(
                        "torn, and the next run did not finish %s (it said: %s)"
                        % (", ".join(left), " | ".join(reports.get(n, [])[1:3])))
                else:
                    finished += 1
        # Every frame restamped, but those restamped before, which are named.
        expected = [["restamped", f.name] if f.slots
                    else ["not-restamped", f.name, "already-restamped"]
                    for f in self.frames]
        said = [fields if fields[0] == "not-restamped" else fields[:2]
                for fields in self.report]
        if said != expected:
            bad["the run's report"] = self.said
        writes = sum(1 for e in self.entries[self.start + 1:self.finish]
                     if e.is_write)
        files = {wrong.split(":")[0] for state, verdicts in bad.items()
                 if not isinstance(state, str) for wrong in verdicts}
        print("%s: %d writes (%d of a header, shorter than a page) and %d "
              "flushes from start to Finish; %d states, %d bad (%d files); %d "
              "torn, %d of them finished by the next run; %.0f s"
              % (self.fs, writes, short, self.plan.flushes, len(states),
                 len(bad), len(files), len(torn_states), finished,
                 time.monotonic() - started))
        for state, wrong in sorted(bad.items(), key=str)[:self.args.show]:
            print("  bad %s: %s" % (describe(state), "; ".join(wrong[:3])))
        if not self.args.keep:
            shutil.rmtree(self.work)
        return len(states), len(bad)


def describe(state):
    return state if isinstance(state, str) else state.describe()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kernel", required=True,
                        help="Debian's cloud kernel, unpacked, with modules.dep")
    parser.add_argument("--program", required=True, help="quorbel-restamp")
    parser.add_argument("--work", required=True, help="a folder on btrfs")
    parser.add_argument("--load", action="store_true",
                        help="another program flushes on the volume meanwhile")
    parser.add_argument("--warm", action="store_true",
                        help="the frames are in the page cache when the run "
                             "starts, so it writes them through the cache "
                             "(by default it writes them directly)")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--files", type=int, default=38)
    parser.add_argument("--seed", type=int, default=20111120)
    parser.add_argument("--limit", type=int, default=800,
                        help="states per run under load, at most")
    parser.add_argument("--show", type=int, default=8,
                        help="bad states shown per run")
    parser.add_argument("--keep", action="store_true",
                        help="keep each run's images, log and consoles")
    parser.add_argument("--root",
                        help="the Debian system (of another architecture) "
                             "whose kernel, busybox and libraries the guest "
                             "runs, with the program built there")
    parser.add_argument("fs", nargs="+", choices=sorted(VOLUMES) + sorted(SHARES))
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if args.root:
        use_userland(args.root)
    shares = [fs for fs in args.fs if fs in SHARES]
    modules = [m for fs in args.fs
               for m in VOLUMES[SHARES.get(fs, (fs,))[0]][3]]
    if shares:
        modules += SHARE_MODULES
    kernel, initrd = build_guest(args.kernel, args.program, args.work, modules)
    guest = Guest(kernel, initrd, 2 if args.load else 1)
    if shares:
        guest.share_initrd = with_layer(
            initrd, build_share_layer(args.work),
            os.path.join(args.work, "initrd-shares.gz"))
    total = bad = 0
    for fs in args.fs:
        for round_number in range(args.runs):
            states, wrong = Volume(args, fs, round_number, guest,
                                   args.work).check()
            total += states
            bad += wrong
    print("crash states: %d, bad: %d" % (total, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
