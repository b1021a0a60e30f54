#!/usr/bin/env bash
# The longest freeze of the window's event loop during each action of a fixed list (open
# every dialog, move to the last clip, search, check every clip, move to the end of the
# faults, cancel a check, import, delete refused, match an order, generate), over a
# catalogue of SONS clips, as freezeprobe (preloaded) measures it.
#
#   bench/freeze.sh [BUILD_DIR]
#
# Environment: SONS (clips; default 100000), FICHIERS (WAV files written for the first
# clips, half of them not in the site's format; default 10000), LIGNES (lines of the order
# pasted, one in a hundred of them then pasted again retyped; default 10000), RUNS (starts
# of the program; default 3: each action's figure is the median of the runs), WORK (scratch
# folder; default a new temporary folder, removed at the end), QT_QPA_PLATFORM (default
# offscreen; xcb under Xvfb works as well).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
programs freeze.sh "${1:-}"
probe=$build/bench/libfreezeprobe.so
check=$build/bench/checkpass
need freeze.sh "$build" "$check"
[ -e "$probe" ] || { echo "freeze.sh : $probe introuvable ; construisez avec -DZIB_BUILD_BENCH=ON ($build)." >&2; exit 2; }

sons=${SONS:-100000}
fichiers=${FICHIERS:-10000}
lignes=${LIGNES:-10000}
runs=${RUNS:-3}
scratch

window_home "$sons"
"$check" "$HOME/kiro/generateur" "$HOME/sons" "$fichiers" 0 > /dev/null
for n in 1 2 3; do cp "$HOME/sons/$(ls "$HOME/sons" | head -1)" "$HOME/sons/nouveau_$n.wav"; done
make_order "$HOME/kiro/generateur/Sons.db" "$WORK/order.txt" "$lignes"
# One line in a hundred retyped (capitals, doubled spaces), for the approximate pass and
# its window "Trouvé à peu près".
python3 - "$WORK/order.txt" << 'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
with open(sys.argv[1], "a", encoding="utf-8") as out:
    for line in lines[::100]:
        if not line.startswith("Aucun son"):
            out.write(line.upper().replace(" ", "  ") + "\n")
PY

for ((r = 0; r < runs; r++)); do
  ZIB_PROBE_OUT=$WORK/probe$r.txt ZIB_PROBE_ORDER=$WORK/order.txt LD_PRELOAD=$probe \
    "$zib" > /dev/null 2>&1 || true
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $sons clips, $fichiers WAV files, order of $lignes lines; runs: $runs; platform: $QT_QPA_PLATFORM"
echo "longest freeze of the event loop in each action, ms (median of the runs; the runs)"
python3 - "$WORK" "$runs" << 'PY'
import sys, statistics
work, runs = sys.argv[1], int(sys.argv[2])
order, figures, absent = [], {}, set()
for r in range(runs):
    for line in open(f"{work}/probe{r}.txt", encoding="utf-8"):
        kind, _, rest = line.rstrip("\n").partition(" ")
        if kind == "action":
            name, _, ms = rest.rpartition(" ")
            if name not in figures:
                order.append(name)
                figures[name] = []
            figures[name].append(int(ms))
        elif kind == "absent":
            absent.add(rest)
worst = 0
for name in order:
    f = figures[name]
    m = statistics.median(f)
    worst = max(worst, m)
    print(f"  {name:55s} {m:7.0f}   ({', '.join(str(x) for x in f)})")
for name in sorted(absent):
    print(f"  control not found: {name}")
print(f"longest (median): {worst:.0f} ms")
PY
