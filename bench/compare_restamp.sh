#!/usr/bin/env bash
# Restamps N files of 1 MiB (1000 unless told; in the page cache, in a
# temporary folder on the disk that holds TMPDIR) with quorbel-restamp, timed
# as a whole process from start to exit, with the least a C program can do
# (with and without a flush of each file), and with wcstools' sethead setting
# two keywords; then one file, with quorbel-restamp and with sethead; prints
# the best of five rounds of each, the ratios, and peak memory. Quorbel flushes every file before "Finish", so the durable
# C program is the floor to meet; the unflushed one shows what flushing costs.
# Run as root, where fuse2fs is installed, it then does the same on an ext4
# image mounted through fuse2fs (FUSE without a block device, where each file
# is flushed itself): at most 500 files of 64 KiB, against the durable C
# program there. Run as root, it also restamps 1000 frames of 1 MiB, each made
# in one write as a camera makes it and not in the page cache, on loop-mounted
# ext4, xfs and btrfs images as on a USB disk: the bytes the device is sent
# per file (counted until the volume is flushed) against a C program with the
# same guarantee writing through O_DIRECT, and the time with the device held
# to 5 MB/s against sethead followed by a flush of the volume.
# Needs the default build: cmake --preset default && cmake --build --preset default
# usage: bench/compare_restamp.sh [N]
set -euo pipefail
count=${1:-1000}
bin=$(cd "$(dirname "$0")/../build/default/bench" && pwd)
restamp=$bin/../quorbel-restamp
command -v sethead >/dev/null || { echo "needs sethead (Debian package wcstools)"; exit 1; }
dir=$(mktemp -d)
fuse_point=$dir/fuse
cleanup() {
  cd /
  [ -n "${loop_dev:-}" ] && [ -w "$throttle" ] && echo "$loop_dev 0" > "$throttle"
  for point in "$fuse_point" "$dir"/usb-*; do
    mountpoint -q "$point" 2>/dev/null && umount "$point"
  done
  rm -rf "$dir"
}
trap cleanup EXIT
throttle=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device
cd "$dir"
"$bin/restamp_bench" --make-files "$count" .
ls -- *.fit > list.txt
# A run refuses the files a run before it restamped, so the headers go back
# to their first form before each round (restore_headers, untimed).
restore_headers() {
  "$bin/restamp_bench" --reset-headers list.txt
  sync
}
now() { date +%s.%N; }
best() { sort -g | head -n 1; }
since() { awk -v a="$(now)" -v b="$1" 'BEGIN{print a - b}'; }
# The files of `$1` in one run of quorbel-restamp, as a script would restamp
# a night: its time from start to exit. Every file must be restamped.
quorbel_run() {
  local start status
  start=$(now)
  "$restamp" --list "$1" -s 16 >/dev/null 2>&1 && status=0 || status=$?
  since "$start"
  [ "$status" -eq 0 ] || { echo "quorbel-restamp ended with $status" >&2; exit 1; }
}
sethead_run() {
  local start
  start=$(now)
  sethead @"$1" DATE-OBS=2011-11-20 UT=21:40:14 >/dev/null
  since "$start"
}
cat -- *.fit > /dev/null
# The new files' data go to disk now, so that each flush below writes only
# the header it changed.
sync

head -n 1 list.txt > one.txt
ours=() base=() durable=() sethead_times=() one=() sethead_one=()
for round in 1 2 3 4 5; do
  restore_headers
  ours+=("$(quorbel_run list.txt)")
  base+=("$("$bin/minimal_restamp" list.txt | awk '/^elapsed_s/{print $2}')")
  durable+=("$("$bin/minimal_restamp" list.txt --flush | awk '/^elapsed_s/{print $2}')")
  sethead_times+=("$(sethead_run list.txt)")
  restore_headers
  one+=("$(quorbel_run one.txt)")
  sethead_one+=("$(sethead_run one.txt)")
done
o=$(printf '%s\n' "${ours[@]}" | best)
b=$(printf '%s\n' "${base[@]}" | best)
d=$(printf '%s\n' "${durable[@]}" | best)
s=$(printf '%s\n' "${sethead_times[@]}" | best)
o1=$(printf '%s\n' "${one[@]}" | best)
s1=$(printf '%s\n' "${sethead_one[@]}" | best)
echo "files: $count"
echo "quorbel_restamp_s: $o"
echo "minimal_c_s: $b"
echo "minimal_c_flushed_s: $d"
echo "sethead_s: $s"
echo "one_file_quorbel_restamp_s: $o1"
echo "one_file_sethead_s: $s1"
awk -v o="$o" -v b="$b" -v d="$d" -v s="$s" -v o1="$o1" -v s1="$s1" \
  'BEGIN{printf "quorbel/minimal_c_flushed: %.2f\nquorbel/minimal_c: %.2f\nsethead/quorbel: %.2f\none file quorbel/sethead: %.2f\n", o / d, o / b, s / o, o1 / s1}'

# Peak memory for a list of 1 and of all files: it grows with the list (its
# names and what is said of each), not with the files.
for list in one.txt list.txt; do
  restore_headers
  /usr/bin/time -o time.txt -f '%M' "$restamp" --list "$list" -s 16 >/dev/null 2>&1
  kib=$(cat time.txt)
  echo "peak_rss_kib($(wc -l < "$list") files): $kib"
done

# The same run and floor on an ext4 image kept by the fuse2fs daemon.
fuse_section() {
  fuse_count=$((count < 500 ? count : 500))
  truncate -s 256M "$dir/fuse.img"
  mkfs.ext4 -q -F "$dir/fuse.img"
  mkdir "$fuse_point"
  fuse2fs "$dir/fuse.img" "$fuse_point"
  cd "$fuse_point"
  "$bin/restamp_bench" --make-files "$fuse_count" . --data-bytes 65536
  ls -- *.fit > list.txt
  sync
  ours=() durable=()
  for round in 1 2 3; do
    restore_headers
    ours+=("$(quorbel_run list.txt)")
    durable+=("$("$bin/minimal_restamp" list.txt --flush | awk '/^elapsed_s/{print $2}')")
  done
  o=$(printf '%s\n' "${ours[@]}" | best)
  d=$(printf '%s\n' "${durable[@]}" | best)
  echo "fuse2fs_files: $fuse_count"
  echo "fuse2fs_quorbel_s: $o"
  echo "fuse2fs_minimal_c_flushed_s: $d"
  awk -v o="$o" -v d="$d" 'BEGIN{printf "fuse2fs quorbel/minimal_c_flushed: %.2f\n", o / d}'
  cd "$dir"
}
if [ "$(id -u)" -eq 0 ] && command -v fuse2fs > /dev/null; then
  fuse_section
else
  echo "fuse2fs: skipped (needs root and fuse2fs)"
fi

# Uncached frames on a slow disk: loop-mounted images, as root.
if [ "$(id -u)" -ne 0 ] || [ ! -w "$throttle" ]; then
  echo "usb: skipped (needs root and the cgroup v1 blkio controller)"
  exit 0
fi
usb_count=1000
device_stat() { awk -v f="$1" '{print $f}' "/sys/block/$loop_name/stat"; }
# Headers back to their first form, everything on the disk, nothing cached,
# the device unthrottled.
usb_prepare() {
  echo "$loop_dev 0" > "$throttle"
  "$bin/restamp_bench" --reset-headers list.txt
  sync
  echo 3 > /proc/sys/vm/drop_caches
}
usb_run() {
  case $1 in
    quorbel)
      "$restamp" --list list.txt -s 16 >/dev/null 2>&1 ||
        { echo "run failed on $fs" >&2; exit 1; } ;;
    direct) "$bin/minimal_direct_restamp" list.txt > /dev/null ;;
    sethead)
      sethead @list.txt DATE-OBS=2011-11-20 UT=21:40:14 > /dev/null
      sync -f list.txt ;;
  esac
}
for fs in ext4 xfs btrfs; do
  image=$dir/usb-$fs.img point=$dir/usb-$fs
  truncate -s 3G "$image"
  case $fs in
    ext4) mkfs.ext4 -q "$image" ;;
    xfs) mkfs.xfs -q "$image" ;;
    btrfs) mkfs.btrfs -q "$image" > /dev/null ;;
  esac
  mkdir "$point"
  mount -o loop "$image" "$point"
  loop_name=$(basename "$(findmnt -no SOURCE "$point")")
  loop_dev=$(cat "/sys/block/$loop_name/dev")
  cd "$point"
  "$bin/restamp_bench" --make-files "$usb_count" . --one-write
  ls -- *.fit > list.txt
  declare -A bytes seconds
  for program in quorbel direct sethead; do
    usb_prepare
    # Fields 3 and 7 of a block device's stat: sectors read and written.
    read0=$(device_stat 3) written0=$(device_stat 7)
    usb_run "$program"
    echo "$fs ${program}_read_bytes_per_file: $(( ($(device_stat 3) - read0) * 512 / usb_count ))"
    bytes[$program]=$(( ($(device_stat 7) - written0) * 512 / usb_count ))
    echo "$fs ${program}_written_bytes_per_file: ${bytes[$program]}"
  done
  for program in quorbel sethead; do
    usb_prepare
    # In the root group: the volume flush's write-back comes from kernel
    # threads, which a limit on this shell's group would not slow.
    echo "$loop_dev 5242880" > "$throttle"
    start=$(now)
    usb_run "$program"
    seconds[$program]=$(awk -v a="$(now)" -v b="$start" 'BEGIN{printf "%.2f", a - b}')
    echo "$loop_dev 0" > "$throttle"
    echo "$fs ${program}_s_at_5MBps: ${seconds[$program]}"
  done
  awk -v fs="$fs" -v q="${bytes[quorbel]}" -v d="${bytes[direct]}" \
    -v tq="${seconds[quorbel]}" -v ts="${seconds[sethead]}" 'BEGIN{
      # btrfs writes anew whatever changes (copy on write): no target there.
      target = fs != "btrfs"
      printf "%s quorbel/direct_c bytes: %.2f%s\n", fs, q / d,
             target ? " (target at most 1.25)" : ""
      printf "%s sethead/quorbel at 5 MB/s: %.2f%s\n", fs, ts / tq,
             target ? " (target at least 2)" : "" }'
  cd "$dir"
  umount "$point"
  rm -f "$image"
done
