#!/usr/bin/env bash
# Times `zibulons generate` on synthetic catalogues of 10 000, 100 000 and 1 000 000 clips,
# beside the floor of the same work done by the system's own tools: reading Sons.db
# (`cat Sons.db > /dev/null`) and writing as many bytes as the site (`cp -r` of the
# generated site into a new folder). Also reports the peak memory of the run.
#
#   bench/generate.sh [BUILD_DIR]
#
# Environment: SIZES (default "10000 100000 1000000"), RUNS (timed runs per size, the
# best is kept; default 5), PAGES (default 20), AUTEURS (default 121), WORK (scratch
# folder; default a new temporary folder, removed at the end).
#
# Every timing is taken with a warm page cache: Sons.db is read once before. The run
# writes into an empty HTML folder, as the copy does; "re-run" is a second run over the
# site of the first, replacing every file.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
zib=$build/src/app/zibulons
mk=$build/bench/mkcatalogue
for exe in "$zib" "$mk"; do
  [ -x "$exe" ] || { echo "generate.sh : $exe introuvable ; construisez d'abord ($build)." >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "generate.sh : /usr/bin/time manque (paquet « time »)." >&2; exit 2; }

sizes=${SIZES:-"10000 100000 1000000"}
runs=${RUNS:-5}
pages=${PAGES:-20}
auteurs=${AUTEURS:-121}
own_work=0
if [ -z "${WORK:-}" ]; then WORK=$(mktemp -d); own_work=1; fi
trap '[ $own_work = 1 ] && rm -rf "$WORK"' EXIT

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }
min() { local m=$1; shift; for v in "$@"; do [ "$v" -lt "$m" ] && m=$v; done; echo "$m"; }

export LC_ALL=C.UTF-8
printf '%-9s %9s %9s %10s %10s %10s %7s %10s\n' clips Sons.db site generate floor re-run ratio peak
for s in $sizes; do
  d=$WORK/$s
  rm -rf "$d"
  mkdir -p "$d/wav"
  "$mk" "$d/db" "$pages" "$auteurs" "$s"
  cat "$d/db/Sons.db" > /dev/null

  generate() {
    "$zib" generate --date 01/06/2002 --db "$d/db" --wav "$d/wav" --html "$d/html" 2> "$d/log" ||
      { cat "$d/log" >&2; exit 1; }
  }
  gen=() floor=() rerun=()
  for ((r = 0; r < runs; r++)); do
    rm -rf "$d/html" "$d/copy"
    mkdir "$d/html"
    t0=$(now); generate; t1=$(now)
    gen+=("$(ms "$t0" "$t1")")
    t0=$(now); generate; t1=$(now)
    rerun+=("$(ms "$t0" "$t1")")
    t0=$(now)
    cat "$d/db/Sons.db" > /dev/null
    cp -r "$d/html" "$d/copy"
    t1=$(now)
    floor+=("$(ms "$t0" "$t1")")
  done
  # The peak memory, in a run of its own (the timings above leave out /usr/bin/time).
  rm -rf "$d/html"
  mkdir "$d/html"
  /usr/bin/time -f %M -o "$d/peak" "$zib" generate --date 01/06/2002 --db "$d/db" --wav "$d/wav" \
    --html "$d/html" 2> "$d/log" || { cat "$d/log" >&2; exit 1; }
  peak=$(tail -n 1 "$d/peak")
  g=$(min "${gen[@]}")
  f=$(min "${floor[@]}")
  printf '%-9s %7sMB %7sMB %8sms %8sms %8sms %7s %8sMB\n' "$s" \
    "$(( $(stat -c %s "$d/db/Sons.db") / 1000000 ))" "$(( $(du -sb "$d/html" | cut -f1) / 1000000 ))" \
    "$g" "$f" "$(min "${rerun[@]}")" "$(awk -v g="$g" -v f="$f" 'BEGIN { printf "%.2f", (f > 0 ? g / f : 0) }')" \
    "$(( peak / 1024 ))"
  rm -rf "$d"
done
