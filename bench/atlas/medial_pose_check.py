#!/usr/bin/python3
"""The medial-curve words in any pose, on the real-size surfaces of
bench/atlas/make_surfaces.py. Each structure is run as made and as copies:
moved (8 degrees about (1, 2, 3) and shifted by (3, -2, 4) mm), turned by
each angle of --angles about (2, -1, 1) and shifted by (5, 12, -7) mm,
turned 90 degrees about x, scaled by 0.9, in metres, written in place with
seven and with six significant digits, turned by 23 degrees and shifted and
written with seven and with six digits, and with every coordinate moved by
1e-9 mm (a seeded sign per coordinate). For each copy: the largest distance
between its curve, brought back, and the curve of the structure as made (the
ends compared first to first), and the shares of vertices whose
-curve_function thickness (and, with --grid, -curve_reparam 16 grid
thickness) differs from the template's by more than 1 %; the wall time of
each medial run. The last lines give the worst of each word over every copy.

    medial_pose_check.py [options] GYRANT SURFACE_DIR [NAME ...]

Options: --words W1,W2 (default: the six medial-curve words), --copies
C1,C2 (labels as printed, default all), --angles A1,A2 (degrees, default 8,
15, 23, 30, 45, 60), --jobs N (runs at a time, default 3), --grid, --faces F
(the two-stage words' simplified face count, default 2000).

NAME defaults to the six structures of the atlas checks (hippocampus,
caudate, putamen, thalamus; left and right) and Cingulum_Mid_L. Needs
python3-numpy.
"""
import argparse
import concurrent.futures
import math
import os
import subprocess
import tempfile
import time

import numpy as np


def rotation(axis, degrees):
    a = np.asarray(axis, float)
    a /= np.linalg.norm(a)
    t = math.radians(degrees)
    K = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + math.sin(t) * K + (1 - math.cos(t)) * K @ K


# label: (scale, rotation, shift, significant digits written, nudge in mm)
def copies(angles):
    out = [("moved", 1.0, rotation((1, 2, 3), 8), np.array([3.0, -2.0, 4.0]), 17, 0.0)]
    for a in angles:
        out.append(("turned %g" % a, 1.0, rotation((2, -1, 1), a), np.array([5.0, 12.0, -7.0]),
                    17, 0.0))
    out += [("turned 90 about x", 1.0, rotation((1, 0, 0), 90), np.zeros(3), 17, 0.0),
            ("scaled 0.9", 0.9, np.eye(3), np.zeros(3), 17, 0.0),
            ("in metres", 1e-3, np.eye(3), np.zeros(3), 17, 0.0),
            ("7 digits", 1.0, np.eye(3), np.zeros(3), 7, 0.0),
            ("turned 23 at 7 digits", 1.0, rotation((2, -1, 1), 23), np.array([5.0, 12.0, -7.0]), 7,
             0.0),
            ("turned 23 at 6 digits", 1.0, rotation((2, -1, 1), 23), np.array([5.0, 12.0, -7.0]), 6,
             0.0),
            ("6 digits", 1.0, np.eye(3), np.zeros(3), 6, 0.0),
            ("nudged 1e-9 mm", 1.0, np.eye(3), np.zeros(3), 17, 1e-9)]
    return out


WORDS = {"-medial_curve": ["-medial_curve", "{m}", "0", "20", "{o}"],
         "-medial_curve_lim_res": ["-medial_curve_lim_res", "{m}", "0", "20", "{o}"]}
for w in ["-medial_curve2", "-medial_curve_lim_res2", "-medial_curve_best2",
          "-medial_curve_lim_res_best2"]:
    WORDS[w] = [w, "{m}", "0", "20", "{f}", "{o}"]


def posed(src, dst, s, R, t, digits, nudge):
    rng = np.random.default_rng(7)
    with open(src) as f, open(dst, "w") as g:
        for line in f:
            p = line.split()
            if p and p[0] == "Vertex":
                q = s * (R @ np.array([float(x) for x in p[2:5]])) + t
                if nudge:
                    q = q + nudge * rng.choice([-1.0, 1.0], 3)
                g.write("Vertex %s %.*g %.*g %.*g\n" % (p[1], digits, q[0], digits, q[1],
                                                       digits, q[2]))
            else:
                g.write(line)


def curve(path):
    lines = open(path).read().split("\n")
    i = lines.index("<point_num=>")
    n = int(lines[i + 1])
    return np.array([[float(x) for x in lines[i + 3 + j].split()[:3]] for j in range(n)])


def apart(a, b):
    def to_polyline(p, c):
        s = c[1:] - c[:-1]
        u = np.clip(np.einsum("ij,ij->i", p - c[:-1], s) / np.maximum(1e-300, np.einsum("ij,ij->i", s, s)), 0, 1)
        return np.min(np.linalg.norm(c[:-1] + s * u[:, None] - p, axis=1))
    far = max(max(to_polyline(p, b) for p in a), max(to_polyline(p, a) for p in b))
    return max(far, np.linalg.norm(a[0] - b[0]), np.linalg.norm(a[-1] - b[-1]))


def run(gyrant, args, cwd):
    start = time.time()
    r = subprocess.run([gyrant] + args, cwd=cwd, capture_output=True, text=True)
    return r.returncode, time.time() - start, r.stderr.strip()


def thickness(gyrant, d, mesh, ucf, s, grid):
    run(gyrant, ["-curve_function", mesh, ucf, "g.raw", "t.raw"], d)
    thk = np.fromfile(os.path.join(d, "t.raw"), np.float32) / s
    if not grid:
        return thk, None
    run(gyrant, ["-curve_reparam", "16", mesh, ucf, "r.m", "rt.raw"], d)
    return thk, np.fromfile(os.path.join(d, "rt.raw"), np.float32) / s


def share_off(a, b):
    if a is None or b is None:
        return float("nan")
    return float(np.mean(np.abs(b - a) > 0.01 * np.abs(a))) if a.size == b.size else 1.0


def one_run(gyrant, src, word, copy, grid, faces):
    """The curve (brought back), thicknesses and time of one word on one copy
    (copy None: the structure as made)."""
    with tempfile.TemporaryDirectory() as d:
        m, s, R, t = src, 1.0, np.eye(3), np.zeros(3)
        if copy is not None:
            _, s, R, t, digits, nudge = copy
            m = os.path.join(d, "c.m")
            posed(src, m, s, R, t, digits, nudge)
        status, seconds, err = run(gyrant, [a.format(m=m, o="c.ucf", f=faces) for a in WORDS[word]], d)
        if status != 0:
            return None, err, seconds
        back = ((curve(os.path.join(d, "c.ucf")) - t) @ R) / s
        return (back, thickness(gyrant, d, m, "c.ucf", s, grid)), "", seconds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("gyrant")
    ap.add_argument("surfaces")
    ap.add_argument("names", nargs="*")
    ap.add_argument("--words", default=",".join(WORDS))
    ap.add_argument("--copies", default="")
    ap.add_argument("--angles", default="8,15,23,30,45,60")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--grid", action="store_true")
    ap.add_argument("--faces", default="2000")
    o = ap.parse_args()
    gyrant = os.path.abspath(o.gyrant)
    names = o.names or ["hippocampus_L", "hippocampus_R", "caudate_L", "caudate_R",
                        "putamen_L", "putamen_R", "thalamus_L", "thalamus_R", "Cingulum_Mid_L"]
    words = o.words.split(",")
    every = copies([float(a) for a in o.angles.split(",") if a])
    chosen = [c for c in every if not o.copies or c[0] in o.copies.split(",")]

    with concurrent.futures.ThreadPoolExecutor(o.jobs) as pool:
        jobs = {}
        for name in names:
            src = os.path.abspath(os.path.join(o.surfaces, name + ".m"))
            for word in words:
                for c in [None] + chosen:
                    jobs[(name, word, c[0] if c else "as made")] = pool.submit(
                        one_run, gyrant, src, word, c, o.grid, o.faces)
        print("%-14s %-27s %-18s %9s %9s %9s %6s" %
              ("structure", "word", "copy", "apart mm", "thk >1%", "grid >1%", "s"))
        worst = {w: [0.0, 0.0, 0.0] for w in words}
        for name in names:
            for word in words:
                ref, err, seconds = jobs[(name, word, "as made")].result()
                if ref is None:
                    print("%-14s %-27s refused: %s" % (name, word, err))
                    continue
                print("%-14s %-27s %-18s %9s %9s %9s %6.1f" %
                      (name, word, "as made", "", "", "", seconds))
                for c in chosen:
                    got, err, seconds = jobs[(name, word, c[0])].result()
                    if got is None:
                        print("%-14s %-27s %-18s refused: %s" % (name, word, c[0], err))
                        continue
                    row = [apart(ref[0], got[0]), share_off(ref[1][0], got[1][0]),
                           share_off(ref[1][1], got[1][1])]
                    worst[word] = [max(a, b) if not math.isnan(b) else a
                                   for a, b in zip(worst[word], row)]
                    print("%-14s %-27s %-18s %9.3f %9.4f %9.4f %6.1f" %
                          (name, word, c[0], *row, seconds), flush=True)
        for w in words:
            print("worst %-27s %9.3f mm apart, thickness off >1%% at %.4f, grid at %.4f" %
                  (w, *worst[w]))


if __name__ == "__main__":
    main()
