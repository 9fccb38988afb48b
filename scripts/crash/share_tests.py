#!/usr/bin/env python3
"""The share tests (batch/share_test.cpp) in the crash test's guest, over
real servers: Debian's cloud kernel runs kernel nfsd and Samba's smbd,
which export an ext4 volume, and the kernel's own NFS and cifs clients,
which mount it twice (this client and another). The tests run as the
observer who owns the frames, reach the exported folder on the server's
disk too, and stop and start the server through its keeper (guest_shares).

usage: share_tests.py --kernel DIR --program PATH --tests PATH --work DIR
                      [--filter PATTERN] [SHARE ...]
"""

import os
import sys

from guest import (SHARE_MODULES, Guest, build_guest, build_share_layer,
                   processors_here, raw_drive, run, test_arguments,
                   with_layer)

# The shares, each as a user mounts it: NFS 4.2 and NFSv3 (hard, by
# default), SMB 3.1.1 through cifs (which gives up), and NFS mounted soft,
# for a server that goes away; with the tests each runs (a server that
# stops is tried on NFS 4.2 for a hard mount).
SHARES = {
    "nfs": ("nfs", "", ""),
    "nfs3": ("nfs", "vers=3", "-*ServerStops*"),
    "smb": ("smb", "", ""),
    "nfs-soft": ("nfs", "soft,timeo=30,retrans=1", "*ServerStops*"),
}


def main():
    parser = test_arguments(__doc__, "share_tests")
    parser.add_argument("--filter", default="",
                        help="the tests to run (a GoogleTest filter)")
    parser.add_argument("shares", nargs="*",
                        help="of %s (all unless named)" % ", ".join(SHARES))
    args = parser.parse_args()
    args.shares = args.shares or list(SHARES)
    for name in args.shares:
        if name not in SHARES:
            parser.error("no share %s" % name)
    kernel, initrd = build_guest(args.kernel, os.path.abspath(args.program),
                                 args.work, SHARE_MODULES)
    guest = Guest(kernel, initrd)
    guest.share_initrd = with_layer(
        initrd, build_share_layer(args.work, [os.path.abspath(args.tests)]),
        os.path.join(args.work, "initrd-shares.gz"))
    # Each share in a guest of its own, as many at once as this machine has
    # processors (each guest emulates one).
    failed = []
    at_once = processors_here()
    for first in range(0, len(args.shares), at_once):
        batch = args.shares[first:first + at_once]
        started = []
        for name in batch:
            share, client, tests = SHARES[name]
            disk = os.path.join(args.work, "share-%s.img" % name)
            with open(disk, "wb") as out:
                out.truncate(256 << 20)
            run(["mkfs.ext4", "-q", "-F", disk], capture_output=True)
            started.append((name, disk, guest.start(
                {"mode": "tests", "fs": "ext4", "share": share,
                 "client": client, "filter": args.filter or tests,
                 "disks": "vda"},
                raw_drive(disk, "disk"))))
        for name, disk, process in started:
            console = guest.wait(process, os.path.join(
                args.work, "share-%s.console" % name))
            os.unlink(disk)
            outcome = [line for line in console.splitlines()
                       if line.startswith("QUORBEL-TESTS-EXIT ")]
            print("== %s ==" % name)
            print(console.split("Running main()", 1)[-1].split(
                "QUORBEL-TESTS-EXIT")[0])
            if outcome != ["QUORBEL-TESTS-EXIT 0"]:
                failed.append(name)
    print("share tests: %d shares, failed: %s"
          % (len(args.shares), ", ".join(failed) or "none"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
