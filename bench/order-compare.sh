#!/usr/bin/env bash
# Times two builds of `zibulons order` against each other and against the floor of reading
# its inputs: the way to tell whether a change to the order tool makes it faster.
#
#   bench/order-compare.sh PROGRAM_A PROGRAM_B [BUILD_DIR]
#
# Environment: SONS (clips; default 100000), LIGNES (lines of the order; default 10000),
# RUNS (runs of each; default 31), WORK (scratch folder; default a new temporary folder,
# removed at the end). The catalogue and the order are made as bench/order.sh makes them.
# A, B and the floor (cat of Sons.db and the order) alternate, run after run; each is one
# process start, timed with bash's EPOCHREALTIME. Both programs must find the same names.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
two_programs order-compare.sh "$@"
sons=${SONS:-100000}
lignes=${LIGNES:-10000}
runs=${RUNS:-31}
scratch

mkdir -p "$WORK/wav"
"$mk" "$WORK/db" 20 121 "$sons"
make_order "$WORK/db/Sons.db" "$WORK/order.txt" "$lignes"
cat "$WORK/db/Sons.db" "$WORK/order.txt" > /dev/null
order() { "$1" order --descriptions "$WORK/order.txt" --db "$WORK/db" --wav "$WORK/wav" 2> /dev/null || true; }
[ "$(order "$a" | cksum)" = "$(order "$b" | cksum)" ] ||
  { echo "order-compare.sh : les deux programmes ne trouvent pas les mêmes noms." >&2; exit 1; }

ta=() tb=() tf=()
for ((r = 0; r < runs; r++)); do
  t0=$(now); order "$a" > /dev/null; t1=$(now); ta+=($((t1 - t0)))
  t0=$(now); order "$b" > /dev/null; t1=$(now); tb+=($((t1 - t0)))
  t0=$(now); cat "$WORK/db/Sons.db" "$WORK/order.txt" > /dev/null; t1=$(now); tf+=($((t1 - t0)))
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $sons clips, $lignes lines; runs: $runs of each, alternating"
echo "times in ms, median (min-max); 1 process start per run"
echo "A $(stats "${ta[@]}"), B $(stats "${tb[@]}"), floor $(stats "${tf[@]}")"
echo "B / A $(ratio "$(median "${tb[@]}")" "$(median "${ta[@]}")"), A / floor" \
  "$(ratio "$(median "${ta[@]}")" "$(median "${tf[@]}")"), B / floor" \
  "$(ratio "$(median "${tb[@]}")" "$(median "${tf[@]}")")"
