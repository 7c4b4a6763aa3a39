#!/usr/bin/env bash
# Signed-distance volume of a closed 327,680-face bumpy sphere (radius about
# 60) at voxel size 1: our time beside OpenVDB's level set from polygons
# (Debian's python3-openvdb, band wide enough to cover the same grid), and our
# accuracy against exact references (see bench/signed_distance.cpp).
#
# python3-openvdb is installed here from Debian and used only by this
# comparison. OpenVDB runs on all cores (TBB) and, for a like-for-like
# figure, once more on one core (taskset, one round: it takes minutes); ours
# is single-threaded.
#
# Usage: bench/run_signed_distance_peer.sh [build-dir] [rounds]   (default: build-bench, 3)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
rounds="${2:-3}"
python=/usr/bin/python3

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages python3-openvdb python3-numpy

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_signed_distance >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_signed_distance" "$work" "$rounds" | tee "$work/ours.txt"
"$python" "$repo/bench/peer/signed_distance_peer.py" "$work" "$rounds" | tee "$work/peer.txt"
taskset -c 0 "$python" "$repo/bench/peer/signed_distance_peer.py" "$work" 1 \
  | sed 's/^peer_/peer_1core_/' | tee "$work/peer1.txt"

awk '
  { v[$1] = $2 }
  END {
    printf "time ratio ours / OpenVDB (all cores): %.3f\n", v["ours_seconds"] / v["peer_seconds"]
    printf "time ratio ours / OpenVDB (one core):  %.3f\n", v["ours_seconds"] / v["peer_1core_seconds"]
  }' "$work/ours.txt" "$work/peer.txt" "$work/peer1.txt"
echo "lines our volume code printed: $(wc -l <"$work/ours.log")" \
  "($(grep -c "^odd" "$work/ours.log" || true) odd-crossing lines)"
