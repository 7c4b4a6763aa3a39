#!/usr/bin/env bash
# The conformal maps of real brain structures: makes the closed surfaces of
# the atlas volumes of Debian's mricron-data (make_surfaces.py), their
# copies simplified to 5,000 and 2,000 faces (gyrant -simplify), and runs
# -cgconformal on each, and -conformal "1e-6 0.001 0.001" on the surfaces of
# at most 5,000 faces, where it ends within a minute. One table row per run:
# CPU seconds and peak memory of the command's process, its status, the
# faces of the written map turned over, the harmonic energy of the map over
# 8 pi (1 for a conformal map) and the mean angle distortion (mean |corner
# angle on the surface - corner angle on the sphere|), as
# `bench_spheremap run` measures them.
#
# Targets: status 0, no face turned, E/8pi <= 1.02, distortion <= 6 deg.
#
# Usage: bench/atlas/run_conformal.sh [build-dir] [surface-dir]
#   (defaults: build-bench, and a temporary folder removed at the end; a
#   surface folder given is kept, and surfaces already in it are reused)
# As root it installs what make_surfaces.py needs when it is missing.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$repo/build-bench}"
surfaces="${2:-}"

# A build folder already configured keeps its settings.
[ -f "$build/build.ninja" ] ||
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_spheremap gyrant >/dev/null
gyrant="$build/gyrant"
bench="$build/bench/bench_spheremap"

if [ -z "$surfaces" ]; then
  surfaces="$(mktemp -d)"
  trap 'rm -rf "$surfaces"' EXIT
fi
mkdir -p "$surfaces"

structures="hippocampus_L caudate_L thalamus_L hippocampus_R caudate_R"
simplified="hippocampus_L caudate_L"

missing=""
for s in $structures; do
  [ -f "$surfaces/$s.m" ] || missing="$missing $s"
done
if [ -n "$missing" ]; then
  if ! /usr/bin/python3 -c 'import nibabel, skimage' 2>/dev/null ||
    [ ! -f /usr/share/mricron/templates/aal.nii.gz ]; then
    if [ "$(id -u)" = 0 ]; then
      apt-get install -y mricron-data python3-skimage python3-nibabel >/dev/null
    else
      echo "run_conformal.sh: needs mricron-data python3-skimage python3-nibabel (install as root)" >&2
      exit 1
    fi
  fi
  # shellcheck disable=SC2086
  /usr/bin/python3 "$repo/bench/atlas/make_surfaces.py" "$surfaces" $missing
fi
for s in $simplified; do
  for n in 5000 2000; do
    [ -f "$surfaces/${s}_$n.m" ] || "$gyrant" -simplify "$surfaces/$s.m" "$n" "$surfaces/${s}_$n.m" >/dev/null
  done
done

echo "| surface | faces | command | CPU s | peak MB | status | turned | E/8pi | mean angle distortion |"
echo "|---|---|---|---|---|---|---|---|---|"
for s in $structures; do
  names="$s"
  case " $simplified " in *" $s "*) names="$s ${s}_5000 ${s}_2000" ;; esac
  for name in $names; do
    "$bench" run "$gyrant" "$surfaces/$name.m" "$name" -cgconformal
    faces=$(grep -c '^Face' "$surfaces/$name.m")
    if [ "$faces" -le 5000 ]; then
      "$bench" run "$gyrant" "$surfaces/$name.m" "$name" -conformal 1e-6 0.001 0.001
    fi
  done
done
