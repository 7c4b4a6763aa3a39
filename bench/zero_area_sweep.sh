#!/usr/bin/env bash
# Faces of no area, run on demand (not by CI). Runs every gyrant word that
# reads a mesh with its mesh arguments replaced by the closed regular sphere
# of bandwidth 4 with one vertex moved onto a neighbour (two faces of no area,
# as .m files written with six digits get where marching cubes put vertices
# closer than that), the other arguments plausible as bench/word_hunt.sh fills
# them. Each word runs with every mesh argument so replaced and, where it
# takes more than one, with each alone. A run that ends with status 0 and
# writes or prints a number that is not finite (NaN or inf) is a fault: in an
# output (.raw read as floats, and as doubles where the same run on the plain
# sphere gives finite doubles; text files and .m coordinates and attribute
# values as text) or on standard output or error. The same run on the plain
# sphere is the control: a non-finite number it shows too is listed apart,
# and a run that fails on the plain sphere too is listed as not exercised.
# The words the hunt's filling does not fit run once more with arguments
# filled by hand (HAND below).
#
#   bench/zero_area_sweep.sh [BUILD_DIR [WORK_DIR]]
#     BUILD_DIR  a configured and built tree (default: build)
#     WORK_DIR   scratch folder (default: a new /tmp/zero_area.XXXXXX)
#   SWEEP_TIMEOUT seconds per run (40), SWEEP_JOBS runs at once (3),
#   SWEEP_WORDS regex of words to run (all).
# Prints the faults, word by word; every run is listed in WORK_DIR/runs.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
work=${2:-$(mktemp -d /tmp/zero_area.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The word hunt with no damage selected builds the word table and the
# plausible fixtures and runs nothing.
HUNT_DAMAGES='^$' bench/word_hunt.sh "$build" "$work" >/dev/null

# The fixture: vertex 10 of the closed sphere moved onto its neighbour 2, so
# that faces 1 2 10 and 2 3 10 have no area.
awk '/^Vertex 2 / {p = $3 " " $4 " " $5}
     /^Vertex 10 / {print "Vertex 10 " p; next} {print}' "$work/fixtures/mesh.m" \
  >"$work/fixtures/flat.m"

# Inputs for the words whose arguments the word hunt's filling does not fit
# (see HAND below): an Analyze image of the sphere, its grid curve, vertex
# lists, a metric and a curvature array, a colour mesh, p-values.
g="$build/gyrant"
f="$work/fixtures"
"$g" -mask "$f/mesh.m" 0.5 "$f/image.img" >/dev/null
"$g" -regular2ucf 4 "$f/mesh.m" "$f/sphere.ucf" >/dev/null
printf '1 0.5\n5 0.5\n' >"$f/patches.txt"
printf '2 1.0\n10 2.0\n' >"$f/marks.txt"
awk 'BEGIN {print "p"} /^Vertex/ {print "0.05"}' "$f/mesh.m" >"$f/pvals.txt"
awk 'BEGIN {for (i = 0; i < 1000; i++) print 1}' >"$f/radii.txt"
awk '/^Vertex/ {$0 = $0 " {rgb=(0.5 0.25 1)}"} {print}' "$f/mesh.m" >"$f/colour.m"
python3 - "$f" <<'PY'
import struct, sys
f = sys.argv[1]
open(f"{f}/metric.raw", "wb").write(struct.pack("<198f", *([1.0, 0.0, 1.0] * 66)))
open(f"{f}/curvature.raw", "wb").write(struct.pack("<66f", *([0.1] * 66)))
PY

export GYRANT="$build/gyrant" FIX="$work/fixtures" WORK="$work" HUNT_TIMEOUT=1 HUNT_MEM_MB=2048
export HUNT_JOBS=1 HUNT_WORDS=. HUNT_DAMAGES=.
export SWEEP_TIMEOUT=${SWEEP_TIMEOUT:-40} SWEEP_JOBS=${SWEEP_JOBS:-3} SWEEP_WORDS=${SWEEP_WORDS:-.}
export HUNT_SCRIPT="$(pwd)/bench/word_hunt.sh"
exec python3 - <<'EOF'
import concurrent.futures, math, os, re, resource, shutil, struct, subprocess

# The word hunt's argument filling (input_format, plain_args, forms, ...),
# taken from its script without running its main.
script = open(os.environ["HUNT_SCRIPT"]).read()
hunt = script.split("exec python3 - <<'EOF'\n", 1)[1].rsplit("\nmain()\n", 1)[0]
exec(hunt)

TIMEOUT = float(os.environ["SWEEP_TIMEOUT"])
SWEEP_WORDS = re.compile(os.environ["SWEEP_WORDS"])
MESH = os.path.join(FIX, "mesh.m")
FLAT = os.path.join(FIX, "flat.m")
NONFINITE = re.compile(rb"(?i)(?<![a-z_])[-+]?(nan|inf|infinity)(?![a-z_])")


def nonfinite(data, path):
    """The kinds of non-finite numbers in data: 'text', 'f32', 'f64'."""
    kinds = set()
    if not data:
        return kinds
    sample = data[:4096]
    if all(32 <= b < 127 or b in (9, 10, 13) for b in sample):
        if NONFINITE.search(data):
            kinds.add("text")
        return kinds
    if len(data) % 4 == 0:
        if any(not math.isfinite(v) for v in struct.unpack(f"<{len(data) // 4}f", data)):
            kinds.add("f32")
    if len(data) % 8 == 0:
        if any(not math.isfinite(v) for v in struct.unpack(f"<{len(data) // 8}d", data)):
            kinds.add("f64")
    return kinds


def execute(word, args, outputs, cwd):
    os.makedirs(cwd)
    try:
        proc = subprocess.run([GYRANT, word] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, preexec_fn=limit, timeout=TIMEOUT)
        status, printed = proc.returncode, proc.stdout + proc.stderr
    except subprocess.TimeoutExpired:
        status, printed = "timeout", b""
    found = {}
    if NONFINITE.search(printed):
        found["printed"] = {"text"}
    for i in outputs:
        path = os.path.join(cwd, args[i])
        if os.path.isfile(path):
            kinds = nonfinite(open(path, "rb").read(), path)
            if kinds:
                found[args[i]] = kinds
    lines = printed.decode("utf-8", "replace").strip().splitlines()
    shutil.rmtree(cwd, ignore_errors=True)
    return status, found, (lines[-1][:120] if lines else "")


def cases():
    for label, word, params in forms():
        if not SWEEP_WORDS.search(word):
            continue
        args, outputs = plain_args(word, params)
        meshes = [i for i, a in enumerate(args) if a == MESH]
        if not meshes:
            continue
        choices = [("all", meshes)]
        if len(meshes) > 1:
            choices += [(f"arg{i + 2}", [i]) for i in meshes]
        for name, which in choices:
            flat = [FLAT if i in which else a for i, a in enumerate(args)]
            yield label, word, name, args, flat, outputs


# Words run with arguments filled by hand: "@M" is the mesh (the plain
# sphere, or the one with faces of no area), "@name" a fixture, "out..." an
# output.
HAND = [
    ["-mask2", "@M", "@image.hdr", "out1.img"],
    ["-signed_dist2", "@M", "@image.hdr", "out1.img"],
    ["-reflect_x", "@M", "out1.m", "@image.hdr"],
    ["-reflect_y", "@M", "out1.m", "@image.hdr"],
    ["-reflect_z", "@M", "out1.m", "@image.hdr"],
    ["-vol_surf_interp", "@M", "@image.img", "out1.raw"],
    ["-apply_field", "@M", "@image.img", "@image.img", "@image.img", "out1.m"],
    ["-apply_inverse_field", "@M", "@image.img", "@image.img", "@image.img", "out1.m"],
    ["-average_edge_weight", "@image.img", "@M", "@M", "out1.m"],
    ["-average_edge_weight2", "@image.img", "@M", "@M", "out1.m"],
    ["-project_volume_from_curve", "@M", "@sphere.ucf", "@image.img", "out1.raw"],
    ["-medial_curve", "@M", "0", "4", "out1.ucf"],
    ["-medial_curve2", "@M", "0", "4", "1", "out1.ucf"],
    ["-medial_curve_best2", "@M", "0", "4", "1", "out1.ucf"],
    ["-mark_verts", "@M", "@marks.txt", "out1.m"],
    ["-test_patch_select", "4", "@M", "@M", "@patches.txt", "out1.txt"],
    ["-N_patch_match", "4", "@M", "@M", "@patches.txt", "out1.txt"],
    ["-surf_recon", "4", "@M", "@metric.raw", "@curvature.raw", "out1.m"],
    ["-random_shape_warp", "@M", "0.1", "0.5", "0.01", "0.5", "out1.m"],
    ["-averagecolor", "@M", "@colour.m", "@colour.m", "out1.m"],
    ["-color_pvals", "@M", "@pvals.txt", "out1.m"],
    ["-ucf2landmarks", "@M", "@sphere.ucf", "@radii.txt", "out1.txt"],
]


def hand_cases():
    for row in HAND:
        word = row[0]
        if not SWEEP_WORDS.search(word):
            continue
        fill = lambda mesh: [mesh if a == "@M" else os.path.join(FIX, a[1:]) if a[0] == "@"
                             else a for a in row[1:]]
        outputs = [i for i, a in enumerate(row[1:]) if a.startswith("out")]
        yield word + " (by hand)", word, "all", fill(MESH), fill(FLAT), outputs


def run(n, case):
    label, word, name, plain, flat, outputs = case
    cwd = os.path.join(WORK, "runs", str(n))
    status, found, message = execute(word, flat, outputs, cwd)
    control, control_status = {}, None
    if (status == 0 and found) or status != 0:
        control_status, control, _ = execute(word, plain, outputs, cwd + ".control")
    # Doubles are judged only where the control's bytes read as finite doubles.
    new = {}
    for where, kinds in found.items():
        if "f64" in control.get(where, set()):
            kinds = kinds - {"f64"}
        if kinds:
            new[where] = kinds
    return label, name, status, control_status, new, control, message, flat


def main():
    shutil.rmtree(os.path.join(WORK, "runs"), ignore_errors=True)
    all_cases = list(cases()) + list(hand_cases())
    faults, also, refused, idle, counts = [], [], [], [], {}
    with open(os.path.join(WORK, "runs.tsv"), "w") as log, \
            concurrent.futures.ThreadPoolExecutor(int(os.environ["SWEEP_JOBS"])) as pool:
        for label, name, status, control_status, new, control, message, args in pool.map(
                lambda nc: run(*nc), enumerate(all_cases)):
            shown = " ".join(f"{w}:{'+'.join(sorted(k))}" for w, k in sorted(new.items()))
            if status == 0:
                key = "status-0-nonfinite" if new else "status-0-finite"
            elif control_status == 0:
                key = f"status-{status}-on-flat-only"
            else:
                key = f"status-{status}-control-{control_status}"
            counts[key] = counts.get(key, 0) + 1
            row = "\t".join([label, name, str(status), shown, message, " ".join(args)])
            log.write(row + "\t" + key + "\n")
            if status == 0 and new:
                same = all(new[w] <= control.get(w, set()) for w in new)
                (also if same else faults).append(row)
            elif key.endswith("on-flat-only"):
                refused.append(row)
            elif status != 0:
                idle.append(row)
    print(f"{len(all_cases)} runs over {len({c[1] for c in all_cases})} words "
          f"(timeout {TIMEOUT:g} s)")
    for k in sorted(counts):
        print(f"  {k:32} {counts[k]}")
    sections = (
        ("status 0 with a non-finite number on faces of no area", faults),
        ("the same non-finite numbers on the plain sphere too", also),
        ("refused (or ended) on faces of no area only", refused),
        ("not exercised: the plain sphere's run does not end with status 0 either", idle))
    for title, rows in sections:
        print(f"\n{title} (word, mesh arguments, status, where, last message):")
        for row in sorted(rows):
            print("  " + "\t".join(row.split("\t")[:5]))
    print(f"\nall runs: {os.path.join(WORK, 'runs.tsv')}")


main()
EOF
