#!/usr/bin/env bash
# Medial curve of a bent tube (radius 5, about 50,000 faces, round caps) with
# a known centreline: our -medial_curve computation beside CGAL's
# mean-curvature-flow skeleton (Debian's libcgal-dev, with libeigen3-dev,
# installed here and used only by this comparison) on the same surface.
# Both are single-threaded; times are processor times (see bench/medial_curve.cpp).
#
# Usage: bench/run_medial_curve_peer.sh [build-dir]   (default: build-bench)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages libcgal-dev libeigen3-dev

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_medial_curve >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -DNDEBUG -DCGAL_EIGEN3_ENABLED -I/usr/include/eigen3 \
  "$repo/bench/peer/medial_skeleton_peer.cpp" -o "$work/peer" -lgmp -lmpfr

"$build/bench/bench_medial_curve" "$work" | tee "$work/ours.txt"
"$work/peer" "$work" | tee "$work/peer.txt"
awk '
  { v[$1] = $2 }
  END {
    printf "%-28s %10s %8s %14s %14s\n", "", "cpu s", "points", "mean distance", "max distance"
    printf "%-28s %10.2f %8d %14.4f %14.4f\n", "ours (-medial_curve)", v["ours_cpu_seconds"], v["ours_points"], v["ours_mean_distance"], v["ours_max_distance"]
    printf "%-28s %10.2f %8d %14.4f %14.4f\n", "CGAL MCF skeleton", v["peer_cpu_seconds"], v["peer_points"], v["peer_mean_distance"], v["peer_max_distance"]
  }' "$work/ours.txt" "$work/peer.txt"
