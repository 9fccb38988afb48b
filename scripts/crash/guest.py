"""The QEMU guest of the crash test: Debian's cloud kernel with a busybox
initramfs that holds the program, its libraries, the file systems' modules
and the init script (guest_init), which runs, checks or finishes as the
kernel's command line says. For a network share, a second layer of the
initramfs holds the servers and clients (kernel nfsd with its helpers,
Samba's smbd, the kernel's NFS and cifs clients), taken from this machine's
Debian packages; server and client meet on the guest's loopback.

The guest is this machine's architecture, its programs this machine's,
unless a Debian system of another architecture (a chroot of arm64, with
qemu's user emulation registered for it) is named with use_userland: then
its kernel, busybox, tools, libraries and files come from that system, and
the guest is an emulated machine of that architecture."""

import argparse
import gzip
import os
import shutil
import subprocess

GUEST_MODULES = ["virtio_pci", "virtio_blk", "loop"]
# The servers and clients of a network share, and what they load on demand
# that their modules do not name: the ciphers and hashes of SMB 3.1.1's
# signing and encryption.
SHARE_MODULES = ["nfsd", "nfsv4", "nfsv3", "lockd", "cifs", "cmac", "gcm",
                 "ccm", "ctr", "ghash_generic", "gf128mul", "sha512_generic",
                 "ecb", "md4", "seqiv"]
# The share's programs, with the libraries they load (ldd) and, for Samba,
# every module of its own it may open.
SHARE_PROGRAMS = [
    "/sbin/rpcbind", "/sbin/rpc.statd", "/sbin/sm-notify", "/sbin/mount.nfs",
    "/usr/sbin/rpc.nfsd", "/usr/sbin/rpc.mountd", "/usr/sbin/exportfs",
    "/usr/sbin/smbd", "/usr/bin/smbpasswd", "/sbin/mount.cifs",
    # util-linux's flock, for a lock held by another program.
    "/usr/bin/flock",
]
SHARE_FOLDERS = ["/usr/lib/x86_64-linux-gnu/samba"]
SHARE_FILES = ["/etc/services", "/etc/protocols", "/etc/netconfig",
               # The zone the share tests' stamps are made in.
               "/usr/share/zoneinfo/Asia/Tokyo"]
HERE = os.path.dirname(os.path.abspath(__file__))


def test_arguments(doc, tests):
    """The command line of a program that runs a test program (`tests`
    names it) in the guest: its kernel, the quorbel-restamp it carries, the
    test program, and the folder to work in."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--program", required=True, help="quorbel-restamp")
    parser.add_argument("--tests", required=True, help=tests)
    parser.add_argument("--work", required=True)
    return parser


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


class Userland:
    """Where the guest's programs, libraries and files come from: this
    machine (root "/"), or a Debian system of another architecture in the
    folder `root`, whose own ldd tells what its programs load and whose
    links are followed within it."""

    def __init__(self, root="/"):
        self.root = os.path.abspath(root)
        command = ["dpkg", "--print-architecture"]
        if self.root != "/":
            command[:0] = ["chroot", self.root]
        self.arch = run(command, capture_output=True, text=True).stdout.strip()

    def inside(self, path):
        """`path`, of this machine, as the userland names it."""
        path = os.path.abspath(path)
        if self.root != "/" and path.startswith(self.root + "/"):
            return path[len(self.root):]
        return path

    def source(self, path):
        """The file on this machine that the userland's `path` is, its
        links followed (an absolute link leads within the userland)."""
        if self.root == "/":
            return os.path.realpath(path)
        done, pending, links = self.root, [p for p in path.split("/") if p], 0
        while pending:
            part = pending.pop(0)
            if part == "..":
                if done != self.root:
                    done = os.path.dirname(done)
                continue
            step = os.path.join(done, part)
            if not os.path.islink(step):
                done = step
                continue
            links += 1
            if links > 40:
                raise RuntimeError("links loop at " + path)
            target = os.readlink(step)
            if target.startswith("/"):
                done = self.root
            pending[:0] = [p for p in target.split("/") if p]
        return done

    def libraries(self, program):
        """The libraries that `program` (a path of this machine) loads, as
        the userland names them."""
        command = ["ldd", self.inside(program)]
        if self.root != "/":
            command[:0] = ["chroot", self.root]
        listing = run(command, capture_output=True, text=True).stdout
        return [word for word in listing.split() if word.startswith("/")]


USERLAND = None


def userland():
    global USERLAND
    if USERLAND is None:
        USERLAND = Userland()
    return USERLAND


def use_userland(root):
    """The guest's programs and kernel are those of the Debian system in
    the folder `root` from now on."""
    global USERLAND
    USERLAND = Userland(root)


def copy_with_libraries(root, program):
    """Copies the userland's `program` into `root` at its own path, with
    the libraries it loads."""
    copy_file(root, program)
    for library in userland().libraries(userland().source(program)):
        copy_file(root, library)


def copy_file(root, path):
    """Copies the userland's `path` into `root` at its own path."""
    target = os.path.join(root, path.lstrip("/"))
    if os.path.lexists(target):
        return
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(userland().source(path), target)


def archive(root, path):
    """The folder `root` as a gzip-compressed cpio archive at `path`."""
    names = run(["find", "."], cwd=root, capture_output=True).stdout
    packed = run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root,
                 input=names, capture_output=True).stdout
    with gzip.open(path, "wb", compresslevel=1) as out:
        out.write(packed)


def build_share_layer(work, programs=(), tools=(), scripts=(), servers=True,
                      files=(), trees=()):
    """The second layer of a share guest's initramfs: the servers, clients
    and helpers of SHARE_PROGRAMS and Samba's modules (unless not
    `servers`), `programs` (more of the project's own, such as a test
    program, in /quorbel), `tools` (this machine's, at their own paths),
    each with its libraries, `files` (this machine's, at their own paths),
    `scripts` (in /quorbel) and the content of each folder of `trees` (such
    as another architecture's libraries, at the paths they name). Its path,
    to go after the first layer."""
    root = os.path.join(work, "shares")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "quorbel"))
    if servers:
        for program in SHARE_PROGRAMS:
            copy_with_libraries(root, program)
        for folder in SHARE_FOLDERS:
            for path, _, names in os.walk(folder):
                for name in names:
                    if ".so" in name:
                        copy_with_libraries(root, os.path.join(path, name))
        os.symlink("mount.nfs", os.path.join(root, "sbin/mount.nfs4"))
    for path in SHARE_FILES + list(files):
        copy_file(root, path)
    for tool in tools:
        copy_with_libraries(root, tool)
    for script in scripts:
        shutil.copy(script, os.path.join(root, "quorbel"))
    for program in programs:
        shutil.copy(program, os.path.join(root, "quorbel"))
        if trees:
            continue  # a program of another architecture: its libraries
            # are in the trees
        for library in userland().libraries(program):
            copy_file(root, library)
    for tree in trees:
        shutil.copytree(tree, root, dirs_exist_ok=True)
    layer = os.path.join(work, "shares.gz")
    archive(root, layer)
    shutil.rmtree(root)
    return layer


def build_guest(kernel_dir, program, work, volume_modules):
    """The kernel, and a busybox initramfs with the modules of the file
    systems (`volume_modules`), the program quorbel-restamp and its
    libraries, and the init script with its share functions."""
    release = os.listdir(os.path.join(kernel_dir, "lib", "modules"))[0]
    modules = os.path.join(kernel_dir, "lib", "modules", release)
    dependencies = {}
    with open(os.path.join(modules, "modules.dep")) as listing:
        for line in listing:
            path, needs = line.split(":", 1)
            name = os.path.basename(path).split(".ko")[0].replace("-", "_")
            dependencies[name] = (path, needs.split())
    order = []

    def add(name):
        name = name.replace("-", "_")
        if name not in dependencies:
            return  # built into the kernel
        path, needs = dependencies[name]
        for need in needs:
            add(os.path.basename(need).split(".ko")[0])
        if path not in order:
            order.append(path)

    for module in GUEST_MODULES + volume_modules:
        add(module)
    root = os.path.join(work, "initrd")
    shutil.rmtree(root, ignore_errors=True)
    for folder in ("bin", "dev", "proc", "sys", "mnt", "quorbel", "lib/modules"):
        os.makedirs(os.path.join(root, folder))
    for path in order:
        target = os.path.join(root, "lib/modules", path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(modules, path), target)
    with open(os.path.join(root, "lib/modules/load-order"), "w") as out:
        out.write("".join(path + "\n" for path in order))
    busybox = (shutil.which("busybox") if userland().root == "/"
               else userland().source("/bin/busybox"))
    shutil.copy(busybox, os.path.join(root, "bin/busybox"))
    shutil.copy(program, os.path.join(root, "quorbel/quorbel-restamp"))
    for library in userland().libraries(program):
        copy_file(root, library)
    shutil.copy(os.path.join(HERE, "guest_init"), os.path.join(root, "init"))
    os.chmod(os.path.join(root, "init"), 0o755)
    shutil.copy(os.path.join(HERE, "guest_shares"),
                os.path.join(root, "shares.sh"))
    initrd = os.path.join(work, "initrd.gz")
    archive(root, initrd)
    shutil.rmtree(root)
    boot = os.path.join(kernel_dir, "boot")
    kernel = os.path.join(boot, next(f for f in os.listdir(boot)
                                     if f.startswith("vmlinuz")))
    return kernel, initrd


def with_layer(initrd, layer, path):
    """The initramfs `initrd` with `layer` after it, at `path`: the kernel
    unpacks archives put back to back, each over the last."""
    with open(path, "wb") as out:
        for part in (initrd, layer):
            with open(part, "rb") as source:
                shutil.copyfileobj(source, out)
    return path


_KVM_BOOTS = {}

# An emulated x86 processor on a busy or small host runs so slowly that the
# kernel's check of the 8254 timer through the IO-APIC misses its ticks and
# the kernel panics at boot; a guest needs no such check. The arm64 board's
# timer is the processor's own, with no such check.
X86_TIMER = "no_timer_check"


def processors_here():
    """The processors this process may run on: fewer than the machine's
    where it is pinned (taskset, a CI runner's share)."""
    return len(os.sched_getaffinity(0))


def kvm_boots(kernel):
    """Whether KVM here boots `kernel` at all: on some hosts /dev/kvm is
    there but the kernel never gets past its first steps under it (a nested
    machine that lacks processor features). Booted once without an
    initramfs, the kernel panics at once where it can run, and with
    panic=-1 the guest ends; the answer is kept for the process."""
    if kernel not in _KVM_BOOTS:
        works = False
        if os.path.exists("/dev/kvm"):
            command = ["qemu-system-x86_64", "-accel", "kvm", "-m", "256",
                       "-nographic", "-no-reboot", "-monitor", "none",
                       "-kernel", kernel, "-append",
                       "console=ttyS0 panic=-1 " + X86_TIMER]
            try:
                console = subprocess.run(
                    command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.STDOUT, timeout=30).stdout
                works = b"Kernel panic" in console
            except subprocess.TimeoutExpired:
                works = False
            if not works:
                print("guest: KVM does not boot the kernel here; "
                      "the guest runs in software emulation", flush=True)
        _KVM_BOOTS[kernel] = works
    return _KVM_BOOTS[kernel]


class Guest:
    def __init__(self, kernel, initrd, processors=1):
        self.kernel, self.initrd, self.processors = kernel, initrd, processors
        # The initramfs with the share layer (with_layer), for a boot whose
        # settings name a share.
        self.share_initrd = None

    def boot(self, settings, drives, console_log):
        """Boots the guest with `settings` on its command line and
        `drives` (-blockdev/-device arguments); returns its console."""
        return self.wait(self.start(settings, drives), console_log)

    def start(self, settings, drives):
        arm64 = userland().arch == "arm64"
        kernel_settings = (["console=ttyAMA0"] if arm64 else
                           ["console=ttyS0", X86_TIMER]) + ["quiet", "panic=-1"]
        command_line = " ".join(kernel_settings + [
            "quorbel.%s=%s" % item for item in settings.items() if item[1] != ""])
        # The share layer (Samba's libraries, mostly) is unpacked into the
        # guest's memory.
        shares = bool(settings.get("share"))
        if arm64:
            # An emulated arm64 board (no acceleration): the newest
            # processor qemu has, with its cheaper pointer signing.
            machine = ["qemu-system-aarch64", "-machine", "virt",
                       "-cpu", "max,pauth-impdef=on"]
        else:
            machine = ["qemu-system-x86_64"]
            if kvm_boots(self.kernel):
                machine += ["-accel", "kvm"]
        command = machine + [
            "-m", "1024" if shares else "512",
            "-smp", str(self.processors), "-nographic", "-no-reboot",
            "-monitor", "none", "-kernel", self.kernel,
            "-initrd", self.share_initrd if shares else self.initrd,
            "-append", command_line] + drives
        return subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    @staticmethod
    def wait(process, console_log):
        console = process.communicate(timeout=3600)[0]
        console = console.decode("latin-1").replace("\r", "")
        with open(console_log, "w") as out:
            out.write(console)
        if process.returncode != 0:
            raise RuntimeError("the guest failed:\n" + console[-3000:])
        return console


def raw_drive(path, name):
    return ["-blockdev", "driver=file,filename=%s,node-name=%s" % (path, name),
            "-device", "virtio-blk-pci,drive=%s" % name]
