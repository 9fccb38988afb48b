#!/usr/bin/env python3
"""The core tests (core_tests) on Debian 12's own kernel, which users run
and Debian's build machines build the package on, in the crash test's
guest: once whole, then the tests of frames out of the page cache again
and again, since what they find on a kernel depends on how it tells what
the cache holds. Their temporary folders are on an ext4 disk of the guest.
A test of frames out of the cache that skips there fails this: it would
not have tested what it says.

A core_tests of another architecture that this kernel runs (i386) comes
with its libraries in a folder, at the paths it loads them from
(--libraries). One of an architecture it does not run (arm64) comes with
the Debian system it was built in (--root), whose kernel (--kernel) the
guest boots with that system's programs, tools and libraries.

usage: kernel_tests.py --kernel DIR --tests PATH --work DIR [--repeat N]
                       [--libraries DIR | --root DIR]
"""

import os
import re
import sys

from guest import (Guest, build_guest, build_share_layer, raw_drive, run,
                   test_arguments, use_userland, with_layer)

HERE = os.path.dirname(os.path.abspath(__file__))
# The file systems the tests mount from images, and their tools (the guest
# script has the tests' shell find util-linux's mount and losetup).
MODULES = ["loop", "btrfs", "fuse", "xfs", "vfat", "exfat", "nls_cp437",
           "nls_ascii", "nls_iso8859-1", "nls_utf8"]
TOOLS = ["/usr/sbin/mkfs.btrfs", "/usr/sbin/mkfs.ext4", "/usr/bin/fuse2fs",
         "/usr/sbin/mkfs.vfat",
         "/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse",
         "/usr/sbin/mkntfs", "/usr/sbin/mount.ntfs-3g", "/usr/bin/fusermount",
         "/usr/sbin/debugfs", "/usr/sbin/losetup", "/usr/bin/mount",
         "/usr/bin/umount", "/usr/bin/dash", "/usr/sbin/mkfs.xfs",
         "/usr/bin/truncate"]
FILES = ["/etc/mke2fs.conf", "/usr/share/zoneinfo/America/New_York",
         "/usr/share/zoneinfo/Asia/Tokyo", "/usr/share/zoneinfo/UTC"]
# Tests that need this kernel's own file systems, which skip where they
# cannot mount them: here each must run.
MUST_RUN = ("CardTimeTest.",)
# The tests that write a frame out of the page cache directly.
COLD = ("RunBatchTest.ThePlanLeavesAColdFileCold:DirectTest.*:"
        "*FaultTest.*/Direct*")


def main():
    parser = test_arguments(__doc__, "core_tests")
    parser.add_argument("--repeat", type=int, default=20)
    parser.add_argument("--libraries", help="the tests' own libraries")
    parser.add_argument("--root", help="the tests' own Debian system")
    args = parser.parse_args()
    if args.root:
        use_userland(args.root)
    kernel, initrd = build_guest(args.kernel, os.path.abspath(args.program),
                                 args.work, MODULES)
    layer = build_share_layer(
        args.work, [os.path.abspath(args.tests)], servers=False,
        tools=TOOLS, files=FILES,
        scripts=[os.path.join(HERE, "kernel_tests_guest.sh")],
        trees=[args.libraries] if args.libraries else [])
    guest = Guest(kernel, with_layer(initrd, layer,
                                     os.path.join(args.work, "initrd-tests.gz")))
    disk = os.path.join(args.work, "tmp.img")
    with open(disk, "wb") as out:
        out.truncate(1 << 30)
    run(["mkfs.ext4", "-q", "-F", disk], capture_output=True)
    console = guest.boot(
        {"mode": "script", "script": "kernel_tests_guest.sh",
         "call": "kernel_tests", "cold": COLD, "repeat": str(args.repeat),
         "disks": "vda"},
        raw_drive(disk, "disk"), os.path.join(args.work, "kernel-tests.console"))
    os.unlink(disk)
    body = console.split("Running main()", 1)[-1]
    print(body.split("QUORBEL-TESTS-EXIT cold")[0])
    outcomes = dict(re.findall(r"^QUORBEL-TESTS-EXIT (\w+) (\d+)$", console,
                               re.MULTILINE))
    cold = body.split("QUORBEL-TESTS-EXIT all")[-1]
    ran = sum(map(int, re.findall(r"^\[  PASSED  \] (\d+) tests?\.", cold,
                                  re.MULTILINE)))
    skipped = sum(map(int, re.findall(r"^\[  SKIPPED \] (\d+) tests?", cold,
                                      re.MULTILINE)))
    failed = [part for part in ("all", "cold") if outcomes.get(part) != "0"]
    whole = body.split("QUORBEL-TESTS-EXIT all")[0]
    failed += ["%s (skipped)" % name for name in MUST_RUN
               if re.search(r"^\[  SKIPPED \] " + re.escape(name), whole,
                            re.MULTILINE)]
    if skipped:
        failed.append("cold (%d skipped)" % skipped)
    print("kernel tests: %s, the tests of cold frames %d times (%d passed), "
          "failed: %s" % (os.path.basename(kernel), args.repeat, ran,
                          ", ".join(failed) or "none"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
