#!/usr/bin/python3
"""Do -skull_curve_match and -skull_curve_match2 lay a curve near a surface
on it, by the translation that does?

Surfaces: a box of 32 x 20 x 20 mm and an ellipsoid of semi-axes 10, 7 and 5
mm, each by marching cubes of a mask smoothed by a Gaussian of one voxel
(0.5 mm voxels for the ellipsoid, 1 mm for the box), both as marching cubes
winds them (faces inward) and turned outward, and the structures
make_surfaces.py makes (the brain hull and four atlas structures by
default). Curves: points of each surface's top (the highest crossing of a
vertical line), about a millimetre apart: for the box a line along x over
its flat top and one along its side, moved off them along their normals
(along a flat face any translation lays a line on it, and the words take
the shortest); for the others a ring about the top and two waves across
it, each moved off the surface by (0, 0, 1), (0, 0, 2), (0.7, -0.7, 0.7),
(0, 0, -1.5) and (-1, 0.8, -1.2) mm, so that the reverse translation lays
it back. Prints per run how far
the written curve lies from the surface at most (against a quarter of the
mean edge) and how far the translation it was given lies from the known
one (against 0.1 mm): OK when both hold.

    skull_curve_check.py path/to/gyrant [work folder, default /tmp/skull_curve] [names...]

The translation of -skull_curve_match is read between initial.ucf and its
output (both resampled), that of -skull_curve_match2 between its input and
output. -skull_curve_match2 moves a laid curve along a flat face by whole
grid steps towards its edges (the box): there only the distance counts.
"""
import os
import subprocess
import sys

import numpy as np
from scipy import ndimage
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
MOVES = [(0, 0, 1.0), (0, 0, 2.0), (0.7, -0.7, 0.7), (0, 0, -1.5), (-1.0, 0.8, -1.2)]
STRUCTURES = ["brain_hull", "caudate_L", "putamen_R", "hippocampus_L", "thalamus_R"]


def read_m(path):
    verts, faces = {}, []
    for line in open(path):
        f = line.split()
        if line.startswith("Vertex"):
            verts[int(f[1])] = [float(x) for x in f[2:5]]
        elif line.startswith("Face"):
            faces.append([int(f[2]), int(f[3]), int(f[4])])
    ids = sorted(verts)
    rank = {k: i for i, k in enumerate(ids)}
    return np.array([verts[k] for k in ids]), np.array([[rank[a] for a in t] for t in faces])


def write_m(path, verts, faces):
    with open(path, "w") as out:
        for i, p in enumerate(verts):
            out.write("Vertex %d %.6f %.6f %.6f\n" % (i + 1, p[0], p[1], p[2]))
        for i, t in enumerate(faces):
            out.write("Face %d %d %d %d\n" % (i + 1, t[0] + 1, t[1] + 1, t[2] + 1))


def write_ucf(path, points):
    with open(path, "w") as out:
        out.write("<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
                  "<levels>\n1\n<level number=>\n0\n<point_num=>\n%d\n<contour_data=>\n" % len(points))
        for p in points:
            out.write("%.6f %.6f %.6f\n" % tuple(p))
        out.write("<end of level>\n<end>\n")


def read_ucf(path):
    points, data = [], False
    for line in open(path):
        if line.startswith("<"):
            data = line.strip() == "<contour_data=>"
            continue
        f = line.split()
        if data and len(f) >= 3:
            points.append([float(x) for x in f[:3]])
    return np.array(points)


def marching_cubes(mask, voxel, origin, outward):
    smooth = ndimage.gaussian_filter(np.pad(mask.astype(float), 4), 1.0)
    verts, faces, _, _ = measure.marching_cubes(smooth, 0.5)
    verts = (verts - 4) * voxel + origin
    tri = verts[faces]
    volume = np.sum(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2]))) / 6
    if (volume < 0) == outward:
        faces = faces[:, ::-1]
    return verts, faces


def box(outward):
    size, voxel = np.array([32.0, 20.0, 20.0]), 1.0
    mask = np.ones([int(s / voxel) for s in size], dtype=bool)
    return marching_cubes(mask, voxel, -size / 2 + voxel / 2, outward)


def ellipsoid(outward):
    semi, voxel = (10.0, 7.0, 5.0), 0.5
    axes = [np.arange(-s - 2, s + 2 + voxel / 2, voxel) for s in semi]
    x, y, z = np.meshgrid(*axes, indexing="ij")
    mask = (x / semi[0]) ** 2 + (y / semi[1]) ** 2 + (z / semi[2]) ** 2 <= 1
    return marching_cubes(mask, voxel, np.array([a[0] for a in axes]), outward)


class Surface:
    def __init__(self, verts, faces):
        self.a, self.b, self.c = verts[faces[:, 0]], verts[faces[:, 1]], verts[faces[:, 2]]
        self.centre = (self.a + self.b + self.c) / 3
        self.quarter = 0.25 * np.mean(np.linalg.norm(self.a - self.b, axis=1))
        self.verts = verts

    def distance(self, p):
        near = np.linalg.norm(self.centre - p, axis=1) < 12.0
        a, b, c = self.a[near], self.b[near], self.c[near]
        if len(a) == 0:
            return np.inf
        # The nearest point of each triangle: the inside or the nearest of its edges.
        n = np.cross(b - a, c - a)
        nn = np.einsum("ij,ij->i", n, n)
        w = p - a
        t = np.einsum("ij,ij->i", np.cross(b - a, w), n) / nn
        s = np.einsum("ij,ij->i", np.cross(w, c - a), n) / nn
        inside = (s >= 0) & (t >= 0) & (s + t <= 1)
        best = np.full(len(a), np.inf)
        best[inside] = np.abs(np.einsum("ij,ij->i", w, n)[inside]) / np.sqrt(nn[inside])
        for u, v in ((a, b), (b, c), (c, a)):
            e = v - u
            k = np.clip(np.einsum("ij,ij->i", p - u, e) / np.einsum("ij,ij->i", e, e), 0, 1)
            best = np.minimum(best, np.linalg.norm(u + e * k[:, None] - p, axis=1))
        return best.min()

    def top(self, x, y):
        a, b, c = self.a, self.b, self.c
        lo = np.minimum(np.minimum(a, b), c)
        hi = np.maximum(np.maximum(a, b), c)
        sel = (lo[:, 0] <= x) & (hi[:, 0] >= x) & (lo[:, 1] <= y) & (hi[:, 1] >= y)
        best = None
        for p, q, r in zip(a[sel], b[sel], c[sel]):
            det = (q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])
            if abs(det) < 1e-12:
                continue
            s = ((x - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (y - p[1])) / det
            t = ((q[0] - p[0]) * (y - p[1]) - (x - p[0]) * (q[1] - p[1])) / det
            if s < -1e-9 or t < -1e-9 or s + t > 1 + 1e-9:
                continue
            z = p[2] + s * (q[2] - p[2]) + t * (r[2] - p[2])
            best = z if best is None else max(best, z)
        return best


def curves(name, surface):
    """Curves on the surface, each with the moves that leave it a known
    translation: off a flat face only along its normal (along the face any
    translation lays a line on it, and the words take the shortest)."""
    if name.startswith("box"):
        line = [(-8 + 16 * i / 24, 1.0, 10.0) for i in range(25)]
        side = [(16.0, -6 + 12 * i / 24, 2.0) for i in range(25)]
        return {"top line": (np.array(line), [(0, 0, 1.0), (0, 0, 2.0), (0, 0, 0.3), (0, 0, -1.5)]),
                "side line": (np.array(side), [(1.0, 0, 0), (2.0, 0, 0), (-1.5, 0, 0)])}
    v = surface.verts
    lo, hi = v[:, 2].min(), v[:, 2].max()
    c = v[v[:, 2] > hi - 0.25 * (hi - lo)].mean(0)
    out = {}
    # A ring about the top and waves across it, as wide as the top holds
    # them without a step from one layer of the surface to another; a
    # straight line would leave the translation across it unfixed (sliding
    # across the line and down the slope together keeps it on the surface to
    # first order).
    for r in (12.0, 9.0, 6.0, 4.0, 3.0):
        count = max(30, int(2 * np.pi * r / 0.8))
        shapes = {
            "ring": [(c[0] + r * np.cos(2 * np.pi * i / count),
                      c[1] + r * np.sin(2 * np.pi * i / count)) for i in range(count)],
            "wave x": [(c[0] - r + 2 * r * i / 29, c[1] + 0.5 * r * np.sin(2 * np.pi * i / 29))
                       for i in range(30)],
            "wave y": [(c[0] + 0.5 * r * np.sin(2 * np.pi * i / 29), c[1] - r + 2 * r * i / 29)
                       for i in range(30)],
        }
        for kind, xy in shapes.items():
            if kind in out:
                continue
            tops = [surface.top(x, y) for x, y in xy]
            if any(t is None for t in tops):
                continue
            points = np.array([(x, y, t) for (x, y), t in zip(xy, tops)])
            steps = np.linalg.norm(np.diff(points, axis=0), axis=1)
            flat = np.linalg.norm(np.diff(points[:, :2], axis=0), axis=1)
            if np.all(steps <= 2.0 * flat + 0.1):
                out[kind] = (points, MOVES)
    return out


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    gyrant = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/skull_curve"
    names = sys.argv[3:] or STRUCTURES
    os.makedirs(work, exist_ok=True)
    meshes = {}
    for outward in (False, True):
        tag = "out" if outward else "in"
        for maker, base in ((box, "box"), (ellipsoid, "ellipsoid")):
            path = os.path.join(work, "%s_%s.m" % (base, tag))
            write_m(path, *maker(outward))
            meshes["%s (faces %sward)" % (base, tag)] = path
    atlas = os.path.join(work, "atlas")
    subprocess.run([sys.executable, os.path.join(HERE, "make_surfaces.py"), atlas] + names,
                   check=True, stdout=subprocess.DEVNULL)
    for name in names:
        meshes[name] = os.path.join(atlas, name + ".m")
    failed = 0
    for name, path in meshes.items():
        surface = Surface(*read_m(path))
        for kind, (points, moves) in curves(name, surface).items():
            for move in moves:
                move = np.array(move)
                write_ucf(os.path.join(work, "q.ucf"), points + move)
                for word in ("-skull_curve_match", "-skull_curve_match2"):
                    args = [gyrant, word, path, "q.ucf", "o.ucf"]
                    if word == "-skull_curve_match2":
                        args.insert(4, "1")
                    subprocess.run(args, cwd=work, check=True, stdout=subprocess.DEVNULL)
                    out = read_ucf(os.path.join(work, "o.ucf"))
                    start = (read_ucf(os.path.join(work, "initial.ucf"))
                             if word == "-skull_curve_match" else points + move)
                    t = (out - start).mean(0)
                    far = max(surface.distance(p) for p in out)
                    off = np.linalg.norm(t + move)
                    along = word == "-skull_curve_match2" and name.startswith("box")
                    ok = far <= surface.quarter and (along or off <= 0.1)
                    failed += not ok
                    print("%-20s %-22s %-9s %-17s far %.3f (quarter %.3f)  off %.3f  %s" %
                          (word, name, kind, tuple(move), far, surface.quarter, off,
                           "OK" if ok else "NO"))
    print("%d runs not OK" % failed)


if __name__ == "__main__":
    main()
