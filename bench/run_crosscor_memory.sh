#!/usr/bin/env bash
# Peak memory and wall time of every correlation word at bandwidths 16, 32
# and 64 (grids of 1,024, 4,096 and 16,384 vertices, 4x apart), on a shape
# with a crease and its copy with the map turned by 40 degrees (bench_crosscor
# inputs), measured by /usr/bin/time -v. With a second gyrant (another
# build, say of an earlier commit), its figures stand beside.
#
# Usage: bench/run_crosscor_memory.sh [build-dir [other-gyrant]]
#        (default build-dir: build-bench in the repository)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
other="${2:-}"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_crosscor gyrant >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# "peak_MB wall_s" of one run.
measure() {
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || { echo "failed: $*" >&2; exit 1; }
  awk '/Maximum resident set size/ {kb = $6}
       /Elapsed \(wall clock\)/ {n = split($8, t, ":"); s = t[n] + (n > 1 ? 60 * t[n - 1] : 0)}
       END {printf "%8.1f %7.2f", kb / 1024, s}' "$work/time.txt"
}

printf "%-14s %4s %8s %8s %7s" word bw vertices peak_MB wall_s
[ -n "$other" ] && printf " %14s %13s" other_peak_MB other_wall_s
printf "\n"
for bw in 16 32 64; do
  "$build/bench/bench_crosscor" inputs "$bw" "$work"
  for word in -crosscor -crosscorloc -shrec -foe -foeloc -crosscor_gen; do
    if [ "$word" = -crosscor_gen ]; then
      args=("$word" "$bw" "$work/a.raw" "$work/b.raw" "$work/b.m" "$work/out.m" "$work/angles.txt")
    else
      args=("$word" "$bw" "$work/a.m" "$work/b.m" "$work/out.m" "$work/angles.txt")
    fi
    printf "%-14s %4d %8d %s" "$word" "$bw" $((4 * bw * bw)) "$(measure "$build/gyrant" "${args[@]}")"
    [ -n "$other" ] && printf " %s" "$(measure "$other" "${args[@]}" | awk '{printf "%14s %13s", $1, $2}')"
    printf "\n"
  done
done
