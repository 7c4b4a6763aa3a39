#!/usr/bin/python3
"""The same surface in metres, millimetres and micrometres: each word's result
in the other units against the millimetre result scaled by the power of
length it carries (positions by s, curvatures by 1/s), on the real-size
surfaces of bench/atlas/make_surfaces.py.

    unit_scale_check.py GYRANT SURFACE.m [SCALE ...]

Prints one line per word and scale: how many values (or landmarks) differ
from the scaled millimetre result, whether the inward copy is turned out, and
the area change of -simplify to 400 faces beside the millimetre one. Scales
default to 1e-3 and 1e3. Needs python3-numpy.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np


def scaled_copy(src, dst, s, reversed_faces=False):
    with open(src) as f, open(dst, "w") as g:
        for line in f:
            p = line.split()
            if p and p[0] == "Vertex":
                g.write("Vertex %s %.17g %.17g %.17g\n" % (p[1], *(float(t) * s for t in p[2:5])))
            elif p and p[0] == "Face":
                a, b, c = p[2:5]
                g.write("Face %s %s %s %s\n" % (p[1], a, *((c, b) if reversed_faces else (b, c))))


def run(gyrant, args, cwd):
    return subprocess.run([gyrant] + args, cwd=cwd, capture_output=True, text=True).stdout


def differing(mm, got, power, s):
    want = mm.astype(float) * s**power
    tol = 1e-4 * np.abs(want) + 1e-5 * np.abs(want).max()
    return int((np.abs(got - want) > tol).sum()), len(want)


def landmarks(path):
    text = open(path).read()
    body = text[text.index("<contour_data=>") + 15 : text.index("<end of level>")]
    v = [float(x) for x in body.split()]
    return [v[i : i + 3] for i in range(0, len(v), 3)]


def mesh_area(path):
    points, area = {}, 0.0
    for line in open(path):
        p = line.split()
        if p and p[0] == "Vertex":
            points[p[1]] = np.array([float(t) for t in p[2:5]])
    for line in open(path):
        p = line.split()
        if p and p[0] == "Face":
            a, b, c = (points[k] for k in p[2:5])
            area += 0.5 * np.linalg.norm(np.cross(b - a, c - a))
    return area


def main():
    gyrant, surface = os.path.abspath(sys.argv[1]), sys.argv[2]
    scales = [float(x) for x in sys.argv[3:]] or [1e-3, 1e3]
    with tempfile.TemporaryDirectory() as work:
        check(gyrant, surface, scales, work)


def check(gyrant, surface, scales, work):
    scaled_copy(surface, os.path.join(work, "mm.m"), 1.0)
    scaled_copy(surface, os.path.join(work, "mm_in.m"), 1.0, True)
    curv = {"-store_att_curv": (-1, -2), "-store_att_curv2": (-1, -1),
            "-store_att_curv3": (-1, -1), "-store_att_curv4": (-1, 0)}
    mm = {}
    for word in curv:
        run(gyrant, [word, "mm.m", "a.raw", "b.raw"], work)
        mm[word] = [np.fromfile(os.path.join(work, n), "<f4") for n in ("a.raw", "b.raw")]
    run(gyrant, ["-seed_random_landmarks", "mm.m", "mm.ucf"], work)
    mm_marks = landmarks(os.path.join(work, "mm.ucf"))
    run(gyrant, ["-simplify", "mm.m", "400", "mm_400.m"], work)
    mm_change = mesh_area(os.path.join(work, "mm_400.m")) / mesh_area(os.path.join(work, "mm.m")) - 1
    for s in scales:
        scaled_copy(surface, os.path.join(work, "s.m"), s)
        scaled_copy(surface, os.path.join(work, "s_in.m"), s, True)
        for word, powers in curv.items():
            run(gyrant, [word, "s.m", "a.raw", "b.raw"], work)
            for k, name in enumerate(("a.raw", "b.raw")):
                got = np.fromfile(os.path.join(work, name), "<f4").astype(float)
                n, total = differing(mm[word][k], got, powers[k], s)
                print("%-20s scale %-6g output %d: %d of %d differ" % (word, s, k + 1, n, total))
        run(gyrant, ["-seed_random_landmarks", "s.m", "s.ucf"], work)
        off = [math.dist([x * s for x in p], q) / s
               for p, q in zip(mm_marks, landmarks(os.path.join(work, "s.ucf")))]
        print("%-20s scale %-6g %d of %d landmarks more than 0.01 mm off (worst %.3g mm)"
              % ("-seed_random_landmarks", s, sum(d > 0.01 for d in off), len(off), max(off)))
        out = run(gyrant, ["-fix_normals", "s_in.m", "fixed.m"], work)
        print("%-20s scale %-6g inward copy %s" % ("-fix_normals", s,
              "reversed" if "\nreversed\n" in out else "left inward"))
        run(gyrant, ["-simplify", "s.m", "400", "s_400.m"], work)
        change = mesh_area(os.path.join(work, "s_400.m")) / mesh_area(os.path.join(work, "s.m")) - 1
        print("%-20s scale %-6g area %+.2f %% (millimetres %+.2f %%)"
              % ("-simplify", s, 100 * change, 100 * mm_change))


if __name__ == "__main__":
    main()
