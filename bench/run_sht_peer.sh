#!/usr/bin/env bash
# Times our spherical-harmonic transform beside libsharp on the same grid
# (2bw rings of 2bw samples, Fejer's first rule) at bw 64, 128, 256, 512 and 1024,
# and prints the two side by side.
#
# libsharp is installed here from Debian and used only by this comparison; it
# is never a build dependency. Both run on one thread: the peer is held to one
# OpenMP thread, as gyrant is single-threaded.
#
# Usage: bench/run_sht_peer.sh [build-dir]   (default: build-bench in the repository)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
bws=(64 128 256 512 1024)

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages libsharp-dev

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_sht_transform >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -std=c99 -D_POSIX_C_SOURCE=199309L -o "$work/sharp_peer" "$repo/bench/peer/sharp_peer.c" \
   $(pkg-config --cflags --libs libsharp) -lm

filter="BM_(Forward|Inverse)/($(IFS='|'; echo "${bws[*]}"))\$"
# Alternate the two programs a few times and keep each one's fastest call, so
# that a burst of other load on the machine hits both alike.
for round in 1 2 3; do
  "$build/bench/bench_sht_transform" --benchmark_filter="$filter" --benchmark_format=csv \
    --benchmark_min_time=0.5 2>/dev/null >>"$work/ours.csv"
  OMP_NUM_THREADS=1 "$work/sharp_peer" "${bws[@]}" >>"$work/peer.txt"
done

# ours.csv: header lines naming the columns (label, fastest_ms, ...), then one
# line per case; peer.txt: "bw forward_ms inverse_ms roundtrip_error" lines.
awk -F, '
  function keep(a, k, v) { if (!(k in a) || v + 0 < a[k] + 0) a[k] = v }
  FNR == NR {
    if ($1 == "name") { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
    if ($1 ~ /^"BM_/) {
      gsub(/"/, "", $1); split($1, p, "/"); key = p[1] "/" p[2]
      keep(t, key, $(col["fastest_ms"]))
      if (p[1] == "BM_Forward") ourErr[p[2]] = $(col["roundtrip_error"])
      kind = $(col["label"]); gsub(/"/, "", kind)
    }
    next
  }
  {
    keep(peerF, $1, $2); keep(peerI, $1, $3); peerErr[$1] = $4
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
  }
  END {
    printf "Spherical-harmonic transform, one thread, fastest ms per transform (our sweeps: %s)\n", kind
    printf "%5s %9s %9s %6s %9s %9s %6s %11s %11s\n", "bw", "forward", "libsharp", "ratio",
           "inverse", "libsharp", "ratio", "roundtrip", "libsharp"
    for (i = 1; i <= n; ++i) {
      b = order[i]; f = t["BM_Forward/" b]; v = t["BM_Inverse/" b]
      printf "%5d %9.3f %9.3f %6.2f %9.3f %9.3f %6.2f %11.3e %11.3e\n", b, f, peerF[b],
             f / peerF[b], v, peerI[b], v / peerI[b], ourErr[b], peerErr[b]
    }
    print "ratio = ours / libsharp; roundtrip = largest coefficient error after synthesis and analysis"
  }' "$work/ours.csv" FS=' ' "$work/peer.txt"
