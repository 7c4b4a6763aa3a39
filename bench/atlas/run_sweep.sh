#!/usr/bin/env bash
# Sphere maps and depth points of every closed genus-0 surface the atlas
# gives: 30 AAL labels (the 14 subcortical structures of both sides and 16
# cortical gyri), each at a Gaussian of 0.4, 0.6 and 1.0 voxel
# (make_surfaces.py --sigma; a label that gives no closed genus-0 surface
# at a sigma is listed and left out), their -reflect_x/_y/_z mirrors and
# their -simplify copies of 5,000, 2,000 and 1,000 faces (of the surfaces
# larger than that). On each it runs -cgconformal, -spheremap and
# -radial_attribute, and prints per word the runs, the passes and every
# failure; then the times of the two large maps: -cgconformal of the brain
# hull from ch2bet, and of the bumpy sphere of 327,680 faces (level 7).
#
# A run passes when
#   -cgconformal      status 0, no face of the written map turned over, and
#                     on a full surface or its mirrors E/8pi <= 1.02 and a
#                     mean angle distortion <= 6 deg (bench_spheremap's
#                     measures; faces of no area are left out)
#   -spheremap        status 0, no face of the written map turned over
#   -radial_attribute status 0, its point inside and within one grid step
#                     of the deepest (depth_check.py)
#
# Usage: bench/atlas/run_sweep.sh [build-dir] [work-dir] [jobs] [words...]
#   build-dir: has gyrant and bench/bench_spheremap (default build-bench,
#              configured and built when missing); GYRANT=path runs another
#              gyrant (the build before a change) with the same measures
#   work-dir:  surfaces and results (default /tmp/atlas_sweep); surfaces
#              already there are reused, results are made anew
#   jobs:      runs at once (default 2: the machine may be shared)
#   words:     default -cgconformal -spheremap -radial_attribute, in that
#              order; "times" runs only the two large maps
# LABELS="Caudate_L ..." and SIGMAS="1.0" narrow the set; a label of
# another atlas of mricron-data is named ATLAS:N (LABELS="AICHAmc:146").
# SMALL=N keeps only the surfaces of at most N faces (the small parcels,
# whose fitted grid may leave every node outside). OLD_GYRANT=path
# adds the large maps of that gyrant, in the same run, to the times.
# As root it installs what make_surfaces.py needs when it is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build-bench}"
work="${2:-/tmp/atlas_sweep}"
jobs="${3:-2}"
shift $(($# < 3 ? $# : 3))
words=("$@")
[ ${#words[@]} -gt 0 ] || words=(-cgconformal -spheremap -radial_attribute times)
python=/usr/bin/python3

subcortical="Hippocampus_L Hippocampus_R ParaHippocampal_L ParaHippocampal_R Amygdala_L Amygdala_R
  Caudate_L Caudate_R Putamen_L Putamen_R Pallidum_L Pallidum_R Thalamus_L Thalamus_R"
gyri="Precentral_L Precentral_R Postcentral_L Postcentral_R Precuneus_L Precuneus_R
  Cingulum_Ant_L Cingulum_Ant_R Fusiform_L Fusiform_R Lingual_L Lingual_R Cuneus_L Cuneus_R
  Insula_L Insula_R"
labels="${LABELS:-$subcortical $gyri}"
sigmas="${SIGMAS:-0.4 0.6 1.0}"

if [ ! -x "$build/bench/bench_spheremap" ] || [ ! -x "$build/gyrant" ]; then
  [ -f "$build/build.ninja" ] ||
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGYRANT_TESTS=OFF \
      -DGYRANT_BENCH=ON >/dev/null
  cmake --build "$build" --target bench_spheremap gyrant >/dev/null
fi
gyrant="${GYRANT:-$build/gyrant}"
bench="$build/bench/bench_spheremap"

# ---- One run: "one WORD SURFACE RESULTFILE" (called back through xargs).
if [ "${SWEEP_ONE:-}" = 1 ]; then
  word="$1" surface="$2" result="$3"
  name="$(basename "$(dirname "$surface")")/$(basename "$surface" .m)"
  full=1
  case "$name" in *_5000 | *_2000 | *_1000) full=0 ;; esac
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  case "$word" in
  -radial_attribute)
    if "$gyrant" -radial_attribute "$surface" "$tmp/out.raw" >"$tmp/log" 2>&1; then
      # A check that stops without its verdict is a failure of the run, told
      # by the check's last line.
      line="$("$python" "$here/depth_check.py" "$surface" "$tmp/out.raw" 2>&1 | tail -n 1)" || true
      case "$line" in *" ok") verdict=pass ;; *FAIL) verdict=FAIL ;; *) verdict=FAIL line="depth_check.py: $line" ;; esac
      detail="$line"
    else
      verdict=FAIL
      detail="status $?: $(tail -n 1 "$tmp/log")"
    fi
    ;;
  *)
    row="$("$bench" run "$gyrant" "$surface" "$name" "$word" 2>/dev/null | grep '^|' | tail -n 1)" || true
    # | name | faces | word | cpu | MB | status | turned | E/8pi | distortion deg |
    IFS='|' read -r _ _ _ _ cpu mb status turned energy distortion _ <<<"$row"
    status=${status// /} turned=${turned// /} energy=${energy// /}
    distortion=${distortion// /}
    distortion=${distortion%deg}
    verdict=pass
    if [ -z "$row" ]; then
      verdict=FAIL
      detail="no measure from bench_spheremap"
    elif [ "$status" != 0 ]; then
      verdict=FAIL
      detail="status $status"
    elif [ "$turned" != 0 ]; then
      verdict=FAIL
      detail="$turned faces turned"
    else
      detail="E/8pi $energy, $distortion deg"
      if [ "$word" = -cgconformal ] && [ "$full" = 1 ] &&
        ! awk -v e="$energy" -v d="$distortion" 'BEGIN { exit !(e <= 1.02 && d <= 6.0) }'; then
        verdict=FAIL
      fi
    fi
    detail="$detail, ${cpu// /} s, ${mb// /} MB"
    ;;
  esac
  faces=$(grep -c '^Face' "$surface")
  printf '%s %s %s %s\n' "$verdict" "$name" "$faces" "$detail" >"$result"
  exit 0
fi

have_tools() {
  [ -f /usr/share/mricron/templates/aal.nii.gz ] && "$python" -c "import nibabel, skimage, scipy" 2>/dev/null
}
if ! have_tools; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y mricron-data python3-skimage python3-nibabel >/dev/null ||
      { apt-get update >/dev/null && apt-get install -y mricron-data python3-skimage python3-nibabel >/dev/null; }
  fi
  have_tools || { echo "run_sweep.sh: needs mricron-data, python3-skimage and python3-nibabel" >&2; exit 1; }
fi

# ---- The surfaces.
mkdir -p "$work/surfaces"
for s in $sigmas; do
  dir="$work/surfaces/s$s"
  mkdir -p "$dir"
  missing=""
  for l in $labels; do
    [ -s "$dir/$l.m" ] || grep -qx "$l" "$dir/none" 2>/dev/null || missing="$missing $l"
  done
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    "$python" "$here/make_surfaces.py" --sigma "$s" "$dir" $missing |
      sed -n 's/^\([^:]*\): no closed genus-0 surface.*/\1/p' >>"$dir/none" || true
  fi
  for l in $labels; do
    [ -s "$dir/$l.m" ] || continue
    for a in x y z; do
      [ -s "$dir/${l}_r$a.m" ] || "$gyrant" -reflect_$a "$dir/$l.m" "$dir/${l}_r$a.m" >/dev/null
    done
    faces=$(grep -c '^Face' "$dir/$l.m")
    for n in 5000 2000 1000; do
      [ "$faces" -gt "$n" ] || continue
      [ -s "$dir/${l}_$n.m" ] || "$gyrant" -simplify "$dir/$l.m" "$n" "$dir/${l}_$n.m" >/dev/null
    done
  done
done
surfaces=()
for s in $sigmas; do
  for l in $labels; do
    for v in "" _rx _ry _rz _5000 _2000 _1000; do
      f="$work/surfaces/s$s/$l$v.m"
      [ -s "$f" ] || continue
      [ -z "${SMALL:-}" ] || [ "$(grep -c '^Face' "$f")" -le "$SMALL" ] || continue
      surfaces+=("$f")
    done
  done
done
echo "${#surfaces[@]} surfaces in $work/surfaces; gyrant $gyrant"
for s in $sigmas; do
  [ -s "$work/surfaces/s$s/none" ] &&
    echo "sigma $s, no closed genus-0 surface: $(sort -u "$work/surfaces/s$s/none" | tr '\n' ' ')"
done

# ---- The runs, word by word.
for word in "${words[@]}"; do
  [ "$word" = times ] && continue
  results="$work/results/${word#-}"
  rm -rf "$results"
  mkdir -p "$results"
  i=0
  for f in "${surfaces[@]}"; do
    i=$((i + 1))
    printf '%s\0%s\0%s\0' "$word" "$f" "$results/$i.txt"
  done | SWEEP_ONE=1 GYRANT="$gyrant" xargs -0 -n 3 -P "$jobs" "$0" "$build" "$work" "$jobs" || true
  # A run that ended without writing its line (killed, or the tools failed)
  # is counted and told, never dropped.
  i=0
  for f in "${surfaces[@]}"; do
    i=$((i + 1))
    [ -s "$results/$i.txt" ] ||
      printf 'FAIL %s - no result\n' "$(basename "$(dirname "$f")")/$(basename "$f" .m)" >"$results/$i.txt"
  done
  runs=$(cat "$results"/*.txt | wc -l)
  passes=$(cat "$results"/*.txt | grep -c '^pass' || true)
  echo "== $word: $runs runs, $passes passes"
  cat "$results"/*.txt | grep '^FAIL' | sort -k2 | sed 's/^FAIL /  FAIL /' || true
done

# ---- The times of the large maps.
case " ${words[*]} " in *" times "*) ;; *) exit 0 ;; esac
big="$work/surfaces/large"
mkdir -p "$big"
[ -s "$big/brain_hull.m" ] || "$python" "$here/make_surfaces.py" "$big" brain_hull >/dev/null
[ -s "$big/bumpy7.m" ] || "$bench" 7 mesh "$big/bumpy7.m" >/dev/null 2>&1
echo "== times: | surface | faces | command | CPU s | peak MB | status | turned | E/8pi | distortion |"
for g in "$gyrant" ${OLD_GYRANT:-}; do
  echo "  gyrant $g"
  for s in brain_hull bumpy7; do
    "$bench" run "$g" "$big/$s.m" "$s" -cgconformal 2>/dev/null | grep '^|' | sed 's/^/  /'
  done
done
