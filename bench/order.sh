#!/usr/bin/env bash
# Times `zibulons order` end to end beside the floor of reading its inputs.
#
#   bench/order.sh [BUILD_DIR]
#
# Environment: SONS (clips; default 100000), LIGNES (lines of the order; default 10000),
# RUNS (default 9), WORK (scratch folder; default a new temporary folder, removed at the
# end).
#
# The order holds LIGNES lines: nine in ten are the description of a random clip (the
# italic tags removed, as the site shows it), one in ten matches nothing.
#   run     zibulons order --descriptions ORDER (names found on standard output)   1 process
#   floor   cat Sons.db ORDER > /dev/null                                           1 process
# Program and floor alternate, with the page cache warm; figures are medians with the
# minimum and maximum (bash's EPOCHREALTIME: the timing starts no process).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
programs order.sh "${1:-}"
sons=${SONS:-100000}
lignes=${LIGNES:-10000}
runs=${RUNS:-9}
scratch
export LC_ALL=C.UTF-8

"$mk" "$WORK/db" 20 121 "$sons"
mkdir -p "$WORK/wav"
make_order "$WORK/db/Sons.db" "$WORK/order.txt" "$lignes"
cat "$WORK/db/Sons.db" "$WORK/order.txt" > /dev/null

run=() floor=()
for ((r = 0; r < runs; r++)); do
  t0=$(now)
  "$zib" order --descriptions "$WORK/order.txt" --db "$WORK/db" --wav "$WORK/wav" \
    > "$WORK/found" 2> /dev/null || true
  t1=$(now)
  run+=($((t1 - t0)))
  t0=$(now); cat "$WORK/db/Sons.db" "$WORK/order.txt" > /dev/null; t1=$(now)
  floor+=($((t1 - t0)))
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs; $sons clips, $lignes lines" \
  "($(wc -l < "$WORK/found") found)"
echo "process starts: 1 on each side; times in ms, median (min-max)"
echo "zibulons order: $(stats "${run[@]}"), floor (cat of Sons.db and the order):" \
  "$(stats "${floor[@]}"), ratio of medians" \
  "$(awk -v a="$(median "${run[@]}")" -v b="$(median "${floor[@]}")" 'BEGIN { printf "%.2f", a / b }')"
