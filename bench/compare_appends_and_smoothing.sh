#!/usr/bin/env bash
# Runs two builds of gyrant side by side, interleaved and pinned to one
# processor, on the words whose cost used to outgrow their work:
#   arrows     -regular_disp_arrows on a regular sphere and a turned copy,
#              bandwidths 32, 64 and 128 (one arrow glyph appended per
#              sample);
#   smoothing  -average_edge_weight(2), -average_NMIweight(2) (300 scalar
#              passes on the subdivided mesh) and -curve_function_smooth
#              (100 passes) on the benchmark's bumpy spheres of 20,480 and
#              81,920 faces.
# Each line gives, for each side, the medians over the runs of the wall time,
# the processor time (user + system: the steadier figure on a busy machine)
# and the peak memory, and whether every file the two sides wrote (and what
# they printed) is the same byte for byte.
#
# Usage: bench/compare_appends_and_smoothing.sh old-gyrant new-gyrant
#            [arrows|edge|nmi|curve|all] [runs] [processor] [runs at the largest size]
#        (default all, 3 runs, processor 0, as many runs at the largest size;
#        the bumpy spheres come from bench_spheremap in build-bench, or
#        BENCH_SPHEREMAP; LEVELS="5" or "6" and WORDS="-average_NMIweight2 ..."
#        restrict the smoothing runs, to share them out over processors)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
old="$(realpath "$1")"
new="$(realpath "$2")"
which="${3:-all}"
runs="${4:-3}"
cpu="${5:-0}"
largestRuns="${6:-$runs}"
levels="${LEVELS:-5 6}"
words=" ${WORDS:--average_edge_weight -average_edge_weight2 -average_NMIweight -average_NMIweight2 -curve_function_smooth} "
generator="${BENCH_SPHEREMAP:-$repo/build-bench/bench/bench_spheremap}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare runs label outputs... -- command: runs both sides `runs` times,
# each in its own folder holding the inputs, and compares the named outputs
# and what was printed.
compare() {
  local count="$1" label="$2"
  shift 2
  local outputs=()
  while [ "$1" != "--" ]; do
    outputs+=("$1")
    shift
  done
  shift
  local side binary run
  for side in old new; do : >"$side.times"; done
  for run in $(seq "$count"); do
    for side in old new; do
      binary=$old
      [ "$side" = new ] && binary=$new
      rm -rf "$side" && mkdir "$side" && cp inputs/* "$side"/
      (cd "$side" && taskset -c "$cpu" /usr/bin/time -f "%e %U %S %M" -o ../run.time \
        "$binary" "$@" >stdout.txt 2>&1) || true
      cat run.time >>"$side.times"
    done
  done
  local verdict=same
  for f in stdout.txt "${outputs[@]}"; do
    if ! cmp -s "old/$f" "new/$f"; then
      verdict="DIFFERENT ($f)"
      status=1
    fi
  done
  local figures=()
  for side in old new; do
    figures+=("$(cut -d' ' -f1 "$side.times" | median)")
    figures+=("$(awk '{ print $2 + $3 }' "$side.times" | median)")
    figures+=("$(cut -d' ' -f4 "$side.times" | median)")
  done
  printf "%-40s %d run(s)  old %7.2f s wall %7.2f s cpu %8d KiB   new %7.2f s wall %7.2f s cpu %8d KiB   %s\n" \
    "$label" "$count" "${figures[@]}" "$verdict"
}

if [ "$which" = arrows ] || [ "$which" = all ]; then
  for bw in 32 64 128; do
    count=$runs
    [ "$bw" = 128 ] && count=$largestRuns
    rm -rf inputs && mkdir inputs
    "$new" -regularsphere "$bw" inputs/s.m >/dev/null
    "$new" -rotate inputs/s.m 0.1 0.2 0.3 inputs/d.m >/dev/null
    compare "$count" "-regular_disp_arrows bw $bw" o.m -- -regular_disp_arrows "$bw" s.m d.m 1 1 2 o.m
  done
fi

if [ "$which" != arrows ]; then
  for level in $levels; do
    count=$runs
    [ "$level" = 6 ] && count=$largestRuns
    rm -rf inputs && mkdir inputs
    "$generator" "$level" mesh inputs/a.m >/dev/null 2>&1
    faces=$((20 * 4 ** level))
    (
      cd inputs
      "$new" -rotate a.m 0.02 0.03 0.01 b.m >/dev/null
      "$new" -signed_dist a.m 1 a.img >/dev/null
      "$new" -signed_dist2 b.m a.hdr b.img >/dev/null
      # A straight axis through the sphere, pole to pole.
      {
        printf '<width=>\n1\n<height=>\n1\n<xrange=>\n0 1\n<yrange=>\n0 1\n<zrange=>\n0 1\n'
        printf '<levels>\n1\n<level number=>\n0.000000\n<point_num=>\n31\n<contour_data=>\n'
        for k in $(seq 0 30); do awk -v k="$k" 'BEGIN { printf "0.000000 0.000000 %f\n", -0.4 + 0.8 * k / 30 }'; done
        printf '<end of level>\n<end>\n'
      } >axis.ucf
    )
    if [ "$which" = edge ] || [ "$which" = all ]; then
      for word in -average_edge_weight -average_edge_weight2; do
        [[ "$words" == *" $word "* ]] || continue
        compare "$count" "$word $faces faces" avg.m Edge_wt2.raw Edge_wt3.raw -- \
          "$word" a.img a.m b.m avg.m
      done
    fi
    if [ "$which" = nmi ] || [ "$which" = all ]; then
      for word in -average_NMIweight -average_NMIweight2; do
        [[ "$words" == *" $word "* ]] || continue
        compare "$count" "$word $faces faces" avg.m NMI1.raw NMI2.raw -- \
          "$word" a.img b.img b.img a.img a.m b.m b.m a.m avg.m
      done
    fi
    if [[ "$which" = curve || "$which" = all ]] && [[ "$words" == *" -curve_function_smooth "* ]]; then
      compare "$count" "-curve_function_smooth $faces faces" g.raw t.raw -- \
        -curve_function_smooth a.m axis.ucf g.raw t.raw
    fi
  done
fi
exit $status
