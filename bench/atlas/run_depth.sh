#!/usr/bin/env bash
# The point -radial_attribute measures from, on surfaces of real brain
# structures: for each, the point (recovered from the distances written), its
# winding number about the surface (1 inside, 0 outside), its depth (distance
# to the surface) and the largest depth over the grid points inside the
# surface on the same grid, all measured by bench/atlas/depth_check.py without
# gyrant's volume code. A row passes when the point is inside and no more than
# one grid step shallower than the deepest grid point.
#
# Usage: bench/atlas/run_depth.sh [gyrant] [surface folder]
#   gyrant          default: build/gyrant of this checkout
#   surface folder  default: a temporary folder; the atlas surfaces are made
#                   there (bench/atlas/make_surfaces.py) when missing
# Needs Debian's mricron-data, python3-skimage and python3-nibabel (installed
# when missing and run as root).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
gyrant="${1:-$repo/build/gyrant}"
python=/usr/bin/python3
structures="hippocampus_L hippocampus_R caudate_L caudate_R thalamus_L thalamus_R putamen_L putamen_R
  amygdala_L amygdala_R pallidum_L brain_hull"

if ! dpkg -s mricron-data python3-skimage python3-nibabel >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y mricron-data python3-skimage python3-nibabel >/dev/null
  else
    echo "needs: apt-get install mricron-data python3-skimage python3-nibabel" >&2
    exit 1
  fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
surfaces="${2:-$work/surfaces}"
mkdir -p "$surfaces"
for s in $structures; do
  [ -s "$surfaces/$s.m" ] || "$python" "$repo/bench/atlas/make_surfaces.py" "$surfaces" "$s" >/dev/null
done

fails=0
for s in $structures; do
  "$gyrant" -radial_attribute "$surfaces/$s.m" "$work/$s.raw" >/dev/null
  line="$("$python" "$repo/bench/atlas/depth_check.py" "$surfaces/$s.m" "$work/$s.raw")"
  printf '%-14s %s\n' "$s" "$line"
  case "$line" in *FAIL) fails=$((fails + 1)) ;; esac
done
echo "$fails failing"
