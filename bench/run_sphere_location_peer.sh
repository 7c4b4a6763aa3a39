#!/usr/bin/env bash
# Locates every vertex of the bw-256 regular sphere (262,146 points) in a
# closed 327,680-face icosphere with our find_spherical_uv, and the same
# points in the same faces with SciPy's k-d tree plus a face test
# (bench/peer/sphere_locate_peer.py), and prints the two side by side.
#
# python3-scipy is installed here from Debian and used only by this
# comparison; it is never a build dependency.
#
# Usage: bench/run_sphere_location_peer.sh [build-dir]   (default: build-bench in the repository)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
python=/usr/bin/python3

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages python3-scipy

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_sphere_location >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "== ours (gyrant find_spherical_uv)"
"$build/bench/bench_sphere_location" "$work"
echo "== peer (scipy.spatial.cKDTree + face test)"
"$python" "$repo/bench/peer/sphere_locate_peer.py" "$work"
