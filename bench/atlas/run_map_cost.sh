#!/bin/bash
# The cost of the sphere-map words whose map is turned into the surface's
# own frame (-spheremap, -cgconformal) and of the sampling that says what
# share of the surface the grid holds (-regularsample), at users' sizes, for
# two builds side by side (say, today's and an earlier commit's):
#
#   run_map_cost.sh NEW_GYRANT OLD_GYRANT [work folder, default /tmp/atlas_map_cost] [names...]
#
# Surfaces: the caudate of the AAL atlas (make_surfaces.py), and the same
# subdivided once and twice (-subdivision: sizes 4x apart, about 4,300,
# 17,000 and 69,000 vertices); or, with names, each named surface (a name
# of make_surfaces.py, made with a Gaussian of one voxel; hull63k is the
# brain hull simplified to 63,000 faces) and the same subdivided once. One
# row per word, surface and build: user CPU seconds and peak resident
# megabytes of the command's process. MAP_COST_WORDS limits the words
# (default "-spheremap -cgconformal -regularsample").
set -u
new=${1:?usage: run_map_cost.sh NEW_GYRANT OLD_GYRANT [work folder]}
old=${2:?usage: run_map_cost.sh NEW_GYRANT OLD_GYRANT [work folder]}
work=${3:-/tmp/atlas_map_cost}
shift $(($# < 3 ? $# : 3))
words=${MAP_COST_WORDS:-"-spheremap -cgconformal -regularsample"}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work" || exit 1
surfaces=()
if [ $# -eq 0 ]; then
  [ -s "$work/caudate_L.m" ] || /usr/bin/python3 "$here/make_surfaces.py" "$work" caudate_L >&2
  [ -s "$work/caudate_L_x4.m" ] || "$new" -subdivision "$work/caudate_L.m" "$work/caudate_L_x4.m" 0 >/dev/null
  [ -s "$work/caudate_L_x16.m" ] || "$new" -subdivision "$work/caudate_L_x4.m" "$work/caudate_L_x16.m" 0 >/dev/null
  surfaces=(caudate_L caudate_L_x4 caudate_L_x16)
fi
for n in "$@"; do
  if [ ! -s "$work/$n.m" ]; then
    if [ "$n" = hull63k ]; then
      [ -s "$work/brain_hull.m" ] || /usr/bin/python3 "$here/make_surfaces.py" --sigma 1 "$work" brain_hull >&2
      "$new" -simplify "$work/brain_hull.m" 63000 "$work/hull63k.m" >/dev/null
    else
      /usr/bin/python3 "$here/make_surfaces.py" --sigma 1 "$work" "$n" >&2
    fi
  fi
  [ -s "$work/${n}_x4.m" ] || "$new" -subdivision "$work/$n.m" "$work/${n}_x4.m" 0 >/dev/null
  surfaces+=("$n" "${n}_x4")
done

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
for surface in "${surfaces[@]}"; do
  s="$work/$surface.m"
  for label in new old; do
    g=$new
    [ $label = old ] && g=$old
    for w in $words; do
      case $w in
        -spheremap) word=-spheremap
          measure $label "$g" -spheremap "$s" "$work/sp_$label.m" ;;
        -cgconformal) word=-cgconformal
          measure $label "$g" -cgconformal "$s" "$work/cg_$label.m" ;;
        -regularsample) word="-regularsample 64"
          measure $label "$g" -regularsample 64 "$work/sp_$label.m" "$s" "$work/r_$label.m" ;;
      esac
    done
  done
done
