#!/usr/bin/python3
"""How far -spheremap's map, and the shape measures sampled through it,
move when the surface moves a little: a micrometre, a rounding, noise.

    map_stability.py GYRANT WORKDIR [--jobs J] [--subjects K] [--seed S]
                     [--word -spheremap] [--sigma S[,S2...]] NAME ...
    map_stability.py GYRANT WORKDIR --all [--jobs J] [--subjects K] ...

NAME is a surface WORKDIR/NAME.m (make it with make_surfaces.py), or a
name make_surfaces.py knows (made into WORKDIR when missing, with its
default ladder of Gaussians or with --sigma's). --all measures every label
of the AAL atlas (116), its surfaces made with --sigma 1.0,1.5 unless given
(a Gaussian of one voxel, of 1.5 where one voxel gives no closed genus-0
surface); a label that gives none is listed as such. For each surface S and
its map s (ids as S's):

- nudge: one vertex (seeded) moved by 1 micrometre (1e-3 mesh units, the
  surfaces being in mm) in a random direction; the largest angle between
  the two maps at any vertex, in radians;
- round6, round7: S written with 6 and 7 significant digits in place, and
  moved6: S turned by 10-30 degrees about a random axis, shifted by up to
  20 mm and written with 6 digits; the largest angle;
- noise: K subjects, S with N(0, 0.05 mm) added to every coordinate; for
  each, the largest and the median angle between its map and s, and its
  shape sampled on the closed grid of bandwidth 32 (-regularsample 32,
  -close_spherical_shape 32, -store_att_rad, -FSTInv 32) through its own
  map and through the template's map s, beside the template's grid
  through s: the median and the largest difference of the grid radii (mm)
  and the largest relative difference of the -FSTInv degrees 1 to 8.

One table row per surface (worst over the subjects; the Gaussian it was
made with, read from its first line), and the processor seconds of the word
on S; then a summary: for each bound a stable map should keep (a nudge
within 1e-3 rad; six or seven digits, in place or moved, within 0.007 rad;
under noise the grid radii through the subject's own map within a median of
0.05 mm and 0.5 mm at most of the template's, the -FSTInv degrees 1 to 8
within 6 %), how many surfaces keep it and each that does not, with its
figure; then the median and the worst of each figure over the surfaces. Each
surface draws its nudge and noise from the seed S plus its place in the
list (with --all, its label's place in the atlas).
Each surface's row is kept in WORKDIR/NAME.stability.json and used again by
a later run with the same build of GYRANT, word, surface, subjects and seed
(so a run stopped midway goes on where it stopped); --fresh measures anew.
With --word another map word is measured in the same way (-cgconformal: its
"conformal" keys are read).
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def read_m(path):
    ids, pts, conf = [], [], []
    faces = []
    with open(path) as f:
        for line in f:
            if line.startswith("Vertex"):
                parts = line.split()
                ids.append(int(parts[1]))
                pts.append([float(parts[2]), float(parts[3]), float(parts[4])])
                k = line.find("conformal=(")
                if k >= 0:
                    conf.append([float(x) for x in line[k + 11:line.index(")", k)].split()])
            elif line.startswith("Face"):
                parts = line.split()
                faces.append([int(parts[2]), int(parts[3]), int(parts[4]), int(parts[1])])
    pts = np.array(conf if len(conf) == len(pts) and conf else pts)
    faces = np.array(faces).reshape(-1, 4)
    return np.array(ids), pts, faces


def write_m(path, ids, pts, faces, fmt):
    with open(path, "w") as f:
        for i, p in zip(ids, pts):
            f.write(("Vertex %d " + fmt + " " + fmt + " " + fmt + "\n") % (i, p[0], p[1], p[2]))
        for t in faces:
            f.write("Face %d %d %d %d\n" % (t[3], t[0], t[1], t[2]))


def run(gyrant, *args):
    r = subprocess.run([gyrant] + list(args), stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s %s: %s" % (gyrant, " ".join(args), r.stderr.strip()))


def map_of(gyrant, word, surface, out):
    """Maps the surface; the word's user processor seconds."""
    child = subprocess.Popen([gyrant, word, surface, out], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    error = child.stderr.read().decode()
    child.stderr.close()
    if child.returncode != 0:
        raise RuntimeError("%s %s %s: %s" % (word, surface, out, error.strip()))
    if word == "-cgconformal":
        run(gyrant, "-ctopos", out, out)
    return usage.ru_utime


def angles(a, b):
    a = a / np.linalg.norm(a, axis=1)[:, None]
    b = b / np.linalg.norm(b, axis=1)[:, None]
    return np.arctan2(np.linalg.norm(np.cross(a, b), axis=1), np.sum(a * b, axis=1))


def grid(gyrant, sphere, surface, work, tag):
    g, gc = os.path.join(work, tag + "_g.m"), os.path.join(work, tag + "_gc.m")
    r, inv = os.path.join(work, tag + "_r.raw"), os.path.join(work, tag + "_inv.txt")
    run(gyrant, "-regularsample", "32", sphere, surface, g)
    run(gyrant, "-close_spherical_shape", "32", g, gc)
    run(gyrant, "-store_att_rad", gc, r)
    run(gyrant, "-FSTInv", "32", gc, inv)
    with open(inv) as f:
        degrees = [float(line.split("=")[1]) for line in f if "=" in line]
    return np.fromfile(r, dtype=np.float32).astype(np.float64), np.array(degrees[:8])


def rotation(rng, degrees):
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    t = np.radians(degrees)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + np.sin(t) * k + (1 - np.cos(t)) * k @ k


def measure(gyrant, word, workdir, name, subjects, seed):
    surface = os.path.join(workdir, name + ".m")
    ids, pts, faces = read_m(surface)
    rng = np.random.default_rng(seed)
    row = {"name": name, "faces": len(faces)}
    with tempfile.TemporaryDirectory() as work:
        sp = os.path.join(work, "s.m")
        row["seconds"] = map_of(gyrant, word, surface, sp)
        base = read_m(sp)[1]

        def copy_angle(tag, p, fmt):
            path = os.path.join(work, tag + ".m")
            write_m(path, ids, p, faces, fmt)
            out = os.path.join(work, tag + "_s.m")
            map_of(gyrant, word, path, out)
            return angles(base, read_m(out)[1])

        v = rng.integers(len(pts))
        d = rng.normal(size=3)
        nudged = pts.copy()
        nudged[v] += 1e-3 * d / np.linalg.norm(d)
        row["nudge"] = copy_angle("nudge", nudged, "%.9f").max()
        row["round6"] = copy_angle("r6", pts, "%.6g").max()
        row["round7"] = copy_angle("r7", pts, "%.7g").max()
        R = rotation(rng, rng.uniform(10, 30))
        moved = pts @ R.T + rng.uniform(-20, 20, size=3)
        row["moved6"] = copy_angle("m6", moved, "%.6g").max()

        rt, it = grid(gyrant, sp, surface, work, "t")
        worst = {k: 0.0 for k in ("amax", "amed", "own_med", "own_max", "own_deg",
                                  "tpl_med", "tpl_max", "tpl_deg")}
        for k in range(subjects):
            noisy = pts + rng.normal(scale=0.05, size=pts.shape)
            path = os.path.join(work, "n.m")
            write_m(path, ids, noisy, faces, "%.6f")
            out = os.path.join(work, "n_s.m")
            map_of(gyrant, word, path, out)
            a = angles(base, read_m(out)[1])
            ro, io = grid(gyrant, out, path, work, "o")
            rp, ip = grid(gyrant, sp, path, work, "p")
            for key, value in (("amax", a.max()), ("amed", np.median(a)),
                               ("own_med", np.median(np.abs(ro - rt))),
                               ("own_max", np.abs(ro - rt).max()),
                               ("own_deg", np.max(np.abs(io / it - 1))),
                               ("tpl_med", np.median(np.abs(rp - rt))),
                               ("tpl_max", np.abs(rp - rt).max()),
                               ("tpl_deg", np.max(np.abs(ip / it - 1)))):
                worst[key] = max(worst[key], value)
        row.update(worst)
    return row


# The bounds of a stable map: (key, title, test of a row).
BOUNDS = (
    ("nudge", "a 1 um nudge moves the map by at most 1e-3 rad",
     lambda r: r["nudge"] <= 1e-3, lambda r: "%.2e rad" % r["nudge"]),
    ("digits", "6 or 7 digits, in place or moved, by at most 0.007 rad",
     lambda r: max(r["round6"], r["round7"], r["moved6"]) <= 0.007,
     lambda r: "%.2e rad" % max(r["round6"], r["round7"], r["moved6"])),
    ("radii", "noise: own grid radii within a median of 0.05 mm and 0.5 mm at most",
     lambda r: r["own_med"] <= 0.05 and r["own_max"] <= 0.5,
     lambda r: "%.3f/%.2f mm" % (r["own_med"], r["own_max"])),
    ("fstinv", "noise: -FSTInv degrees 1-8 within 6 %",
     lambda r: r["own_deg"] <= 0.06, lambda r: "%.1f %%" % (100 * r["own_deg"])),
)


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def sigma_of(path):
    """The Gaussian make_surfaces.py wrote in the surface's first line, or "-"."""
    with open(path) as f:
        m = re.search(r"a Gaussian of ([0-9.]+) voxel", f.readline())
    return m.group(1) if m else "-"


def measured(gyrant, build, word, workdir, name, subjects, seed, fresh):
    """The row of one surface, kept beside it for a later run of the same build."""
    surface = os.path.join(workdir, name + ".m")
    key = {"build": build, "word": word, "surface": digest(surface), "subjects": subjects,
           "seed": seed}
    kept = os.path.join(workdir, name + ".stability.json")
    if not fresh and os.path.exists(kept):
        with open(kept) as f:
            old = json.load(f)
        if old.get("key") == key:
            return old["row"]
    start = time.time()
    row = measure(gyrant, word, workdir, name, subjects, seed)
    row["sigma"] = sigma_of(surface)
    row["wall"] = time.time() - start
    with open(kept + ".tmp", "w") as f:
        json.dump({"key": key, "row": row}, f)
    os.replace(kept + ".tmp", kept)
    return row


def table_row(r):
    return ("| %s | %s | %d | %.1f | %.2e | %.2e | %.2e | %.2e | %.3f | %.3f | %.3f | %.3f | %.1f"
            " | %.3f | %.3f | %.1f |" % (
                r["name"], r["sigma"], r["faces"], r["seconds"], r["nudge"], r["round6"],
                r["round7"], r["moved6"], r["amax"], r["amed"], r["own_med"], r["own_max"],
                100 * r["own_deg"], r["tpl_med"], r["tpl_max"], 100 * r["tpl_deg"]))


def summary(rows, unmade, failed):
    lines = ["", "%d surfaces measured" % len(rows)]
    if unmade:
        lines.append("%d labels without a closed genus-0 surface: %s" % (
            len(unmade), ", ".join(unmade)))
    if failed:
        lines.append("%d surfaces whose measure failed: %s" % (len(failed), ", ".join(failed)))
    for _, title, keeps, show in BOUNDS:
        missed = sorted((r for r in rows if not keeps(r)), key=lambda r: r["name"])
        lines.append("%s: %d of %d" % (title, len(rows) - len(missed), len(rows)))
        if missed:
            lines.append("  not: " + ", ".join("%s %s" % (r["name"], show(r)) for r in missed))
    keep_all = [r for r in rows if all(b[2](r) for b in BOUNDS)]
    lines.append("every bound: %d of %d" % (len(keep_all), len(rows)))
    for key, title, scale in (("nudge", "nudge, rad", 1), ("round6", "6 digits in place, rad", 1),
                              ("round7", "7 digits in place, rad", 1),
                              ("moved6", "6 digits moved, rad", 1),
                              ("amax", "noise: map angle, rad", 1),
                              ("own_med", "noise: own grid radii median, mm", 1),
                              ("own_max", "noise: own grid radii max, mm", 1),
                              ("own_deg", "noise: own -FSTInv 1-8, %", 100),
                              ("tpl_med", "noise: template's grid radii median, mm", 1),
                              ("tpl_max", "noise: template's grid radii max, mm", 1),
                              ("tpl_deg", "noise: template's -FSTInv 1-8, %", 100)):
        if rows:
            worst = max(rows, key=lambda r: r[key])
            median = np.median([r[key] for r in rows])
            lines.append("%s: median %.3g, worst %.3g (%s)" % (
                title, scale * median, scale * worst[key], worst["name"]))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("gyrant")
    ap.add_argument("workdir")
    ap.add_argument("names", nargs="*")
    ap.add_argument("--all", action="store_true", help="every label of the AAL atlas")
    ap.add_argument("--sigma", help="the Gaussians of the surfaces made, S[,S2...] voxel")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--subjects", type=int, default=4)
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--word", default="-spheremap")
    ap.add_argument("--fresh", action="store_true", help="measure again what was kept")
    args = ap.parse_intermixed_args()
    if args.all == bool(args.names):
        ap.error("give the surfaces' names or --all")
    gyrant = os.path.abspath(args.gyrant)
    build = digest(gyrant)
    os.makedirs(args.workdir, exist_ok=True)
    names = args.names
    sigma = args.sigma
    if args.all:
        with open("/usr/share/mricron/templates/aal.nii.txt") as f:
            names = [line.split()[1] for line in f if len(line.split()) >= 2]
        sigma = sigma or "1.0,1.5"
    missing = [n for n in names if not os.path.exists(os.path.join(args.workdir, n + ".m"))]
    if missing:  # made by as many processes as jobs
        makers = [subprocess.Popen([sys.executable, os.path.join(HERE, "make_surfaces.py")] +
                                   (["--sigma", sigma] if sigma else []) + [args.workdir] +
                                   missing[k::args.jobs], stdout=sys.stderr)
                  for k in range(min(args.jobs, len(missing)))]
        if any(status not in (0, 2) for status in [p.wait() for p in makers]):
            raise SystemExit("make_surfaces.py failed")
    unmade = [n for n in names if not os.path.exists(os.path.join(args.workdir, n + ".m"))]
    seeds = {n: args.seed + k for k, n in enumerate(names)}
    todo = [n for n in names if n not in unmade]
    # The largest first, so that the last to finish are small.
    todo.sort(key=lambda n: -os.path.getsize(os.path.join(args.workdir, n + ".m")))
    start = time.time()
    rows, failed = {}, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(measured, gyrant, build, args.word, args.workdir, n, args.subjects,
                               seeds[n], args.fresh): n for n in todo}
        for f in concurrent.futures.as_completed(futures):
            n = futures[f]
            try:
                rows[n] = f.result()
                print("%s (%.0f s): %s" % (n, time.time() - start, table_row(rows[n])),
                      file=sys.stderr)
            except RuntimeError as e:
                failed.append(n)
                print("%s: %s" % (n, e), file=sys.stderr)
            sys.stderr.flush()
    print("| surface | sigma | faces | CPU s | nudge | round6 | round7 | moved6 | noise max"
          " | noise median | own grid median mm | own grid max mm | own FSTInv 1-8 %"
          " | template's grid median mm | template's grid max mm | template's FSTInv 1-8 % |")
    print("|---" * 16 + "|")
    for n in names:
        if n in rows:
            print(table_row(rows[n]))
        elif n in unmade:
            print("| %s | no closed genus-0 surface%s |" % (n, " at sigma " + sigma if sigma else ""))
        else:
            print("| %s | the measure failed |" % n)
    for line in summary([rows[n] for n in names if n in rows], unmade,
                        [n for n in names if n in failed]):
        print(line)
    print("(%.0f s, %d jobs)" % (time.time() - start, args.jobs), file=sys.stderr)


if __name__ == "__main__":
    main()
