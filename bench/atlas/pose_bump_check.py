#!/usr/bin/python3
"""Does -align_principal put a copy of a structure with a small bump where it
puts the structure?

For each structure (the eight of the README's measures and the left amygdala
and pallidum by default, made by make_surfaces.py), COPIES copies (32 by
default, GROUP_POSE_COPIES=k), each carrying a bump of 1 mm (a Gaussian of
sigma 4 mm along the normals smoothed over 2 mm) at a random vertex (seeded:
the same copies every run). The structure and every copy, each moved to its
centroid, go through -align_principal; the angle of the rotation that best
lays the aligned copy on the aligned structure (same vertex ids) is how far
the bump turned the pose. Prints per structure the copies turned half round
(more than 90 degrees) and the largest and median angle of the others.

    pose_bump_check.py path/to/gyrant [work folder, default /tmp/pose_bump] [names...]
"""
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import group_route as route  # noqa: E402  (its mesh reading and writing)

NAMES = ["caudate_L", "caudate_R", "hippocampus_L", "hippocampus_R", "putamen_L", "putamen_R",
         "thalamus_L", "thalamus_R", "amygdala_L", "pallidum_L"]
BUMP, SIGMA = 1.0, 4.0


def aligned(gyrant, work, verts, faces, tag):
    src, out = os.path.join(work, tag + ".m"), os.path.join(work, tag + "_aligned.m")
    route.write_m(src, verts - verts.mean(0), faces)
    subprocess.run([gyrant, "-align_principal", src, out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return route.read_m(out)[0]


def turn_degrees(a, b):
    """The angle of the rotation that best lays a on b (rows matched)."""
    x, y = a - a.mean(0), b - b.mean(0)
    u, _, vt = np.linalg.svd(x.T @ y)
    if np.linalg.det(u @ vt) < 0:
        u[:, -1] *= -1
    r = u @ vt
    return np.degrees(np.arccos(np.clip((np.trace(r) - 1) / 2, -1, 1)))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    gyrant = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/pose_bump"
    names = sys.argv[3:] or NAMES
    copies = int(os.environ.get("GROUP_POSE_COPIES", "32"))
    os.makedirs(work, exist_ok=True)
    for name in names:
        src = os.path.join(work, name + ".m")
        if not os.path.exists(src):
            subprocess.run([sys.executable, os.path.join(HERE, "make_surfaces.py"), work, name],
                           check=True, stdout=subprocess.DEVNULL)
        verts, faces, _ = route.read_m(src)
        raw = route.vertex_normals(verts, faces)
        normals = np.array([raw[np.sum((verts - v) ** 2, axis=1) < 4.0].sum(0) for v in verts])
        normals /= np.linalg.norm(normals, axis=1)[:, None]
        home = aligned(gyrant, work, verts, faces, name + "_template")
        rng = np.random.default_rng(0)
        angles = []
        for k in range(copies):
            centre = verts[rng.integers(len(verts))]
            h = BUMP * np.exp(-np.sum((verts - centre) ** 2, axis=1) / (2 * SIGMA ** 2))
            copy = aligned(gyrant, work, verts + normals * h[:, None], faces, "%s_%d" % (name, k))
            angles.append(turn_degrees(copy, home))
        a = np.array(angles)
        kept = a[a <= 90]
        print("%-14s %d copies: %d turned half round; the others within %.2f degrees "
              "(median %.2f)" % (name, copies, np.sum(a > 90), kept.max() if len(kept) else 0,
                                 np.median(kept) if len(kept) else 0))


if __name__ == "__main__":
    main()
