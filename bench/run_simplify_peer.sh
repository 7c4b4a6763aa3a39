#!/usr/bin/env bash
# Simplifies the benchmark's closed bumpy sphere (327,680 faces) to 30,000
# faces with our progressive mesh and with OpenMesh's command-line decimater
# (quadric priority, normal-flip limit of 90 degrees), times both and compares
# the mean and maximum distances of both results to the input surface.
# Ours runs twice: with the default weight of its triangle-shape term (what
# -simplify does without options) and with that term off (-angle_wt 0), the
# pure quadric error that the peer's quadric module also minimises.
#
#   bench/run_simplify_peer.sh [build-dir]
#
# The peer is Debian's libopenmesh-apps, installed here and nowhere else.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
target=30000
faces=327680

if [ ! -x "$build/bench/bench_simplify" ] || [ ! -x "$build/bench/bench_mesh_distance" ] || [ ! -x "$build/gyrant" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF
  cmake --build "$build" --target bench_simplify bench_mesh_distance gyrant
fi

if ! command -v OpenMesh-commandlineDecimater > /dev/null; then
  apt-get install -y libopenmesh-apps > /dev/null || {
    apt-get update > /dev/null
    apt-get install -y libopenmesh-apps > /dev/null
  }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== ours, default shape weight (progressive mesh; construction and collapses, no file I/O)"
"$build/bench/bench_simplify" --target "$target" --input "$work/input.off" --result "$work/ours.off" --repeat 3
echo "== ours, -angle_wt 0 (progressive mesh; construction and collapses, no file I/O)"
"$build/bench/bench_simplify" --target "$target" --angle-wt 0 --result "$work/ours0.off" --repeat 3

# The whole command, like the peer's timing below: reading the OFF input,
# simplifying, writing the .m result.
for weight in default 0; do
  if [ "$weight" = default ]; then opts=(); else opts=(-angle_wt "$weight"); fi
  start=$(date +%s.%N)
  "$build/gyrant" -simplify "$work/input.off" "$target" "$work/cmd.m" "${opts[@]}" > /dev/null
  end=$(date +%s.%N)
  echo "gyrant -simplify (angle weight $weight), with file I/O: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') s"
done

# A closed mesh loses two faces per halfedge collapse.
collapses=$(( (faces - target) / 2 ))
echo "== peer (OpenMesh-commandlineDecimater -M Q -M NF:90 -n $collapses; includes reading and writing OFF)"
best=""
for run in 1 2 3; do
  start=$(date +%s.%N)
  OpenMesh-commandlineDecimater -M Q -M NF:90 -n "$collapses" -i "$work/input.off" -o "$work/peer.off" > /dev/null
  end=$(date +%s.%N)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  echo "run $run: $t s"
  if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
done
echo "best: $best s"
start=$(date +%s.%N)
OpenMesh-commandlineDecimater -M Q -M NF:90 -n 1 -i "$work/input.off" -o "$work/peer1.off" > /dev/null
end=$(date +%s.%N)
echo "peer file I/O and set-up alone (one collapse): $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') s"

echo "== distances to the input surface"
echo "ours, default shape weight:"
"$build/bench/bench_mesh_distance" "$work/input.off" "$work/ours.off"
echo "ours, -angle_wt 0:"
"$build/bench/bench_mesh_distance" "$work/input.off" "$work/ours0.off"
echo "peer:"
"$build/bench/bench_mesh_distance" "$work/input.off" "$work/peer.off"
