#!/usr/bin/env bash
# Peak memory and wall time of -curve_reparam on a real structure at two mesh
# sizes 4x apart (an atlas hippocampus of about 4,700 vertices and its
# simplification to a quarter of the faces) and at bandwidths 8 to 64 (grids
# 4x apart from one to the next), with the curve -medial_curve2 gives each
# mesh. With a second gyrant (an earlier build, say) each row shows its
# figures beside this one's.
#
# Usage: bench/atlas/run_reparam_memory.sh [gyrant] [earlier gyrant] [structure]
#   gyrant          default: build/gyrant of this checkout
#   earlier gyrant  optional: the same rows run by it, in the last columns
#   structure       default: hippocampus_L (any name make_surfaces.py knows)
# Needs GNU time (/usr/bin/time), Debian's mricron-data, python3-skimage and
# python3-nibabel.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
gyrant="${1:-$repo/build/gyrant}"
earlier="${2:-}"
structure="${3:-hippocampus_L}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 "$repo/bench/atlas/make_surfaces.py" . "$structure" >/dev/null
faces=$(grep -c '^Face' "$structure.m")
"$gyrant" -simplify "$structure.m" $((faces / 4)) quarter.m >/dev/null
cp "$structure.m" whole.m

# Peak resident memory (MB) and wall seconds of one run.
measure() {
  /usr/bin/time -f '%M %e' -o stats.txt "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
  awk '{ printf "%7.1f %6.2f", $1 / 1024, $2 }' stats.txt
}

printf '%-8s %8s %4s %7s %6s' mesh vertices bw "MB" "s"
[ -n "$earlier" ] && printf ' %9s %6s' "earlier MB" "s"
printf '\n'
for mesh in quarter whole; do
  "$gyrant" -medial_curve2 "$mesh.m" 0 20 2000 "$mesh.ucf" >/dev/null
  vertices=$(grep -c '^Vertex' "$mesh.m")
  for bw in 8 16 32 64; do
    printf '%-8s %8d %4d ' "$mesh" "$vertices" "$bw"
    measure "$gyrant" -curve_reparam "$bw" "$mesh.m" "$mesh.ucf" out.m thk.raw
    if [ -n "$earlier" ]; then
      printf '  '
      measure "$earlier" -curve_reparam "$bw" "$mesh.m" "$mesh.ucf" out.m thk.raw
    fi
    printf '\n'
  done
done
