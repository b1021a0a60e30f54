#!/usr/bin/env bash
# Times the start-up of the window beside the floor of a trivial Qt Widgets program, and
# the first opening of each dialog, on the offscreen platform (no display needed).
#
#   bench/startup.sh [BUILD_DIR]
#
# Environment: RUNS (timed starts of each program; default 15), SONS (clips of the
# catalogue the window opens; default 100000), WORK (scratch folder; default a new
# temporary folder, removed at the end), QT_QPA_PLATFORM (default offscreen; xcb under
# Xvfb works as well).
#
# What is timed: from the launch (bash's EPOCHREALTIME, taken before the process is
# started: the start of the process, its libraries and Qt's are counted) to the first
# Show event of the program's first window, as winprobe (preloaded into both programs, so
# that both are measured by the same code) sees it:
#   window    zibulons without a command word, over a catalogue of SONS clips  1 process
#   floor     winfloor: QApplication, one window with one button, shown         1 process
# The two alternate, RUNS times each; figures are medians with the minimum and maximum.
# Then, in one more start of the window, each dialog's first opening: from the click on
# its button to its first Show event (the dialog is built on first use, so this includes
# building it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=${1:-$here/../build}
zib=$build/src/app/zibulons
probe=$build/bench/libwinprobe.so
floor=$build/bench/winfloor
mk=$build/bench/mkcatalogue
for exe in "$zib" "$probe" "$floor" "$mk"; do
  [ -e "$exe" ] || { echo "startup.sh : $exe introuvable ; construisez avec -DZIB_BUILD_BENCH=ON ($build)." >&2; exit 2; }
done

runs=${RUNS:-15}
sons=${SONS:-100000}
scratch

window_home "$sons"
out=$WORK/probe.txt


# One start of PROGRAM...; prints the microseconds from launch to its first window.
shown() {
  rm -f "$out"
  ZIB_PROBE_OUT=$out LD_PRELOAD=$probe ZIB_T0=${EPOCHREALTIME/[.,]/} "$@" > /dev/null 2>&1 || true
  awk '$1 == "shown" { print $2 }' "$out"
}

shown "$zib" > /dev/null  # the first run writes the settings and warms the caches
shown "$floor" > /dev/null
win=() flo=()
for ((r = 0; r < runs; r++)); do
  win+=("$(shown "$zib")")
  flo+=("$(shown "$floor")")
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); runs: $runs; platform: $QT_QPA_PLATFORM"
echo "process starts: 1 on each side; times in ms, median (min-max)"
echo "window shown ($sons clips): $(stats "${win[@]}")"
echo "floor (trivial Qt Widgets window): $(stats "${flo[@]}")"
echo "ratio of medians: $(awk -v a="$(median "${win[@]}")" -v b="$(median "${flo[@]}")" \
  'BEGIN { printf "%.2f", a / b }')"

rm -f "$out"
ZIB_PROBE_OUT=$out ZIB_PROBE_BUTTONS=bChemins,bCommande,bPages,bAuteurs,bSons LD_PRELOAD=$probe \
  ZIB_T0=${EPOCHREALTIME/[.,]/} "$zib" > /dev/null 2>&1 || true
echo "first opening of each dialog (click to shown, ms):"
awk '$1 == "open" { printf "  %-10s %s\n", $2, ($3 == "absent" ? "absent" : sprintf("%.1f", $3 / 1000)) }' "$out"
