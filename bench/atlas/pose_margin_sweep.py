#!/usr/bin/python3
"""How far do a small bump and noise move -align_principal's margins, and
which structures can they turn half round?

For each AAL label (all 116 by default, made by make_surfaces.py), the
structure moved to its centroid goes through -align_principal, which prints
its three margins (third over second moment along x, y and z of the aligned
pose, signed: negative on the axis that gave way) and says on standard error
when a change of the margins of the order of the structure's noise could
turn the pose half round. Then COPIES copies (16 by default,
POSE_SWEEP_COPIES=k) each carry the bump the word probes with (a tenth of
the radius of the sphere of the structure's area high, 0.8 mm on the
amygdala, a Gaussian of sigma four heights along the normals smoothed over
2 mm) at a random vertex, and NOISY copies
(8 by default, POSE_SWEEP_NOISY=k) N(0, 0.05 mm) noise on every coordinate
(seeded: the same copies every run). Each copy goes through -align_principal
too; the rotation that best lays it on the aligned structure (same vertex
ids) says whether it turned half round, and its margins, read along the
structure's axes, how far the copy moved them.

Per label it prints: faces, area, mean edge length, the margins, the gap
(the least change of the margins that turns the pose half round: half the
difference of the two smallest when an axis gave way, half their sum when
none did), the share of the surface where the word found that such a bump or
dent turns the pose or all but turns it (0 when it said nothing), and per
kind of copy the half turns, the largest change of a margin (read along the
structure's axes) and the largest turn of the others. The summary lists the
labels that warned and those whose copies turned, with the misses (turned,
not warned) and the warnings without a half turn among the copies.

    pose_margin_sweep.py path/to/gyrant [work folder, default /tmp/pose_sweep] [labels...]

Labels are AAL numbers (aal42) or names (Amygdala_R); SIGMA=1.0 makes the
surfaces with a Gaussian of that many voxels (make_surfaces.py --sigma), in
a folder of their own; JOBS=k labels at once (default 3).
"""
import os
import re
import subprocess
import sys
from multiprocessing import Pool

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import group_route as route  # noqa: E402  (its mesh reading and writing)

BUMP_OF_RADIUS, SIGMA_HEIGHTS, NOISE = 0.1, 4.0, 0.05
MARGINS = re.compile(r"^margins along x, y, z \(third over second moment\): (\S+) (\S+) (\S+)$",
                     re.M)
SHARE = re.compile(r"turns the pose, or all but turns it, at (\S+) % of the surface")


def write_m(path, verts, faces):
    # Nine significant digits: the copies differ from the structure by the
    # bump or the noise, not by the writing.
    route.write_m(path, verts, faces, "%.9g")


def aligned(gyrant, work, verts, faces, tag):
    src, out = os.path.join(work, tag + ".m"), os.path.join(work, tag + "_aligned.m")
    write_m(src, verts - verts.mean(0), faces)
    run = subprocess.run([gyrant, "-align_principal", src, out], check=True,
                         capture_output=True, text=True)
    margins = np.array([float(x) for x in MARGINS.search(run.stdout).groups()])
    pose = route.read_m(out)[0]
    os.remove(src)
    os.remove(out)
    share = SHARE.search(run.stderr)
    return pose, margins, run.stderr.strip(), float(share.group(1)) if share else 0.0


def best_turn(a, b):
    """The rotation that best lays a on b (rows matched)."""
    x, y = a - a.mean(0), b - b.mean(0)
    u, _, vt = np.linalg.svd(x.T @ y)
    if np.linalg.det(u @ vt) < 0:
        u[:, -1] *= -1
    return u @ vt


def gap(m):
    """The least change of the signed margins that changes the pose."""
    order = np.argsort(np.abs(m))
    least, second = m[order[0]], abs(m[order[1]])
    return (second + least) / 2 if least < 0 else (second + abs(least)) / 2


def label(args):
    gyrant, work, name, copies, noisy, sigma = args
    src = os.path.join(work, name + ".m")
    if not os.path.exists(src):
        cmd = [sys.executable, os.path.join(HERE, "make_surfaces.py")]
        if sigma:
            cmd += ["--sigma", sigma]
        made = subprocess.run(cmd + [work, name], stdout=subprocess.DEVNULL)
        if made.returncode != 0 or not os.path.exists(src):
            return name, None
    verts, faces, _ = route.read_m(src)
    raw = route.vertex_normals(verts, faces)
    normals = np.array([raw[np.sum((verts - v) ** 2, axis=1) < 4.0].sum(0) for v in verts])
    normals /= np.linalg.norm(normals, axis=1)[:, None]
    cross = np.cross(verts[faces[:, 1]] - verts[faces[:, 0]], verts[faces[:, 2]] - verts[faces[:, 0]])
    area = 0.5 * np.linalg.norm(cross, axis=1).sum()
    bump = BUMP_OF_RADIUS * np.sqrt(area / (4 * np.pi))
    bump_sigma = SIGMA_HEIGHTS * bump
    edges = np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]])
    edge = np.linalg.norm(verts[edges[:, 0]] - verts[edges[:, 1]], axis=1).mean()
    home, margins, warning, said = aligned(gyrant, work, verts, faces, name + "_home")
    rng = np.random.default_rng(0)
    kinds = {}
    for kind, count in (("bump", copies), ("noise", noisy)):
        turned, moved, angles = 0, 0.0, []
        for k in range(count):
            if kind == "bump":
                centre = verts[rng.integers(len(verts))]
                h = bump * np.exp(-np.sum((verts - centre) ** 2, axis=1) / (2 * bump_sigma ** 2))
                copy = verts + normals * h[:, None]
            else:
                copy = verts + rng.normal(0.0, NOISE, verts.shape)
            pose, m, _, _ = aligned(gyrant, work, copy, faces, "%s_%s%d" % (name, kind, k))
            r = best_turn(pose, home)
            angle = np.degrees(np.arccos(np.clip((np.trace(r) - 1) / 2, -1, 1)))
            angles.append(angle)
            turned += angle > 90
            # The copy's axis k lies along +-(the structure's axis k); its
            # margins read along the structure's axes.
            along = np.sign(np.diag(r)) * m
            moved = max(moved, np.max(np.abs(along - margins)))
        kinds[kind] = (turned, count, moved, max([a for a in angles if a <= 90], default=0))
    return name, (len(faces), area, edge, margins, gap(margins), said, warning, kinds)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    gyrant = os.path.abspath(sys.argv[1])
    sigma = os.environ.get("SIGMA")
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/pose_sweep" + ("_" + sigma if sigma else "")
    names = sys.argv[3:] or ["aal%d" % i for i in range(1, 117)]
    copies = int(os.environ.get("POSE_SWEEP_COPIES", "16"))
    noisy = int(os.environ.get("POSE_SWEEP_NOISY", "8"))
    os.makedirs(work, exist_ok=True)
    print("%-8s %6s %8s %5s %26s %7s %6s  %-22s %-22s" % (
        "label", "faces", "area", "edge", "margins x, y, z", "gap", "share",
        "bump: turned, moved", "noise: turned, moved"))
    warned, turned_labels, skipped = [], [], []
    jobs = int(os.environ.get("JOBS", "3"))
    with Pool(jobs) as pool:
        for name, row in pool.imap(label, [(gyrant, work, n, copies, noisy, sigma) for n in names]):
            if row is None:
                skipped.append(name)
                print("%-8s no closed genus-0 surface" % name, flush=True)
                continue
            faces, area, edge, m, g, said, warning, kinds = row
            b, n = kinds["bump"], kinds["noise"]
            print("%-8s %6d %8.1f %5.2f %8.3f %8.3f %8.3f %7.3f %5.1f%%  %2d/%-2d %6.3f %5.1fdeg  "
                  "%2d/%-2d %6.3f %5.1fdeg" % (
                      name, faces, area, edge, m[0], m[1], m[2], g,
                      said,
                      b[0], b[1], b[2], b[3], n[0], n[1], n[2], n[3]), flush=True)
            if warning:
                warned.append(name)
            if b[0] or n[0]:
                turned_labels.append(name)
    print("warned (%d): %s" % (len(warned), " ".join(warned)))
    print("copies turned half round (%d): %s" % (len(turned_labels), " ".join(turned_labels)))
    print("turned, not warned: %s" % " ".join(x for x in turned_labels if x not in warned))
    print("warned, none turned: %s" % " ".join(x for x in warned if x not in turned_labels))
    if skipped:
        print("no surface: %s" % " ".join(skipped))


if __name__ == "__main__":
    main()
