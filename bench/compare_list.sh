#!/usr/bin/env bash
# Lists a folder of 100,000 empty files, 10,000 of them FITS names, with
# Quorbel's listing and with a minimal C readdir loop that keeps and sorts the
# same names; prints the best of five rounds of each and the ratio.
# Needs the default build: cmake --preset default && cmake --build --preset default
set -euo pipefail
bin=$(cd "$(dirname "$0")/../build/default/bench" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && seq -f 'n%06g.fit' 0 9999 | xargs touch &&
  seq -f 'other%06g.dat' 0 89999 | xargs touch)

best() { sort -g | head -n 1; }
ours=() base=()
for round in 1 2 3 4 5; do
  ours+=("$("$bin/restamp_bench" --list-folder "$dir" | awk '/^elapsed_s/{print $2}')")
  base+=("$("$bin/minimal_list" "$dir" | awk '/^elapsed_s/{print $2}')")
done
o=$(printf '%s\n' "${ours[@]}" | best)
b=$(printf '%s\n' "${base[@]}" | best)
echo "lines: $("$bin/restamp_bench" --list-folder "$dir" | awk '/^lines/{print $2}')"
echo "quorbel_list_s: $o"
echo "minimal_c_list_s: $b"
awk -v o="$o" -v b="$b" 'BEGIN{printf "quorbel/minimal_c: %.2f\n", o / b}'
