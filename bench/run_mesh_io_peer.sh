#!/usr/bin/env bash
# Reading and writing the benchmark's closed bumpy sphere (327,680 faces,
# radius about 60) with gyrant and with OpenMesh's command-line tools, with
# the time and the peak memory (resident set) of each whole run:
#
#   read          gyrant -printarea (.m and OFF input)   OpenMesh-mconvert input.off
#   read + write  gyrant -reset_ids (.m and OFF input)   OpenMesh-mconvert input.off out.off
#   simplify      gyrant -simplify to 30,000 faces       OpenMesh-commandlineDecimater
#
# Then the targets: -printarea under 120 MiB, -simplify under 250 MiB, and
# -reset_ids at most half the peer's OFF read + write time (wall and
# processor time, best of the runs, interleaved so that a change of the
# machine's load weighs on both alike).
#
#   bench/run_mesh_io_peer.sh [build-dir] [runs]
#
# The peer is Debian's libopenmesh-apps, installed here and nowhere else.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-3}
target=30000
faces=327680

if [ ! -x "$build/bench/bench_simplify" ] || [ ! -x "$build/gyrant" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF
  cmake --build "$build" --target bench_simplify gyrant
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time) for the peak memory" >&2; exit 1; }

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages libopenmesh-apps

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The input: the simplification benchmark's sphere at scale 120, as OFF and .m.
"$build/bench/bench_simplify" --scale 120 --repeat 0 --input "$work/input.off" > /dev/null
"$build/gyrant" -reset_ids "$work/input.off" "$work/input.m" > /dev/null

# One run of a command: wall and processor (user + system) seconds and peak
# resident memory in MiB, into $t, $c and $m.
measure_once() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  read -r wall user sys kib < <(tail -n 1 "$work/time")
  t=$wall
  c=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  m=$(awk -v k="$kib" 'BEGIN { printf "%.0f", k / 1024 }')
}
least() { if [ -z "$1" ] || awk -v t="$2" -v b="$1" 'BEGIN { exit !(t < b) }'; then echo "$2"; else echo "$1"; fi; }
most() { if [ -z "$1" ] || awk -v t="$2" -v b="$1" 'BEGIN { exit !(t > b) }'; then echo "$2"; else echo "$1"; fi; }

names=(read_m read_off rw_m rw_off simplify peer_read peer_rw peer_simplify)
declare -A cmd T C M
cmd[read_m]="$build/gyrant -printarea $work/input.m"
cmd[read_off]="$build/gyrant -printarea $work/input.off"
cmd[rw_m]="$build/gyrant -reset_ids $work/input.m $work/out.m"
cmd[rw_off]="$build/gyrant -reset_ids $work/input.off $work/out2.m"
cmd[simplify]="$build/gyrant -simplify $work/input.off $target $work/simplified.m"
cmd[peer_read]="OpenMesh-mconvert $work/input.off"
cmd[peer_rw]="OpenMesh-mconvert $work/input.off $work/peer.off"
cmd[peer_simplify]="OpenMesh-commandlineDecimater -M Q -M NF:90 -n $(( (faces - target) / 2 )) -i $work/input.off -o $work/peer_simplified.off"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
  for n in "${names[@]}"; do
    # shellcheck disable=SC2086
    measure_once ${cmd[$n]}
    T[$n]=$(least "${T[$n]:-}" "$t") C[$n]=$(least "${C[$n]:-}" "$c") M[$n]=$(most "${M[$n]:-}" "$m")
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "bumpy sphere, $faces faces ($(stat -c %s "$work/input.m") bytes as .m, $(stat -c %s "$work/input.off") as OFF)"
printf '| %-40s | %7s | %7s | %13s |\n' run "time s" "cpu s" "peak MiB"
row() { printf '| %-40s | %7s | %7s | %13s |\n' "$1" "${T[$2]}" "${C[$2]}" "${M[$2]}"; }
row "ours: read .m (-printarea)" read_m
row "ours: read OFF (-printarea)" read_off
row "peer: read OFF (mconvert)" peer_read
row "ours: read + write .m (-reset_ids)" rw_m
row "ours: read OFF + write .m (-reset_ids)" rw_off
row "peer: read + write OFF (mconvert)" peer_rw
row "ours: -simplify to $target" simplify
row "peer: decimater to $target" peer_simplify
echo "(time, cpu: best of $runs runs, wall and user + system; peak: largest resident set of the runs)"

echo
verdict() { if awk "BEGIN { exit !($1) }"; then echo met; else echo "NOT met"; fi; }
echo "targets:"
echo "-printarea peak ${M[read_m]} MiB < 120: $(verdict "${M[read_m]} < 120")"
echo "-simplify peak ${M[simplify]} MiB < 250: $(verdict "${M[simplify]} < 250")"
for k in rw_m rw_off; do
  echo "$k: ${T[$k]} s <= 0.5 x ${T[peer_rw]} s: $(awk -v a="${T[$k]}" -v b="${T[peer_rw]}" 'BEGIN { printf "%.2fx", a / b }'), $(verdict "${T[$k]} <= 0.5 * ${T[peer_rw]}");" \
    "processor ${C[$k]} s against ${C[peer_rw]} s: $(awk -v a="${C[$k]}" -v b="${C[peer_rw]}" 'BEGIN { printf "%.2fx", a / b }'), $(verdict "${C[$k]} <= 0.5 * ${C[peer_rw]}")"
done
