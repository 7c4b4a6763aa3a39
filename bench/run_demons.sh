#!/usr/bin/env bash
# Registers a rotated and warped copy of a bandwidth-64 map (16,386 vertices)
# to the original: first in process (bench_demons: processor time of the
# registration and per iteration, fidelity term before and after), then with
# gyrant -Demons_VSH2 on the same maps, processor time (user + system) of the
# whole run, reading and writing included. The command smooths its velocity
# field a little (-sigma_v 0.0001): unsmoothed, this warp turns two faces next
# to the south pole over, and a warp with turned faces is refused.
#
# Usage: bench/run_demons.sh [build-dir]   (default: build-bench in the repository)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_demons gyrant >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "== in process (spdemons as -Demons_VSH2 sets it up)"
"$build/bench/bench_demons" "$work" | grep -E '^(bandwidth|iter|construction|fidelity)'
echo "== gyrant -Demons_VSH2 64 0.001 tar.raw tmp.raw 0.1 20 -1 warped.m field.m -sigma_v 0.0001"
cd "$work"
/usr/bin/time -f "processor time: user %U s + system %S s; wall %e s; peak memory %M KiB" \
  "$build/gyrant" -Demons_VSH2 64 0.001 tar.raw tmp.raw 0.1 20 -1 warped.m field.m -sigma_v 0.0001 |
  grep -E '^iter' | sed -n '1p;$p'
