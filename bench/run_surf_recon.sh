#!/bin/sh
# Times `gyrant -surf_recon` (wall clock and processor time) on the inputs
# bench_surf_recon exports, at bandwidths 16, 32 and 64, for each gyrant
# binary given (today's and another build's, to compare).
#
# Usage: bench/run_surf_recon.sh BENCH_SURF_RECON GYRANT [GYRANT ...]
set -eu
bench=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" "$dir" 2>/dev/null
for gyrant in "$@"; do
  for map in linear twisted; do
    for bw in 16 32 64; do
      start=$(date +%s.%N)
      /usr/bin/time -f "%U %S" -o "$dir/time" "$gyrant" -surf_recon "$bw" "$dir/s$bw.m" \
        "$dir/metric_$map$bw.raw" "$dir/curv_$map$bw.raw" "$dir/out.m" >/dev/null 2>&1 || true
      end=$(date +%s.%N)
      cpu=$(awk '{print $1 + $2}' "$dir/time")
      printf '%s %-7s bw %2d: %7.2f s wall, %7.2f s processor\n' "$gyrant" "$map" "$bw" \
        "$(echo "$end - $start" | bc)" "$cpu"
    done
  done
done
