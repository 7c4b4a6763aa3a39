#!/bin/bash
# What share of each atlas structure's area and volume the regular grid
# holds when the surface is sampled through a sphere map (the README's
# pipeline for shape measures: -spheremap, -regularsample bw,
# -close_spherical_shape bw, -printarea, -printvolume), at bandwidths 32 and
# 64. Makes the surfaces with make_surfaces.py from the AAL atlas of
# mricron-data (every label by default).
#
#   run_held_area.sh path/to/gyrant [work folder, default /tmp/atlas_held] [-cgconformal] [names...]
#
# One table row per structure; the last line gives the worst shares.
set -u
gyrant=${1:?usage: run_held_area.sh path/to/gyrant [work folder] [-cgconformal] [names...]}
work=${2:-/tmp/atlas_held}
shift $(($# < 2 ? $# : 2))
map=-spheremap
if [ "${1:-}" = -cgconformal ]; then map=-cgconformal; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <(awk 'NF >= 2 { print "aal" $1 }' /usr/share/mricron/templates/aal.nii.txt)
fi
mkdir -p "$work" || exit 1
missing=()
for n in "${names[@]}"; do [ -s "$work/$n.m" ] || missing+=("$n"); done
if [ ${#missing[@]} -gt 0 ]; then
  "$python" "$here/make_surfaces.py" "$work" "${missing[@]}" >&2
fi

number() { sed -n 's/.*= *//p' | tail -1; }
echo "| surface | vertices | map | area % bw 32 | volume % bw 32 | area % bw 64 | volume % bw 64 |"
echo "|---|---|---|---|---|---|---|"
worst="100 100 100 100"
for n in "${names[@]}"; do
  s="$work/$n.m"
  [ -s "$s" ] || continue
  t=$(mktemp -d)
  if [ $map = -cgconformal ]; then
    "$gyrant" -cgconformal "$s" "$t/cg.m" >/dev/null 2>&1 && "$gyrant" -ctopos "$t/cg.m" "$t/sp.m" >/dev/null 2>&1
  else
    "$gyrant" -spheremap "$s" "$t/sp.m" >/dev/null 2>"$t/err"
  fi
  if [ ! -s "$t/sp.m" ]; then
    echo "| $n | | $map | no map: $(head -c 200 "$t/err" 2>/dev/null) | | | |"
    rm -rf "$t"
    continue
  fi
  a0=$("$gyrant" -printarea "$s" | number)
  v0=$("$gyrant" -printvolume "$s" | number)
  row=""
  for bw in 32 64; do
    "$gyrant" -regularsample $bw "$t/sp.m" "$s" "$t/r.m" >/dev/null 2>&1
    "$gyrant" -close_spherical_shape $bw "$t/r.m" "$t/g.m" >/dev/null 2>&1
    a=$("$gyrant" -printarea "$t/g.m" | number)
    v=$("$gyrant" -printvolume "$t/g.m" | number)
    row="$row $(awk -v a="$a" -v a0="$a0" -v v="$v" -v v0="$v0" 'BEGIN { printf "%.2f %.2f", 100 * a / a0, 100 * v / v0 }')"
  done
  verts=$(grep -c '^Vertex' "$s")
  echo "| $n | $verts | $map |$(echo $row | sed 's/ / | /g') |"
  worst=$(echo "$worst $row" | awk '{ for (i = 1; i <= 4; i++) printf "%s ", ($(i + 4) < $i ? $(i + 4) : $i) }')
  rm -rf "$t"
done
echo "worst shares (area 32, volume 32, area 64, volume 64): $worst"
