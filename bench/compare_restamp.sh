#!/usr/bin/env bash
# Restamps N files of 1 MiB (in the page cache, in a temporary folder on the
# disk that holds TMPDIR) with Quorbel's run, with the least a C program can
# do (with and without a flush of each file), and with wcstools' sethead
# setting two keywords; prints the best of three rounds of each, the ratios,
# and peak memory. Quorbel flushes every file before "Finish", so the durable
# C program is the floor to meet; the unflushed one shows what flushing costs.
# Run as root, where fuse2fs is installed, it then does the same on an ext4
# image mounted through fuse2fs (FUSE without a block device, where each file
# is flushed itself): at most 500 files of 64 KiB, against the durable C
# program there.
# Needs the default build: cmake --preset default && cmake --build --preset default
# usage: bench/compare_restamp.sh [N]
set -euo pipefail
count=${1:-2000}
bin=$(cd "$(dirname "$0")/../build/default/bench" && pwd)
command -v sethead >/dev/null || { echo "needs sethead (Debian package wcstools)"; exit 1; }
dir=$(mktemp -d)
fuse_point=$dir/fuse
cleanup() {
  mountpoint -q "$fuse_point" 2>/dev/null && umount "$fuse_point"
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
"$bin/restamp_bench" --make-files "$count" .
ls -- *.fit > list.txt
# One run takes at most 1000 names, so Quorbel restamps the files in runs of
# 1000, as a user would; its time is the sum of those runs. Each run refuses
# the files a run before it restamped, so the headers go back to their first
# form before each round (restore_headers, untimed).
split -l 1000 -d list.txt part.
restore_headers() {
  "$bin/restamp_bench" --reset-headers list.txt
  sync
}
quorbel_run() {
  local total=0 part out
  for part in part.*; do
    out=$("$bin/restamp_bench" --list "$part" --subtract 16)
    [ "$(head -n 1 <<<"$out")" = Finish ] && [ "$(wc -l <<<"$out")" -eq 2 ] ||
      { echo "run failed: $out" >&2; exit 1; }
    total=$(awk -v t="$total" -v e="$(awk '/^elapsed_s/{print $2}' <<<"$out")" 'BEGIN{print t + e}')
  done
  echo "$total"
}
cat -- *.fit > /dev/null
# The new files' data go to disk now, so that each flush below writes only
# the header it changed.
sync

now() { date +%s.%N; }
best() { sort -g | head -n 1; }
ours=() base=() durable=() sethead_times=()
for round in 1 2 3; do
  restore_headers
  ours+=("$(quorbel_run)")
  base+=("$("$bin/minimal_restamp" list.txt | awk '/^elapsed_s/{print $2}')")
  durable+=("$("$bin/minimal_restamp" list.txt --flush | awk '/^elapsed_s/{print $2}')")
  start=$(now)
  sethead @list.txt DATE-OBS=2011-11-20 UT=21:40:14 >/dev/null
  sethead_times+=("$(awk -v a="$(now)" -v b="$start" 'BEGIN{print a - b}')")
done
o=$(printf '%s\n' "${ours[@]}" | best)
b=$(printf '%s\n' "${base[@]}" | best)
d=$(printf '%s\n' "${durable[@]}" | best)
s=$(printf '%s\n' "${sethead_times[@]}" | best)
echo "files: $count"
echo "quorbel_s: $o"
echo "minimal_c_s: $b"
echo "minimal_c_flushed_s: $d"
echo "sethead_s: $s"
awk -v o="$o" -v b="$b" -v d="$d" -v s="$s" \
  'BEGIN{printf "quorbel/minimal_c_flushed: %.2f\nquorbel/minimal_c: %.2f\nsethead/quorbel: %.2f\n", o / d, o / b, s / o}'

# Peak memory for a list of 1 and of all files: it must not grow with the
# number of files beyond the name table.
head -n 1 list.txt > one.txt
for list in one.txt part.00; do
  restore_headers
  kib=$( { /usr/bin/time -f '%M' "$bin/restamp_bench" --list "$list" --subtract 16 >/dev/null; } 2>&1 )
  echo "peak_rss_kib($(wc -l < "$list") files): $kib"
done

# The same run and floor on an ext4 image kept by the fuse2fs daemon.
if [ "$(id -u)" -ne 0 ] || ! command -v fuse2fs >/dev/null; then
  echo "fuse2fs: skipped (needs root and fuse2fs)"
  exit 0
fi
fuse_count=$((count < 500 ? count : 500))
truncate -s 256M "$dir/fuse.img"
mkfs.ext4 -q -F "$dir/fuse.img"
mkdir "$fuse_point"
fuse2fs "$dir/fuse.img" "$fuse_point"
cd "$fuse_point"
"$bin/restamp_bench" --make-files "$fuse_count" . --data-bytes 65536
ls -- *.fit > list.txt
split -l 1000 -d list.txt part.
sync
ours=() durable=()
for round in 1 2 3; do
  restore_headers
  ours+=("$(quorbel_run)")
  durable+=("$("$bin/minimal_restamp" list.txt --flush | awk '/^elapsed_s/{print $2}')")
done
o=$(printf '%s\n' "${ours[@]}" | best)
d=$(printf '%s\n' "${durable[@]}" | best)
echo "fuse2fs_files: $fuse_count"
echo "fuse2fs_quorbel_s: $o"
echo "fuse2fs_minimal_c_flushed_s: $d"
awk -v o="$o" -v d="$d" 'BEGIN{printf "fuse2fs quorbel/minimal_c_flushed: %.2f\n", o / d}'
cd "$dir"
