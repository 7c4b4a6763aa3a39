#!/usr/bin/env bash
# Runs two builds of gyrant on the benchmark's bumpy spheres with -spheremap
# and -cgconformal and compares their output meshes and messages byte for
# byte, with the processor time (user + system) of each run. A change meant
# only to make the maps faster must leave every line "same".
#
# Usage: bench/compare_spheremap_outputs.sh old-gyrant new-gyrant [levels...]
#        (levels of the icosphere: 2 = 162 vertices, 4 = 2562, 5 = 10242;
#        default 2 4; the meshes come from bench_spheremap in build-bench)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
old="$(realpath "$1")"
new="$(realpath "$2")"
shift 2
levels="${*:-2 4}"
generator="${BENCH_SPHEREMAP:-$repo/build-bench/bench/bench_spheremap}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
for level in $levels; do
  "$generator" "$level" mesh "bumpy$level.m" 2>/dev/null
  for command in -spheremap -cgconformal; do
    for side in old new; do
      binary=$old
      [ "$side" = new ] && binary=$new
      /usr/bin/time -f "%U %S" -o "$side.time" "$binary" "$command" "bumpy$level.m" "$side.m" \
        >"$side.out" 2>&1 || true
    done
    verdict=same
    if ! cmp -s old.m new.m || ! cmp -s old.out new.out; then
      verdict=DIFFERENT
      status=1
    fi
    awk -v what="level $level" -v command="$command" -v verdict="$verdict" \
      'NR == FNR { old = $1 + $2; next } { printf "%-8s %-13s %-9s old %6.2f s  new %6.2f s\n", what, command, verdict, old, $1 + $2 }' \
      old.time new.time
  done
done
exit $status
