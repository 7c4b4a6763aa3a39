#!/bin/bash
# The sphere maps and the depth measure on closed surfaces of real brain
# structures, made from the atlas volumes of mricron-data (make_surfaces.py;
# run as root, each script installs what it needs): the conformal map's
# energy and angle distortion per surface (run_conformal.sh), the
# progressive map on each surface and its mirror (run_spheremap.sh), and the
# point -radial_attribute measures from, with its depth against the deepest
# inside point's (run_depth.sh).
#
#   bench/atlas/run_all.sh [build folder, default build] [work folder, default /tmp/atlas_bench]
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=${2:-/tmp/atlas_bench}
mkdir -p "$work/conformal" "$work/spheremap" "$work/depth"
status=0
echo "== -cgconformal (and -conformal) on the structures and their simplified copies"
"$here/run_conformal.sh" "$build" "$work/conformal" || status=1
echo "== -spheremap on the structures and their -reflect_x mirrors"
"$here/run_spheremap.sh" "$build/gyrant" "$work/spheremap" || status=1
echo "== -radial_attribute: the point it measures from"
"$here/run_depth.sh" "$build/gyrant" "$work/depth" || status=1
exit $status
