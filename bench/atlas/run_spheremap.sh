#!/bin/bash
# The progressive spherical map (-spheremap) on closed surfaces of brain
# structures and on their mirrors: makes the surfaces with make_surfaces.py
# from the atlas volumes of mricron-data (when run as root, installs
# mricron-data, python3-skimage and python3-nibabel if they are missing),
# mirrors each with -reflect_x, maps each and prints one table row per
# surface: the status, the faces the map turns over (from the refusal
# message; 0 for a written map) and the processor time.
#
#   run_spheremap.sh path/to/gyrant [work folder, default /tmp/atlas_spheremap] [names...]
#
# Names are those of make_surfaces.py (all of them by default). Surfaces
# already in the work folder are used as they are.
set -u
gyrant=${1:?usage: run_spheremap.sh path/to/gyrant [work folder] [names...]}
work=${2:-/tmp/atlas_spheremap}
shift $(($# < 2 ? $# : 2))
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(hippocampus_L hippocampus_R amygdala_L amygdala_R caudate_L
  caudate_R putamen_L putamen_R pallidum_L thalamus_L thalamus_R brain_hull)

have_tools() {
  [ -d /usr/share/mricron/templates ] && "$python" -c "import nibabel, skimage, scipy" 2>/dev/null
}
if ! have_tools; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y mricron-data python3-skimage python3-nibabel >/dev/null ||
      { apt-get update >/dev/null && apt-get install -y mricron-data python3-skimage python3-nibabel >/dev/null; }
  fi
  have_tools || { echo "needs mricron-data, python3-skimage and python3-nibabel" >&2; exit 1; }
fi

mkdir -p "$work" || exit 1
missing=()
for n in "${names[@]}"; do [ -s "$work/$n.m" ] || missing+=("$n"); done
if [ ${#missing[@]} -gt 0 ]; then
  "$python" "$here/make_surfaces.py" "$work" "${missing[@]}" >&2 || exit 1
fi

echo "| surface | faces | status | turned | CPU s |"
echo "|---|---|---|---|---|"
TIMEFORMAT='%3U %3S'
for n in "${names[@]}"; do
  "$gyrant" -reflect_x "$work/$n.m" "$work/${n}_mirrored.m" >/dev/null || exit 1
  for s in "$n" "${n}_mirrored"; do
    faces=$(grep -c '^Face' "$work/$s.m")
    log="$work/$s.log"
    { time "$gyrant" -spheremap "$work/$s.m" "$work/${s}_sphere.m" >"$log" 2>&1; } 2>"$work/$s.time"
    status=$?
    turned=$(grep -o 'turns [0-9]* of' "$log" | tail -n 1 | cut -d' ' -f2)
    [ -n "$turned" ] || { [ "$status" = 0 ] && turned=0 || turned="- ($(tail -n 1 "$log"))"; }
    cpu=$(awk '{printf "%.1f", $1 + $2}' "$work/$s.time")
    echo "| $s | $faces | $status | $turned | $cpu |"
  done
done
