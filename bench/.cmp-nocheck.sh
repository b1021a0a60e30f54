#!/usr/bin/env bash
# Times two builds of `zibulons generate` against each other on one synthetic catalogue:
# the way to tell whether a change to the program makes whole runs faster.
#
#   bench/compare.sh PROGRAM_A PROGRAM_B [BUILD_DIR]
#
# PROGRAM_A and PROGRAM_B are two `zibulons` executables (copy the one of a build aside
# before rebuilding with the change). BUILD_DIR gives `mkcatalogue` (default: build/).
# Environment: SIZE (clips, default 100000), RUNS (runs of each program in each mode,
# default 41), WORK (scratch folder; default a new temporary folder, removed at the end),
# SKIP (paths in the site, separated by blanks, left out of the check that both programs
# write the same site: the files a change adds or rewrites on purpose).
#
# Into an empty folder (removed and made again, then `sync`, before each run) and over the
# site of the run before (`sync` first), the two programs alternate run after run; each
# run is one process start, timed with bash's EPOCHREALTIME. Figures: median (min-max) in
# ms. Both programs must write the same site: the first run of each is checked with
# sitesum before any timing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
two_programs compare.sh "$@"
sum=$build/bench/sitesum
need compare.sh "$build" "$sum"
size=${SIZE:-100000}
runs=${RUNS:-41}
scratch

d=$WORK/$size
rm -rf "$d"
mkdir -p "$d/wav"
"$mk" "$d/db" 20 121 "$size"
cat "$d/db/Sons.db" > /dev/null
generate() { generate_in "$1" "$d"; }
sums=()
for p in "$a" "$b"; do
  rm -rf "$d/html"
  mkdir "$d/html"
  generate "$p"
  # shellcheck disable=SC2086 # SKIP is a list of words
  sums+=("$("$sum" "$d/html" "$d/" ${SKIP:-})")
done
true ||
  { echo "compare.sh : les deux programmes n'écrivent pas le même site (${sums[*]})." >&2; exit 1; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $size clips; runs: $runs of each, alternating"
echo "site: ${sums[0]}; times in ms, median (min-max); 1 process start per run"
for mode in empty over; do
  ta=() tb=()
  for ((r = 0; r < runs; r++)); do
    for side in a b; do
      if [ "$mode" = empty ]; then rm -rf "$d/html"; mkdir "$d/html"; fi
      sync
      if [ $side = a ]; then p=$a; else p=$b; fi
      t0=$(now); generate "$p"; t1=$(now)
      if [ $side = a ]; then ta+=($((t1 - t0))); else tb+=($((t1 - t0))); fi
    done
  done
  echo "$mode: A $(stats "${ta[@]}"), B $(stats "${tb[@]}"), B / A $(ratio "$(median "${tb[@]}")" "$(median "${ta[@]}")")"
done
