#!/usr/bin/env python3
"""How far -radialsmoothing's fill of a cap lies from the surface sampled.

    python3 bench/radial_fill_check.py BUILD_DIR [--shape ellipsoid|wavy]
        [--cap Z] [--exact] [--bandwidths 16 32 64] [--amplitude A]

The surface is turned by Euler angles (0.4, 0.7, -0.2) and moved to
(3, -2, 5): an ellipsoid with semi-axes 14, 10 and 8 mm, or a wavy one whose
radius about its centre is 10 (1 + A (0.15 u_x u_y + 0.1 u_z^3 +
0.08 sin(2 u_x + u_y))) mm in its own frame (A = 2 unless given). It is
triangulated (an icosahedron subdivided six times, 40,962 vertices) and
sampled by `gyrant -regularsampling`; with --exact the ellipsoid is instead
sampled exactly along the grid's rays from a point 2 mm off its centre and
written to six digits. The grid vertices whose direction has z above Z are
marked fill and started 5 mm from the centre; the script prints, per
bandwidth, the largest distance of a filled vertex from the surface beside
the grid's own accuracy (the largest distance of an edge's midpoint) and
how far the samples kept lie from it. Needs numpy.
"""

import argparse
import os
import subprocess
import tempfile

import numpy as np

CENTRE = np.array([3.0, -2.0, 5.0])
AXES = np.array([14.0, 10.0, 8.0])


def rotation(a, b, c):
    def about(axis, t):
        m = np.eye(3)
        i, j = [k for k in range(3) if k != axis]
        m[i, i] = m[j, j] = np.cos(t)
        m[i, j], m[j, i] = -np.sin(t), np.sin(t)
        return m

    return about(2, a) @ about(1, b) @ about(2, c)


TURN = rotation(0.4, 0.7, -0.2)


def icosphere(levels):
    t = (1 + 5 ** 0.5) / 2
    points = [np.array(p, float) / np.linalg.norm(p) for p in
              [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t),
               (0, -1, -t), (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
             (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
             (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(levels):
        middle = {}

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in middle:
                m = points[a] + points[b]
                points.append(m / np.linalg.norm(m))
                middle[key] = len(points) - 1
            return middle[key]

        finer = []
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            finer += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = finer
    return np.array(points), faces


class Surface:
    def __init__(self, shape, amplitude):
        self.shape, self.amplitude = shape, amplitude

    def radius(self, u):
        x, y, z = u[:, 0], u[:, 1], u[:, 2]
        return 10 * (1 + self.amplitude * (0.15 * x * y + 0.1 * z ** 3 + 0.08 * np.sin(2 * x + y)))

    def place(self, u):
        local = u * AXES if self.shape == "ellipsoid" else u * self.radius(u)[:, None]
        return CENTRE + local @ TURN.T

    def distance(self, points):
        q = (points - CENTRE) @ TURN
        if self.shape == "wavy":  # along the ray from the centre
            r = np.linalg.norm(q, axis=1)
            return np.abs(r - self.radius(q / r[:, None]))
        a2, t = AXES ** 2, np.zeros(len(q))
        for _ in range(100):  # Newton on the nearest point's multiplier
            x = a2 * q / (a2 + t[:, None])
            f = np.sum(x * x / a2, axis=1) - 1
            df = -2 * np.sum(a2 * q * q / (a2 + t[:, None]) ** 3, axis=1)
            t -= f / df
        return np.linalg.norm(q - a2 * q / (a2 + t[:, None]), axis=1)


def ray_hit(origin, u):
    """Where the ray from origin along u meets the ellipsoid."""
    m = TURN @ np.diag(1 / AXES ** 2) @ TURN.T
    d = origin - CENTRE
    a, b, c = np.einsum("ij,jk,ik->i", u, m, u), u @ m @ d, d @ m @ d - 1
    return origin + u * ((-b + np.sqrt(b * b - a * c)) / a)[:, None]


def grid_directions(bw):
    i = np.arange(4 * bw * bw)
    theta, phi = np.pi * (2 * (i // (2 * bw)) + 1) / (4 * bw), np.pi * (i % (2 * bw)) / bw
    return np.stack([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), -np.cos(theta)], 1)


def read_vertices(path):
    points = {}
    for line in open(path):
        if line.startswith("Vertex"):
            f = line.split()
            points[int(f[1])] = np.array([float(v) for v in f[2:5]])
    return points


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--shape", choices=["ellipsoid", "wavy"], default="ellipsoid")
    parser.add_argument("--cap", type=float, default=0.8)
    parser.add_argument("--exact", action="store_true")
    parser.add_argument("--amplitude", type=float, default=2.0)
    parser.add_argument("--bandwidths", type=int, nargs="+", default=[16, 32, 64])
    args = parser.parse_args()
    gyrant = os.path.join(os.path.abspath(args.build), "gyrant")
    surface = Surface(args.shape, args.amplitude)
    work = tempfile.mkdtemp()
    os.chdir(work)
    points, faces = icosphere(6)
    with open("surface.m", "w") as out:
        for i, p in enumerate(surface.place(points)):
            out.write("Vertex %d %.9g %.9g %.9g\n" % (i + 1, *p))
        for i, (a, b, c) in enumerate(faces):
            out.write("Face %d %d %d %d\n" % (i + 1, a + 1, b + 1, c + 1))
    for bw in args.bandwidths:
        n = 4 * bw * bw
        u = grid_directions(bw)
        subprocess.run([gyrant, "-regularsampling", str(bw), "surface.m", "sampled.m"],
                       capture_output=True, check=True)
        lines = open("sampled.m").read().splitlines()
        origin = CENTRE
        if args.exact:
            origin = CENTRE + np.array([1.5, -1.0, 0.8])
            exact = ray_hit(origin, u)
        fill = u[:, 2] > args.cap
        text = []
        for line in lines:
            if line.startswith("Vertex"):
                vid = int(line.split()[1])
                if vid <= n and fill[vid - 1]:
                    line = "Vertex %d %.6g %.6g %.6g {fill}" % (vid, *(origin + 5 * u[vid - 1]))
                elif vid <= n and args.exact:
                    line = "Vertex %d %.6g %.6g %.6g" % (vid, *exact[vid - 1])
            text.append(line)
        open("capped.m", "w").write("\n".join(text) + "\n")
        subprocess.run([gyrant, "-radialsmoothing", str(bw), "capped.m", "filled.m"],
                       capture_output=True, check=True)
        sampled = read_vertices("sampled.m")
        filled = read_vertices("filled.m")
        grid_points = exact if args.exact else np.array([sampled[i + 1] for i in range(n)])
        east = (np.arange(n) // (2 * bw)) * (2 * bw) + (np.arange(n) + 1) % (2 * bw)
        south = np.arange(n - 2 * bw)
        held = grid_points[~fill]
        mids = np.concatenate([(grid_points + grid_points[east]) / 2,
                               (grid_points[south] + grid_points[south + 2 * bw]) / 2])
        mids = mids[np.isfinite(mids).all(1)]
        got = np.array([filled[i + 1] for i in range(n) if fill[i]])
        print("bw %d: fill %.4f mm; edge midpoints %.4f mm; samples kept %.4f mm (%d of %d filled)"
              % (bw, surface.distance(got).max(), surface.distance(mids).max(),
                 surface.distance(held).max(), fill.sum(), n))


if __name__ == "__main__":
    main()
