#!/usr/bin/env bash
# Times `zibulons generate` on synthetic catalogues beside the floor of the same work done
# by the system's own tools, into an empty folder and over an existing site.
#
#   bench/generate.sh [BUILD_DIR]
#
# Environment: SIZES (default "10000 100000 1000000"), RUNS (timed runs of each kind per
# size; default 7), PAGES (default 20), AUTEURS (default 121), WORK (scratch folder;
# default a new temporary folder, removed at the end).
#
# What is timed (wall clock, bash's EPOCHREALTIME: the timing itself starts no process):
#   empty     zibulons generate into an empty HTML folder                  1 process start
#   floor     cat Sons.db > /dev/null; cp -r  SITE NEW-FOLDER              2 process starts
#   re-run    zibulons generate over the site of the run before it         1 process start
#   floor     cat Sons.db > /dev/null; cp -rT SITE EXISTING-COPY           2 process starts
# Each kind runs RUNS times, program and floor alternating, with `sync` before every timed
# command so that no run pays for the writing of the one before. The page cache is warm
# (Sons.db is read once first). Figures are medians, with the minimum and maximum.
#
# Memory: the peak resident set of one more run (/usr/bin/time %M: private memory plus the
# pages of the program's own files), and its private memory (RssAnon of
# /proc/PID/status), the largest value seen by sampling it every millisecond or so (the
# true peak can only be higher, by what lived less than a sample).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
programs generate.sh "${1:-}"
[ -x /usr/bin/time ] || { echo "generate.sh : /usr/bin/time manque (paquet « time »)." >&2; exit 2; }

sizes=${SIZES:-"10000 100000 1000000"}
runs=${RUNS:-7}
pages=${PAGES:-20}
auteurs=${AUTEURS:-121}
scratch


export LC_ALL=C.UTF-8
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs; times in ms, median (min-max)"
echo "process starts: the run 1 (zibulons), each floor 2 (cat, cp)"
for s in $sizes; do
  d=$WORK/$s
  rm -rf "$d"
  mkdir -p "$d/wav"
  "$mk" "$d/db" "$pages" "$auteurs" "$s"
  cat "$d/db/Sons.db" > /dev/null

  generate() { generate_in "$zib" "$d"; }
  gen=() floor=() rerun=() floorx=()
  for ((r = 0; r < runs; r++)); do
    rm -rf "$d/html" "$d/copy"
    mkdir "$d/html"
    sync; t0=$(now); generate; t1=$(now)
    gen+=($((t1 - t0)))
    sync; t0=$(now); cat "$d/db/Sons.db" > /dev/null; cp -r "$d/html" "$d/copy"; t1=$(now)
    floor+=($((t1 - t0)))
    sync; t0=$(now); generate; t1=$(now)
    rerun+=($((t1 - t0)))
    sync; t0=$(now); cat "$d/db/Sons.db" > /dev/null; cp -rT "$d/html" "$d/copy"; t1=$(now)
    floorx+=($((t1 - t0)))
  done

  # Memory, in a run of its own (the timings above leave out /usr/bin/time and sampling).
  rm -rf "$d/html"
  mkdir "$d/html"
  /usr/bin/time -f %M -o "$d/peak" "$zib" generate --date 01/06/2002 --db "$d/db" --wav "$d/wav" \
    --html "$d/html" 2> "$d/log" > /dev/null || { cat "$d/log" >&2; exit 1; }
  peak=$(tail -n 1 "$d/peak")
  rm -rf "$d/html"
  mkdir "$d/html"
  "$zib" generate --date 01/06/2002 --db "$d/db" --wav "$d/wav" --html "$d/html" 2> /dev/null \
    > /dev/null &
  pid=$!
  anon=0
  while [ -r "/proc/$pid/status" ]; do
    while read -r key value _; do
      [ "$key" = RssAnon: ] && [ "$value" -gt "$anon" ] && anon=$value
    done < "/proc/$pid/status" 2> /dev/null || true
  done
  wait "$pid" || true

  echo
  echo "clips $s: Sons.db $(( $(stat -c %s "$d/db/Sons.db") / 1000000 )) MB," \
    "site $(( $(du -sb "$d/html" | cut -f1) / 1000000 )) MB"
  echo "  into an empty folder: run $(stats "${gen[@]}"), floor $(stats "${floor[@]}")," \
    "ratio of medians $(ratio "$(median "${gen[@]}")" "$(median "${floor[@]}")")"
  echo "  over an existing site: run $(stats "${rerun[@]}"), floor $(stats "${floorx[@]}")," \
    "ratio of medians $(ratio "$(median "${rerun[@]}")" "$(median "${floorx[@]}")")"
  echo "  memory: peak resident $(( peak / 1024 )) MB, private (RssAnon, sampled) $(( anon / 1024 )) MB"
  rm -rf "$d"
done
