# Shared by the benchmark scripts (sourced, not run): timing and figures.

# Microseconds since the epoch, without starting a process.
now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }
# "median (min-max)" in milliseconds of a list of microsecond figures.
stats() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f (%.1f-%.1f)", m / 1000, v[1] / 1000, v[NR] / 1000 }'
}
# The median of a list of figures.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# need SCRIPT BUILD EXECUTABLE...: stops, saying so, when one is not built.
need() {
  local script=$1 build=$2 exe
  shift 2
  for exe in "$@"; do
    [ -x "$exe" ] || { echo "$script : $exe introuvable ; construisez d'abord ($build)." >&2; exit 2; }
  done
}
# programs SCRIPT [BUILD_DIR]: sets build (default: build/ beside bench/), zib (the program)
# and mk (mkcatalogue), and stops, saying so, when one is not built.
programs() {
  build=${2:-$here/../build}
  zib=$build/src/app/zibulons
  mk=$build/bench/mkcatalogue
  need "$1" "$build" "$zib" "$mk"
}
# two_programs SCRIPT PROGRAM_A PROGRAM_B [BUILD_DIR]: the arguments of a script that
# times two builds against each other; sets a, b, build (default: build/ beside bench/)
# and mk (mkcatalogue), and stops, saying so, when one is missing.
two_programs() {
  local script=$1
  shift
  [ $# -ge 2 ] || { echo "usage : $script PROGRAMME_A PROGRAMME_B [DOSSIER_BUILD]" >&2; exit 2; }
  a=$1 b=$2
  build=${3:-$here/../build}
  mk=$build/bench/mkcatalogue
  need "$script" "$build" "$a" "$b" "$mk"
}
# generate_in PROGRAM FOLDER: `PROGRAM generate` (publication date 01/06/2002) of FOLDER/db
# and FOLDER/wav into FOLDER/html; its messages are shown, and the script stops, when it fails.
generate_in() {
  "$1" generate --date 01/06/2002 --db "$2/db" --wav "$2/wav" --html "$2/html" 2> "$2/log" \
    > /dev/null || { cat "$2/log" >&2; exit 1; }
}
# scratch: sets WORK to a new temporary folder, removed when the script exits, unless WORK
# already names one (then it is kept).
scratch() {
  own_work=0
  if [ -z "${WORK:-}" ]; then WORK=$(mktemp -d); own_work=1; fi
  trap '[ $own_work = 1 ] && rm -rf "$WORK"' EXIT
}
# make_order SONS_DB ORDER LINES: an order of LINES lines: nine in ten the description of a
# random clip of SONS_DB (532-byte records, length byte at 260) as the site shows it (the
# italic tags removed), in UTF-8; one in ten matching nothing. The same every time.
make_order() {
  python3 - "$1" "$2" "$3" << 'PY'
import random, sys
data = open(sys.argv[1], 'rb').read()
n = len(data) // 532
random.seed(1)
with open(sys.argv[2], 'w', encoding='utf-8') as out:
    for k in range(int(sys.argv[3])):
        if k % 10 == 9:
            out.write("Aucun son n'a cette description %d\n" % k)
            continue
        o = random.randrange(n) * 532
        r = data[o:o + 532]
        d = r[261:261 + r[260]].decode('cp1252').replace('<i>', '').replace('</i>', '')
        out.write(d + "\n")
PY
}
# window_home CLIPS: exports a home of the window's own (its settings and default folders
# live there; offscreen unless QT_QPA_PLATFORM says otherwise) and makes a catalogue of CLIPS
# clips in it, with mk (mkcatalogue). Needs WORK.
window_home() {
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  export LC_ALL=C.UTF-8
  export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config
  mkdir -p "$HOME/sons" "$HOME/kiro"
  "$mk" "$HOME/kiro/generateur" 20 121 "$1"
}
