#!/usr/bin/env bash
# Locates every vertex of the bw-256 regular sphere (262,146 points) in a
# closed 327,680-face icosphere with our find_spherical_uv, and the same
# points in the same faces with SciPy's k-d tree plus a face test
# (bench/peer/sphere_locate_peer.py), and prints the two side by side.
#
# python3-scipy is installed here from Debian and used only by this
# comparison; it is never a build dependency.
#
# Then times gyrant -regularsampling at bandwidth 128 on a bumpy star-shaped
# surface of 163,842 vertices (its star map is the icosphere), processor and
# wall time of the whole run, reading and writing included.
#
# Usage: bench/run_sphere_location_peer.sh [build-dir]   (default: build-bench in the repository)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
python=/usr/bin/python3

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages python3-scipy

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_sphere_location gyrant >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "== ours (gyrant find_spherical_uv)"
"$build/bench/bench_sphere_location" "$work"
echo "== peer (scipy.spatial.cKDTree + face test)"
"$python" "$repo/bench/peer/sphere_locate_peer.py" "$work"
echo "== gyrant -regularsampling 128 on a 163,842-vertex surface"
TIMEFORMAT="regularsampling: %R s wall, %U s user, %S s sys"
time "$build/gyrant" -regularsampling 128 "$work/bumpy.m" "$work/sampled.m" >"$work/sampling.log"
grep -E "active|lie in no face" "$work/sampling.log" || true
echo "sampled vertices: $(grep -c '^Vertex' "$work/sampled.m"), marked fill(): $(grep -c 'fill()' "$work/sampled.m" || true)"
