#!/bin/bash
# The cost of the sphere-map words whose map is turned into the surface's
# own frame (-spheremap, -cgconformal) and of the sampling that says what
# share of the surface the grid holds (-regularsample), at users' sizes, for
# two builds side by side (say, today's and an earlier commit's):
#
#   run_map_cost.sh NEW_GYRANT OLD_GYRANT [work folder, default /tmp/atlas_map_cost]
#
# Surfaces: the caudate of the AAL atlas (make_surfaces.py), and the same
# subdivided once and twice (-subdivision: sizes 4x apart, about 4,300,
# 17,000 and 69,000 vertices). One row per word, surface and build: user
# CPU seconds and peak resident megabytes of the command's process.
set -u
new=${1:?usage: run_map_cost.sh NEW_GYRANT OLD_GYRANT [work folder]}
old=${2:?usage: run_map_cost.sh NEW_GYRANT OLD_GYRANT [work folder]}
work=${3:-/tmp/atlas_map_cost}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work" || exit 1
[ -s "$work/caudate_L.m" ] || /usr/bin/python3 "$here/make_surfaces.py" "$work" caudate_L >&2
[ -s "$work/caudate_L_x4.m" ] || "$new" -subdivision "$work/caudate_L.m" "$work/caudate_L_x4.m" 0 >/dev/null
[ -s "$work/caudate_L_x16.m" ] || "$new" -subdivision "$work/caudate_L_x4.m" "$work/caudate_L_x16.m" 0 >/dev/null

measure() {  # build label, then the command
  local label=$1
  shift
  /usr/bin/time -f "%U %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  local status=$?
  read -r cpu kb <"$work/time.txt"
  printf '| %s | %s | %s | %s | %.1f | %d |\n' "$word" "$surface" "$label" "$cpu" "$((kb / 1024))" "$status"
}

echo "| word | surface | build | user CPU s | peak MB | status |"
echo "|---|---|---|---|---|---|"
for surface in caudate_L caudate_L_x4 caudate_L_x16; do
  s="$work/$surface.m"
  for label in new old; do
    g=$new
    [ $label = old ] && g=$old
    word=-spheremap
    measure $label "$g" -spheremap "$s" "$work/sp_$label.m"
    word=-cgconformal
    measure $label "$g" -cgconformal "$s" "$work/cg_$label.m"
    word="-regularsample 64"
    measure $label "$g" -regularsample 64 "$work/sp_$label.m" "$s" "$work/r_$label.m"
  done
done
