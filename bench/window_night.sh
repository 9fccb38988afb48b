#!/usr/bin/env bash
# A night of N frames (10000 unless told, 8 KiB of data each, in the page
# cache) restamped through the window, drawn off screen, from the listing to
# the closed "Finish", against the same run from a shell (quorbel-restamp,
# plan included, start to exit) over the same files; best of three rounds
# each, the ratio, the longest the window's event loop went unanswered, and
# the peak memory of both.
# Needs the default build: cmake --preset default && cmake --build --preset default
# usage: bench/window_night.sh [N]
set -euo pipefail
count=${1:-10000}
bin=$(cd "$(dirname "$0")/../build/default/bench" && pwd)
restamp=$bin/../quorbel-restamp
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$bin/restamp_bench" --make-files "$count" . --data-bytes 8192
ls -- *.fit > list.txt
sync
reset() { "$bin/restamp_bench" --reset-headers list.txt; }
best() { sort -g | head -n 1; }
window=() core=() gaps=()
for round in 1 2 3; do
  reset
  out=$(QT_QPA_PLATFORM=offscreen "$bin/window_bench" --night . 2>/dev/null)
  grep -q '^summary: Restamped: '"$count"'$' <<<"$out" ||
    { echo "window run failed: $out" >&2; exit 1; }
  window+=("$(awk '/^whole_s/{print $2}' <<<"$out")")
  gaps+=("$(awk '/^longest_unanswered_ms/{print $2}' <<<"$out")")
  window_rss=$(awk '/^peak_rss_kib/{print $2}' <<<"$out")
  reset
  /usr/bin/time -o time.txt -f 'elapsed_s %e\npeak_rss_kib %M' \
    "$restamp" --list list.txt -s 16 >/dev/null 2>&1 ||
    { echo "quorbel-restamp failed" >&2; exit 1; }
  out=$(cat time.txt)
  core+=("$(awk '/^elapsed_s/{print $2}' <<<"$out")")
  core_rss=$(awk '/^peak_rss_kib/{print $2}' <<<"$out")
done
w=$(printf '%s\n' "${window[@]}" | best)
c=$(printf '%s\n' "${core[@]}" | best)
g=$(printf '%s\n' "${gaps[@]}" | sort -g | tail -n 1)
echo "files: $count"
echo "window_whole_s: $w"
echo "quorbel_restamp_s: $c"
awk -v w="$w" -v c="$c" 'BEGIN{printf "window/quorbel_restamp: %.2f\n", w / c}'
echo "window_longest_unanswered_ms (worst of 3): $g"
echo "quorbel_restamp_peak_rss_kib($count names): $core_rss"
echo "window_peak_rss_kib($count names): $window_rss"
