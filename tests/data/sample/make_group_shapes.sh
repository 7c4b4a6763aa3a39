#!/bin/sh
# The small structure of the group-comparison test, made once by this
# script: the left putamen (label 73 of aal.nii.gz in Debian's
# mricron-data) as bench/atlas/make_surfaces.py makes it, simplified with
# gyrant -simplify to 1,200 faces (602 vertices).
#
#   make_group_shapes.sh path/to/gyrant [OUTDIR]
#
# Writes putamen_L_1200.m into OUTDIR (this script's folder by default).
set -eu
gyrant=${1:?usage: make_group_shapes.sh path/to/gyrant [OUTDIR]}
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/../../../bench/atlas/make_surfaces.py" "$work" putamen_L >/dev/null
"$gyrant" -simplify "$work/putamen_L.m" 1200 "$work/small.m" >/dev/null
{
  echo "# The putamen (left), label 73 of aal.nii.gz in Debian's mricron-data, as bench/atlas/make_surfaces.py makes it,"
  echo "# simplified with gyrant -simplify putamen_L.m 1200 putamen_L_1200.m (tests/data/sample/make_group_shapes.sh)."
  grep -v '^#' "$work/small.m"
} >"$out/putamen_L_1200.m"
