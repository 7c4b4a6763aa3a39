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
# Alternate the two programs over several rounds, each reporting its fastest
# call per case; the table gives the least and the median of those per-round
# figures, so that a burst of other load on the machine hits both alike.
rounds=5
for round in $(seq "$rounds"); do
  "$build/bench/bench_sht_transform" --benchmark_filter="$filter" --benchmark_format=csv \
    --benchmark_min_time=0.5 2>/dev/null >>"$work/ours.csv"
  OMP_NUM_THREADS=1 "$work/sharp_peer" "${bws[@]}" >>"$work/peer.txt"
done

# ours.csv: header lines naming the columns (label, fastest_ms, ...), then one
# line per case; peer.txt: "bw forward_ms inverse_ms roundtrip_error" lines.
awk -F, '
  function add(k, v) { n[k]++; val[k, n[k]] = v + 0 }
  function sorted(k,   i, j, t) {
    for (i = 1; i <= n[k]; ++i) s[i] = val[k, i]
    for (i = 2; i <= n[k]; ++i) for (j = i; j > 1 && s[j - 1] > s[j]; --j) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
  }
  function least(k) { sorted(k); return s[1] }
  function median(k) { sorted(k); return n[k] % 2 ? s[(n[k] + 1) / 2] : (s[n[k] / 2] + s[n[k] / 2 + 1]) / 2 }
  FNR == NR {
    if ($1 == "name") { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
    if ($1 ~ /^"BM_/) {
      gsub(/"/, "", $1); split($1, p, "/")
      add((p[1] == "BM_Forward" ? "F" : "I") p[2], $(col["fastest_ms"]))
      if (p[1] == "BM_Forward") ourErr[p[2]] = $(col["roundtrip_error"])
      kind = $(col["label"]); gsub(/"/, "", kind)
    }
    next
  }
  {
    add("pF" $1, $2); add("pI" $1, $3); peerErr[$1] = $4
    if (!($1 in seen)) { seen[$1] = 1; order[++nb] = $1 }
  }
  END {
    printf "Spherical-harmonic transform, one thread, ms per transform: least / median of %d rounds\n", '"$rounds"'
    printf "(each round: the fastest call; our sweeps: %s; libsharp: double precision, one OpenMP thread)\n", kind
    printf "%5s %17s %17s %11s %17s %17s %11s %10s %10s\n", "bw", "forward", "libsharp", "ratio",
           "inverse", "libsharp", "ratio", "roundtrip", "libsharp"
    for (i = 1; i <= nb; ++i) {
      b = order[i]
      fl = least("F" b); fm = median("F" b); pfl = least("pF" b); pfm = median("pF" b)
      il = least("I" b); im = median("I" b); pil = least("pI" b); pim = median("pI" b)
      printf "%5d %8.3f /%8.3f %8.3f /%8.3f %5.2f /%5.2f %8.3f /%8.3f %8.3f /%8.3f %5.2f /%5.2f %10.3e %10.3e\n",
             b, fl, fm, pfl, pfm, fl / pfl, fm / pfm, il, im, pil, pim, il / pil, im / pim,
             ourErr[b], peerErr[b]
    }
    print "ratio = ours / libsharp; roundtrip = largest coefficient error after synthesis and analysis"
  }' "$work/ours.csv" FS=' ' "$work/peer.txt"
