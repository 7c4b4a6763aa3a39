#!/usr/bin/env bash
# Times our volume work (256^3 float image: read + write, Gaussian sigma 2 by
# FFT convolution, trilinear resampling onto a rotated grid) beside nibabel
# and scipy on the same input, and prints the two side by side with the
# largest relative difference of the results.
#
# nibabel and scipy are installed here from Debian and used only by this
# comparison. Both sides run on one thread.
#
# Usage: bench/run_volume_peer.sh [build-dir] [rounds]   (default: build-bench, 3)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
rounds="${2:-3}"
python=/usr/bin/python3

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages python3-nibabel python3-scipy

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_volume_images >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_volume_images" "$work" "$rounds"
OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 "$python" "$repo/bench/peer/volume_peer.py" "$work" "$rounds" \
  >"$work/peer.txt"

awk '
  FNR == NR { ours[$1] = $2; next }
  { peer[$1] = $2; diff[$1] = $3; order[++n] = $1 }
  END {
    printf "Volume images, 256^3 floats, one thread, fastest of the rounds (seconds)\n"
    printf "%-13s %9s %9s %7s %12s\n", "case", "ours", "peer", "ratio", "rel. diff"
    for (i = 1; i <= n; ++i) {
      k = order[i]; o = k; sub(/_t[0-9.]+$/, "", o)
      printf "%-13s %9.3f %9.3f %7.2f %12.2e\n", k, ours[o], peer[k], ours[o] / peer[k], diff[k]
    }
    print "peers: nibabel load + int16 save; scipy.ndimage.gaussian_filter (mode wrap, truncate 4"
    print "and 8 sigma); scipy.ndimage.map_coordinates (order 1). ratio = ours / peer;"
    print "rel. diff = largest |ours - peer| / largest |peer|."
  }' "$work/ours.txt" "$work/peer.txt"
