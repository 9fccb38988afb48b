# Sourced by the scripts that build or test the package in a fresh Debian 12
# chroot (chroot_build, package_test). As root.
#
# apt_mirror
#   Prints the archive this machine's apt reads, the first in its sources.
# bookworm_tarball ARCH
#   Prints the path of a gzipped tarball of a minimal Debian 12 system of
#   ARCH (debootstrap's minbase, from apt_mirror), made under build/ unless
#   one made there today is at hand: the tests of one run share it.
# enter_chroot DIR / leave_chroot DIR
#   Mount and unmount what a chroot needs of the host (proc, dev, dev/pts).
# in_chroot DIR COMMAND...
#   Runs COMMAND in DIR's chroot as root with a clean environment.
# run_foreign_programs ARCH
#   Lets this kernel run ARCH's programs through qemu's user emulation
#   (binfmt_misc), where it cannot itself: i386 and arm64.

chroot_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

apt_mirror() {
  local mirror
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ {print $2; exit}')
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || { echo "no Debian mirror in apt's sources" >&2; return 1; }
  echo "$mirror"
}

run_foreign_programs() {
  local arch=$1 name magic mask
  [ "$arch" = "$(dpkg --print-architecture)" ] && return 0
  # The ELF header's class, byte order and machine, as qemu's own table
  # gives them for each emulator.
  case $arch in
    i386)
      name=qemu-i386
      magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
      mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    arm64)
      name=qemu-aarch64
      magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
      mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    *) echo "no emulation set up for $arch" >&2; return 1 ;;
  esac
  mountpoint -q /proc/sys/fs/binfmt_misc ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e "/proc/sys/fs/binfmt_misc/$name" ] && return 0
  # The static emulator, which the kernel opens here (F) so that it serves
  # inside a chroot too.
  printf '%s' ":$name:M::$magic:$mask:/usr/bin/$name-static:F" \
    >/proc/sys/fs/binfmt_misc/register
}

bookworm_tarball() {
  local arch=$1 cache="$chroot_root/build/chroot-cache" tarball made mirror
  tarball="$cache/bookworm-$arch.tar.gz"
  if [ -f "$tarball" ] && [ -n "$(find "$tarball" -mtime -1)" ]; then
    echo "$tarball"
    return 0
  fi
  mirror=$(apt_mirror) || return 1
  run_foreign_programs "$arch" || return 1
  mkdir -p "$cache"
  made=$(mktemp -d "$cache/bookworm.XXXXXX")
  echo "== debootstrap $arch from $mirror ==" >&2
  if ! debootstrap --arch="$arch" --variant=minbase bookworm "$made/root" "$mirror" \
      >"$made/debootstrap.log" 2>&1; then
    tail -n 30 "$made/debootstrap.log" >&2
    rm -rf "$made"
    return 1
  fi
  tar -C "$made/root" -czf "$made/root.tar.gz" .
  mv "$made/root.tar.gz" "$tarball"
  rm -rf "$made"
  echo "$tarball"
}

enter_chroot() {
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  mount --bind /dev/pts "$1/dev/pts"
}

leave_chroot() {
  local point
  for point in proc dev/pts dev; do
    mountpoint -q "$1/$point" 2>/dev/null && umount -l "$1/$point"
  done
  return 0
}

in_chroot() {
  local dir=$1
  shift
  chroot "$dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
