#!/usr/bin/env bash
# Simplifies the benchmark's closed bumpy sphere (327,680 faces) to 30,000
# faces with our progressive mesh and with OpenMesh's command-line decimater
# (quadric priority, normal-flip limit of 90 degrees) and prints one table:
# time, distances to the input both ways, smallest angle, share of faces with
# an angle under 10 degrees, largest valence. Then the targets: our time at
# most 0.7x the peer's, no face under 5 degrees, mean distance at most 6x and
# maximum at most 4x the peer's (both ways together).
# Ours runs twice: with the default weight of its triangle-shape term (what
# -simplify does without options) and with that term off (-angle_wt 0), near
# the pure quadric error that the peer's quadric module also minimises. Near,
# not equal: the weight is set on the simplifier after it has costed every
# edge with its default weight, so only the costs computed after a collapse
# leave the term out (here that moves the distances by a few per cent).
#
# Where the distances come from: the largest lie on the crests and in the
# troughs of the ridge wave (at scale 120: amplitude 1.8, wavelength 15.6 at
# the shortest, radius of curvature down to 3.4 across a crest), under
# triangles about as wide as they are long that cut across a ridge or bridge
# a trough. The shape term prefers such triangles, and with the default
# weight it outweighs the area-normalised quadric error: each unit of a
# face's quotient (side squares over area, 6.9 when equilateral) weighs 3e-5,
# while the error of the collapses made averages 3e-8 at first and 1.6e-5 at
# the end. The largest distance is reached by about 45,000 faces and stays.
#
#   bench/run_simplify_peer.sh [build-dir] [scale]
#
# scale multiplies the sphere's radius of about 0.5; the default 120 gives a
# radius of about 60, the size and units of a cortical surface (every
# collapse then goes to its edge's midpoint: solved positions are used only
# inside the unit ball). Scale 1 shows the solved positions at work.
#
# Times are the best of three runs of the whole command (reading the OFF
# input, simplifying, writing the result), ours and the peer's alike; the
# in-process column is our construction and collapses alone. The machine's
# load is printed with them.
#
# The peer is Debian's libopenmesh-apps, installed here and nowhere else.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
scale=${2:-120}
target=30000
faces=327680
runs=3

if [ ! -x "$build/bench/bench_simplify" ] || [ ! -x "$build/bench/bench_mesh_distance" ] || [ ! -x "$build/gyrant" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF
  cmake --build "$build" --target bench_simplify bench_mesh_distance gyrant
fi

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages libopenmesh-apps

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall time and processor time (user + system) of one run of a command, in
# seconds, into $t and $c; the command's own lines are dropped. The
# processor time is the steadier of the two on a machine shared with more
# running programs than it has cores.
time_once() {
  local TIMEFORMAT="%R %U %S" times
  times=$({ time "$@" > /dev/null 2>&1; } 2>&1) || { echo "failed: $*" >&2; exit 1; }
  t=$(awk -v x="$times" 'BEGIN { split(x, f, " "); printf "%.2f", f[1] }')
  c=$(awk -v x="$times" 'BEGIN { split(x, f, " "); printf "%.2f", f[2] + f[3] }')
}
# The smaller of two times (an empty one counts as none).
least() { if [ -z "$1" ] || awk -v t="$2" -v b="$1" 'BEGIN { exit !(t < b) }'; then echo "$2"; else echo "$1"; fi; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# In process, and the result as OFF with every digit for the measures.
"$build/bench/bench_simplify" --scale "$scale" --target "$target" --input "$work/input.off" \
  --result "$work/ours.off" --repeat "$runs" > "$work/ours.log"
"$build/bench/bench_simplify" --scale "$scale" --target "$target" --angle-wt 0 \
  --result "$work/ours0.off" --repeat "$runs" > "$work/ours0.log"
inproc() { awk '/^best:/ { printf "%.2f", $2 }' "$1"; }

# A closed mesh loses two faces per halfedge collapse.
collapses=$(( (faces - target) / 2 ))
# Runs interleaved, so that a change of load weighs on all three alike.
t_ours="" t_ours0="" t_peer="" c_ours="" c_ours0="" c_peer=""
for _ in $(seq "$runs"); do
  time_once "$build/gyrant" -simplify "$work/input.off" "$target" "$work/cmd.m"
  t_ours=$(least "$t_ours" "$t") c_ours=$(least "$c_ours" "$c")
  time_once "$build/gyrant" -simplify "$work/input.off" "$target" "$work/cmd0.m" -angle_wt 0
  t_ours0=$(least "$t_ours0" "$t") c_ours0=$(least "$c_ours0" "$c")
  time_once OpenMesh-commandlineDecimater -M Q -M NF:90 -n "$collapses" -i "$work/input.off" -o "$work/peer.off"
  t_peer=$(least "$t_peer" "$t") c_peer=$(least "$c_peer" "$c")
done
time_once OpenMesh-commandlineDecimater -M Q -M NF:90 -n 1 -i "$work/input.off" -o "$work/peer1.off"
t_peer1=$t

echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

for name in ours ours0 peer; do
  "$build/bench/bench_mesh_distance" "$work/input.off" "$work/$name.off" > "$work/$name.measures"
done

# Fields of a measures file: to-input mean, max; from-input mean, max; both
# ways mean, max; smallest angle; % under 10; count under 5; largest valence.
fields() {
  awk '
    /^result to reference:/ { tm = $5; tx = $7 }
    /^reference to result:/ { fm = $5; fx = $7 }
    /^both ways:/ { bm = $4; bx = $6 }
    /^smallest angle:/ { a = $3; u10 = $9; u5 = $15 }
    /^largest valence:/ { v = $3 }
    END { print tm, tx, fm, fx, bm, bx, a, u10, u5, v }' "$1"
}

echo
echo "bumpy sphere, radius about $(awk -v s="$scale" 'BEGIN { printf "%g", 0.5 * s }'), $faces -> $target faces"
printf '| %-20s | %6s | %6s | %10s | %-17s | %-17s | %-17s | %9s | %8s | %7s | %7s |\n' \
  result "time s" "cpu s" "in-process" "to input mean/max" "from input" "both ways" \
  "min angle" "< 10 deg" "< 5 deg" valence
row() {
  local label=$1 time=$2 cpu=$3 inproc=$4 file=$5
  read -r tm tx fm fx bm bx a u10 u5 v < <(fields "$file")
  printf '| %-20s | %6s | %6s | %10s | %-17s | %-17s | %-17s | %9s | %7s%% | %7s | %7s |\n' \
    "$label" "$time" "$cpu" "$inproc" "$(printf '%.3g / %.3g' "$tm" "$tx")" "$(printf '%.3g / %.3g' "$fm" "$fx")" \
    "$(printf '%.3g / %.3g' "$bm" "$bx")" "$(printf '%.3g' "$a")" "$u10" "$u5" "$v"
}
row "ours (default)" "$t_ours" "$c_ours" "$(inproc "$work/ours.log")" "$work/ours.measures"
row "ours (-angle_wt 0)" "$t_ours0" "$c_ours0" "$(inproc "$work/ours0.log")" "$work/ours0.measures"
row "peer" "$t_peer" "$c_peer" "-" "$work/peer.measures"
echo "peer file I/O and set-up alone (one collapse, one run): $t_peer1 s"
echo "(time, cpu: best of $runs whole-command runs, wall and user + system; in-process: wall, construction"
echo " and collapses; distances sampled at vertices and face centroids, in the input's units)"

echo
echo "targets, ours (default) against the peer:"
read -r _ _ _ _ obm obx _ _ ou5 _ < <(fields "$work/ours.measures")
read -r _ _ _ _ pbm pbx _ _ _ _ < <(fields "$work/peer.measures")
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT met"; fi; }
echo "time $t_ours s <= 0.7 x $t_peer s: $(awk -v a="$t_ours" -v b="$t_peer" 'BEGIN { printf "%.2fx", a / b }'), $(verdict "$t_ours <= 0.7 * $t_peer")"
echo "  processor time $c_ours s against $c_peer s: $(awk -v a="$c_ours" -v b="$c_peer" 'BEGIN { printf "%.2fx", a / b }'), $(verdict "$c_ours <= 0.7 * $c_peer")"
echo "faces under 5 deg: $ou5, $(verdict "$ou5 == 0")"
echo "mean distance <= 6x the peer's: $(awk -v a="$obm" -v b="$pbm" 'BEGIN { printf "%.2fx", a / b }'), $(verdict "$obm <= 6 * $pbm")"
echo "max distance <= 4x the peer's: $(awk -v a="$obx" -v b="$pbx" 'BEGIN { printf "%.2fx", a / b }'), $(verdict "$obx <= 4 * $pbx")"
