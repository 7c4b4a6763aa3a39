#!/usr/bin/env bash
# Builds a connectivity kernel (bw 64, 32,768 ids) from 200,000 synthetic
# fibres between two offset spheres (bench_connectivity build), then times
# the binary clustering coefficients beside igraph's local transitivity and
# the kernel-vector product beside a SciPy sparse matrix, on the same kernel
# file, and checks that each pair gives the same values. Each step runs in
# a process of its own, so that its peak memory is its own; wall and CPU
# time (user + system) are both given, since the machine may be shared.
#
# python3-scipy and python3-igraph are installed here from Debian and used
# only by this comparison; they are never build dependencies.
#
# Usage: bench/run_connectivity_peer.sh [build-dir] [fibres]
#        (default: build-bench in the repository, 200000)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$repo/build-bench}"
fibres="${2:-200000}"
python=/usr/bin/python3
reps=20

. "$(dirname "$0")/peer-packages.sh"
install_peer_packages python3-scipy python3-igraph

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_connectivity >/dev/null
ours="$build/bench/bench_connectivity"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# Library progress lines go to stdout (discarded); the figures to stderr.
"$ours" build "$work" "$fibres" 2>build.txt >/dev/null
"$ours" cluster "$work" 2>cluster.txt >/dev/null
"$ours" product "$work" "$reps" 2>product.txt >/dev/null
"$python" "$repo/bench/peer/connectivity_peer.py" cluster "$work" >peer_cluster.txt
"$python" "$repo/bench/peer/connectivity_peer.py" product "$work" "$reps" >peer_product.txt

echo "Kernel from $fibres fibres ($(awk '$1 == "entries" {print $2}' build.txt) entries)"
printf "%-18s %10s %10s %10s\n" "our build step" "wall ms" "CPU ms" "peak MB"
awk '$1 != "entries" { printf "%-18s %10.0f %10.0f %10.0f\n", $1, $2, $3, $4 }' build.txt
echo
printf "%-34s %10s %10s %10s\n" "step (ours | peer)" "wall ms" "CPU ms" "peak MB"
row() { awk -v s="$2" -v l="$3" -v n="$4" '$1 == s { printf "%-34s %10.1f %10.1f %10.0f\n", l, $2 / n, $3 / n, $4 }' "$1"; }
row cluster.txt read_bin "read kernel file | ours" 1
row peer_cluster.txt read_graph "read kernel file | igraph graph" 1
row cluster.txt clustering "clustering coefficients | ours" 1
row peer_cluster.txt clustering "clustering | igraph transitivity" 1
row product.txt read_bin "read kernel file | ours" 1
row peer_product.txt read_matrix "read kernel file | scipy CSR" 1
row product.txt product_first "first product (lists built) | ours" 1
row peer_product.txt product_first "first product | scipy" 1
row product.txt product_reps "one product, mean of $reps | ours" "$reps"
row peer_product.txt product_reps "one product, mean of $reps | scipy" "$reps"
grep -h check peer_cluster.txt peer_product.txt
