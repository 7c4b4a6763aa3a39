#!/usr/bin/env bash
# GOF/thickness maps (-curve_function) and the average-thickness profile
# (-curve_av_thick, bandwidth 64) of the bent tube of the medial-curve
# benchmark scaled to about 300,000 faces, along its true centreline: the
# library's processor times (bench/curve_function.cpp), then the wall times
# of the two commands as a user runs them (reading the mesh twice included).
#
# Usage: bench/run_curve_function.sh [build-dir]   (default: build-bench)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_curve_function gyrant >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_curve_function" "$work"

cd "$work"
TIMEFORMAT='%R'
for run in "-curve_function tube.m axis.ucf gof.raw thk.raw" \
           "-curve_av_thick 64 tube.m axis.ucf profile.raw"; do
  seconds=$( { time "$build/gyrant" $run >/dev/null; } 2>&1 )
  echo "command_wall_seconds ${run%% *} $seconds"
done
