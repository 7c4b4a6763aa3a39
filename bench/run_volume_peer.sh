#!/usr/bin/env bash
# Times our volume work (256^3 float image: read + write, Gaussian sigma 2 by
# FFT convolution, trilinear resampling onto a rotated grid) beside nibabel
# and scipy on the same input, and prints the two side by side with the
# largest relative difference of the results.
#
# nibabel and scipy are installed here from Debian and used only by this
# comparison. Both sides run on one thread.
#
# Usage: bench/run_volume_peer.sh [build-dir] [rounds]   (default: build-bench, 5)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
rounds="${2:-5}"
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
  FNR == NR { cpu[$1] = $2; wall[$1] = $3; next }
  { order[++n] = $1; pcpu[$1] = $2; pwall[$1] = $3; diff[$1] = $4 }
  END {
    printf "Volume images, 256^3 floats, one thread; medians of the rounds (seconds)\n"
    printf "%-17s %8s %8s %6s   %8s %8s %6s %10s\n", "case", "ours", "peer", "ratio",
           "ours", "peer", "ratio", "rel. diff"
    printf "%-17s %24s   %24s\n", "", "---- CPU (user+sys) ----", "-------- wall --------"
    for (i = 1; i <= n; ++i) {
      k = order[i]; o = k; sub(/_t[0-9.]+$/, "", o); sub(/_(fsync|mmap)$/, "", o)
      printf "%-17s %8.3f %8.3f %6.2f   %8.3f %8.3f %6.2f %10.2e\n", k, cpu[o], pcpu[k],
             cpu[o] / pcpu[k], wall[o], pwall[k], wall[o] / pwall[k], diff[k]
    }
    printf "ours, besides: gaussian in four separate steps %.3f s CPU, %.3f s wall;\n",
           cpu["gaussian_steps"], wall["gaussian_steps"]
    printf "fsync of a 32 MB file alone %.3f s CPU, %.3f s wall.\n", cpu["fsync_32MB"],
           wall["fsync_32MB"]
    print "peers: nibabel load + int16 save: _mmap maps the image (nibabel default) and reads"
    print "its pages as the conversion touches them; the others read it into memory (mmap=False)"
    print "as ours does, without and with fsync of the written pair (ours always syncs);"
    print "scipy.ndimage.gaussian_filter (mode wrap, truncate 4 and 8 sigma);"
    print "scipy.ndimage.map_coordinates (order 1)."
    print "ratio = ours / peer; rel. diff = largest |ours - peer| / largest |peer|."
  }' "$work/ours.txt" "$work/peer.txt"
