#!/usr/bin/python3
"""The medial-curve words in any pose, on the real-size surfaces of
bench/atlas/make_surfaces.py: each structure as made and moved (8 degrees
about (1, 2, 3) and shifted by (3, -2, 4) mm), turned 90 degrees about x, and
in metres. For each copy: the largest distance between its curve, brought
back, and the curve of the structure as made (the ends compared first to
first), and the shares of vertices whose -curve_function thickness and
-curve_reparam 16 grid thickness differ from the template's by more than
1 %; the wall time of each medial run.

    medial_pose_check.py GYRANT SURFACE_DIR [NAME ...]

NAME defaults to the six structures of the atlas checks (hippocampus,
caudate, putamen, thalamus; left and right). Needs python3-numpy.
"""
import math
import os
import subprocess
import sys
import tempfile
import time

import numpy as np


def rotation(axis, degrees):
    a = np.asarray(axis, float)
    a /= np.linalg.norm(a)
    t = math.radians(degrees)
    K = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + math.sin(t) * K + (1 - math.cos(t)) * K @ K


POSES = [("moved", 1.0, rotation((1, 2, 3), 8), np.array([3.0, -2.0, 4.0])),
         ("turned 90 about x", 1.0, rotation((1, 0, 0), 90), np.zeros(3)),
         ("in metres", 1e-3, np.eye(3), np.zeros(3))]
WORDS = [["-medial_curve", "{m}", "0", "20", "{o}"],
         ["-medial_curve2", "{m}", "0", "20", "2000", "{o}"]]


def posed(src, dst, s, R, t):
    with open(src) as f, open(dst, "w") as g:
        for line in f:
            p = line.split()
            if p and p[0] == "Vertex":
                q = s * (R @ np.array([float(x) for x in p[2:5]])) + t
                g.write("Vertex %s %.17g %.17g %.17g\n" % (p[1], *q))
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


def thickness(gyrant, d, mesh, ucf, tag, s):
    run(gyrant, ["-curve_function", mesh, ucf, tag + "g.raw", tag + "t.raw"], d)
    run(gyrant, ["-curve_reparam", "16", mesh, ucf, tag + "r.m", tag + "rt.raw"], d)
    return (np.fromfile(os.path.join(d, tag + "t.raw"), np.float32) / s,
            np.fromfile(os.path.join(d, tag + "rt.raw"), np.float32) / s)


def share_off(a, b):
    return float(np.mean(np.abs(b - a) > 0.01 * np.abs(a))) if a.size == b.size else 1.0


def main():
    gyrant, surfaces = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or ["hippocampus_L", "hippocampus_R", "caudate_L", "caudate_R",
                             "putamen_L", "putamen_R", "thalamus_L", "thalamus_R"]
    print("%-14s %-15s %-18s %9s %9s %9s %6s" %
          ("structure", "word", "copy", "apart mm", "thk >1%", "grid >1%", "s"))
    for name in names:
        for word in WORDS:
            with tempfile.TemporaryDirectory() as d:
                src = os.path.join(surfaces, name + ".m")
                args = [a.format(m=src, o="t.ucf") for a in word]
                status, seconds, err = run(gyrant, args, d)
                if status != 0:
                    print("%-14s %-15s refused: %s" % (name, word[0], err))
                    continue
                ref = curve(os.path.join(d, "t.ucf"))
                ref_thk = thickness(gyrant, d, src, "t.ucf", "t", 1.0)
                print("%-14s %-15s %-18s %9s %9s %9s %6.1f" %
                      (name, word[0], "as made", "", "", "", seconds))
                for label, s, R, t in POSES:
                    m = os.path.join(d, "c.m")
                    posed(src, m, s, R, t)
                    status, seconds, err = run(gyrant, [a.format(m=m, o="c.ucf") for a in word], d)
                    if status != 0:
                        print("%-14s %-15s %-18s refused: %s" % (name, word[0], label, err))
                        continue
                    back = ((curve(os.path.join(d, "c.ucf")) - t) @ R) / s
                    thk = thickness(gyrant, d, m, "c.ucf", "c", s)
                    print("%-14s %-15s %-18s %9.3f %9.4f %9.4f %6.1f" %
                          (name, word[0], label, apart(ref, back), share_off(ref_thk[0], thk[0]),
                           share_off(ref_thk[1], thk[1]), seconds))


if __name__ == "__main__":
    main()
