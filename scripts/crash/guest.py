"""The QEMU guest of the crash test: Debian's cloud kernel with a busybox
initramfs that holds the program, its libraries, the file systems' modules
and the init script (guest_init), which runs, checks or finishes as the
kernel's command line says."""

import gzip
import os
import shutil
import subprocess

GUEST_MODULES = ["virtio_pci", "virtio_blk", "loop"]
HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build_guest(kernel_dir, program, work, volume_modules):
    """The kernel, and a busybox initramfs with the modules of the file
    systems (`volume_modules`), the program quorbel-restamp and its
    libraries, and the init script."""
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
    shutil.copy(shutil.which("busybox"), os.path.join(root, "bin/busybox"))
    shutil.copy(program, os.path.join(root, "quorbel/quorbel-restamp"))
    libraries = run(["ldd", program], capture_output=True, text=True).stdout
    for word in libraries.split():
        if word.startswith("/"):
            target = os.path.join(root, word.lstrip("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(os.path.realpath(word), target)
    shutil.copy(os.path.join(HERE, "guest_init"), os.path.join(root, "init"))
    os.chmod(os.path.join(root, "init"), 0o755)
    names = run(["find", "."], cwd=root, capture_output=True).stdout
    archive = run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root,
                  input=names, capture_output=True).stdout
    shutil.rmtree(root)
    initrd = os.path.join(work, "initrd.gz")
    with gzip.open(initrd, "wb", compresslevel=1) as out:
        out.write(archive)
    boot = os.path.join(kernel_dir, "boot")
    kernel = os.path.join(boot, next(f for f in os.listdir(boot)
                                     if f.startswith("vmlinuz")))
    return kernel, initrd


class Guest:
    def __init__(self, kernel, initrd, processors=1):
        self.kernel, self.initrd, self.processors = kernel, initrd, processors

    def boot(self, settings, drives, console_log):
        """Boots the guest with `settings` on its command line and
        `drives` (-blockdev/-device arguments); returns its console."""
        return self.wait(self.start(settings, drives), console_log)

    def start(self, settings, drives):
        command_line = "console=ttyS0 quiet panic=-1 " + " ".join(
            "quorbel.%s=%s" % item for item in settings.items() if item[1] != "")
        command = ["qemu-system-x86_64", "-m", "512",
                   "-smp", str(self.processors), "-nographic", "-no-reboot",
                   "-monitor", "none", "-kernel", self.kernel,
                   "-initrd", self.initrd, "-append", command_line] + drives
        if os.path.exists("/dev/kvm"):
            command[1:1] = ["-accel", "kvm"]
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
