#!/bin/sh
# The right amygdala of the pose tests, made once by this script: label 42
# of aal.nii.gz in Debian's mricron-data as bench/atlas/make_surfaces.py
# --sigma 1.0 makes it (as amygdala_L_s1.m is the left one), a structure
# whose two least decided sides lie 0.03 mm from deciding otherwise.
#
#   make_amygdala_R.sh [OUTDIR]
#
# Writes amygdala_R_s1.m into OUTDIR (this script's folder by default).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/../../../bench/atlas/make_surfaces.py" --sigma 1.0 "$work" Amygdala_R >/dev/null
{
  echo "# The right amygdala, label 42 of aal.nii.gz in Debian's mricron-data, as bench/atlas/make_surfaces.py --sigma 1.0 makes it"
  echo "# (tests/data/sample/make_amygdala_R.sh): a whole marching-cubes surface, sliver faces and all."
  grep -v '^#' "$work/Amygdala_R.m"
} >"$out/amygdala_R_s1.m"
