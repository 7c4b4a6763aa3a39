#!/usr/bin/env bash
# Times the rotation of spherical-harmonic coefficient sets beside rotate_alm
# of the HEALPix C++ library at bw 64 and 128, and general_correlate at bw 32,
# 64 and 128 (grid 2bw, as the patch commands use it, and 120, as
# -crosscor_gen uses it) with each case's peak memory, then the full-order
# mesh alignment of two bw-64 shapes, and "gyrant -crosscor" end to end on
# two bw-64 shapes (with its CPU time, since the machine may be shared).
# Prints one table.
#
# libhealpix-cxx-dev is installed here from Debian and used only by this
# comparison. Both sides run on one thread (gyrant is single-threaded): the
# peer is held to one OpenMP thread.
#
# Usage: bench/run_crosscor_peer.sh [build-dir]   (default: build-bench in the repository)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages libhealpix-cxx-dev

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_crosscor gyrant >/dev/null
ours="$build/bench/bench_crosscor"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 $(pkg-config --cflags healpix_cxx) -o "$work/healpix_peer" \
    "$repo/bench/peer/healpix_rotate_peer.cpp" $(pkg-config --libs healpix_cxx)

cd "$work"
# Alternate the two a few times and keep each one's fastest, so that a burst
# of other load on the machine hits both alike.
for round in 1 2 3; do
  for bw in 64 128; do "$ours" rotate "$bw" 2>>ours.txt >/dev/null; done
  OMP_NUM_THREADS=1 ./healpix_peer 64 128 >>peer.txt
done
for bw in 32 64 128; do
  for n in $((2 * bw)) 120; do "$ours" correlate "$bw" "$n" 2>>ours.txt >/dev/null; done
done
"$ours" align 64 2>>ours.txt >/dev/null
"$ours" command 64 "$build/gyrant" 2>>ours.txt >/dev/null

awk '
  function keep(a, k, v) { if (!(k in a) || v + 0 < a[k] + 0) a[k] = v }
  FNR == NR { if ($1 == "rotate") keep(rot, $2, $4); else if ($1 == "table") keep(tab, $2, $4);
              else { line[++n] = $0 }; next }
  { keep(peer, $1, $2) }
  END {
    print "Rotation of one coefficient set, one thread, fastest ms"
    printf "%5s %10s %14s %7s %14s\n", "bw", "ours", "healpix_cxx", "ratio", "our table ms"
    for (b = 64; b <= 128; b *= 2)
      printf "%5d %10.3f %14.3f %7.2f %14.1f\n", b, rot[b], peer[b], rot[b] / peer[b], tab[b]
    print "ratio = ours / peer. Ours turns every order -l..l; the peer the orders m >= 0 of a real signal."
    print ""
    print "Correlation and alignment, one run each"
    printf "%-10s %5s %6s %10s %10s %10s\n", "case", "bw", "grid", "ms", "peak MB", "CPU ms"
    for (i = 1; i <= n; ++i) { split(line[i], f, " "); printf "%-10s %5d %6d %10.1f %10.1f %10s\n", f[1], f[2], f[3], f[4], f[5], (6 in f) ? sprintf("%.1f", f[6]) : "-" }
    print "command = gyrant -crosscor on two bw-64 shapes, end to end (its files read and written)"
  }' ours.txt peer.txt
