#!/usr/bin/python3
"""Checks the point -radial_attribute measures from, independently of gyrant's
own volume code.

    depth_check.py MESH.m RADIAL.raw [RATIO]

RADIAL.raw holds |p - c| for every vertex p (ascending id order); c is
recovered from it by least squares (|p - c|^2 - |q - c|^2 is linear in c).
Prints one line: the point c, its winding number about the mesh, its depth
(exact distance to the nearest face), and the largest depth over the grid
points inside the mesh, on the grid -radial_attribute uses (bounding box
widened by one step, step = mean edge length / RATIO, RATIO 0.3 by default),
with the step itself: the point passes when its winding number is 1 and its
depth is within one step of the largest.
"""
import sys

import numpy as np
from scipy.spatial import cKDTree


def read_m(path):
    ids, pts, faces = [], [], []
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "Vertex":
                ids.append(int(w[1]))
                pts.append([float(w[2]), float(w[3]), float(w[4])])
            elif w[0] == "Face":
                faces.append([int(w[2]), int(w[3]), int(w[4])])
    order = np.argsort(ids)
    ids = np.asarray(ids)[order]
    pts = np.asarray(pts, dtype=np.float64)[order]
    index = {int(v): i for i, v in enumerate(ids)}
    tri = np.array([[index[a], index[b], index[c]] for a, b, c in faces])
    return pts, tri


def mean_edge(pts, tri):
    e = np.sort(np.concatenate([tri[:, [0, 1]], tri[:, [1, 2]], tri[:, [2, 0]]]), axis=1)
    e = np.unique(e, axis=0)
    return float(np.mean(np.linalg.norm(pts[e[:, 0]] - pts[e[:, 1]], axis=1)))


def grid_axes(pts, step):
    """Grid points per axis as the volume lays them out, in single precision."""
    step = np.float32(step)
    axes = []
    for a in range(3):
        lo, hi = pts[:, a].min(), pts[:, a].max()
        count = int(np.ceil((hi - lo) / float(step)) + 2)
        origin = np.float32(lo - float(step))
        axes.append((np.arange(count, dtype=np.float32) * step + origin).astype(np.float64))
    return axes, float(step)


def winding_number(q, pts, tri):
    a = pts[tri[:, 0]] - q
    b = pts[tri[:, 1]] - q
    c = pts[tri[:, 2]] - q
    la, lb, lc = (np.linalg.norm(x, axis=1) for x in (a, b, c))
    det = np.einsum("ij,ij->i", a, np.cross(b, c))
    den = (la * lb * lc + np.einsum("ij,ij->i", a, b) * lc + np.einsum("ij,ij->i", b, c) * la
           + np.einsum("ij,ij->i", c, a) * lb)
    return float(np.sum(2.0 * np.arctan2(det, den)) / (4.0 * np.pi))


def point_triangle(p, a, b, c):
    """Distances from points p to triangles abc (rows), closest-point regions."""
    ab, ac, ap = b - a, c - a, p - a
    d1 = np.einsum("ij,ij->i", ab, ap)
    d2 = np.einsum("ij,ij->i", ac, ap)
    bp = p - b
    d3 = np.einsum("ij,ij->i", ab, bp)
    d4 = np.einsum("ij,ij->i", ac, bp)
    cp = p - c
    d5 = np.einsum("ij,ij->i", ab, cp)
    d6 = np.einsum("ij,ij->i", ac, cp)
    va = d3 * d6 - d5 * d4
    vb = d5 * d2 - d1 * d6
    vc = d1 * d4 - d3 * d2
    with np.errstate(divide="ignore", invalid="ignore"):
        den = va + vb + vc
        closest = a + ab * (vb / den)[:, None] + ac * (vc / den)[:, None]
        e_ab = a + ab * (d1 / (d1 - d3))[:, None]
        e_ac = a + ac * (d2 / (d2 - d6))[:, None]
        e_bc = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))[:, None]
    cases = [
        ((d1 <= 0) & (d2 <= 0), a),
        ((d3 >= 0) & (d4 <= d3), b),
        ((vc <= 0) & (d1 >= 0) & (d3 <= 0), e_ab),
        ((d6 >= 0) & (d5 <= d6), c),
        ((vb <= 0) & (d2 >= 0) & (d6 <= 0), e_ac),
        ((va <= 0) & ((d4 - d3) >= 0) & ((d5 - d6) >= 0), e_bc),
    ]
    done = np.zeros(len(p), dtype=bool)
    for mask, point in cases:
        take = mask & ~done
        closest[take] = point[take]
        done |= take
    out = np.linalg.norm(p - closest, axis=1)
    # A face of no area (two corners at one point) divides by zero above;
    # its points are those of its edges.
    flat = ~np.isfinite(out)
    if flat.any():
        q, fa, fb, fc = p[flat], a[flat], b[flat], c[flat]
        out[flat] = np.minimum(np.minimum(point_segment(q, fa, fb), point_segment(q, fb, fc)),
                               point_segment(q, fc, fa))
    return out


def point_segment(p, a, b):
    """Distances from points p to segments ab (rows); a segment of no length
    is its point."""
    ab = b - a
    length2 = np.einsum("ij,ij->i", ab, ab)
    along = np.einsum("ij,ij->i", p - a, ab)
    t = np.clip(np.divide(along, length2, out=np.zeros_like(along), where=length2 > 0), 0.0, 1.0)
    return np.linalg.norm(p - (a + ab * t[:, None]), axis=1)


class Surface:
    def __init__(self, pts, tri):
        self.a, self.b, self.c = pts[tri[:, 0]], pts[tri[:, 1]], pts[tri[:, 2]]
        self.centre = (self.a + self.b + self.c) / 3.0
        self.reach = float(np.max(np.linalg.norm(
            np.stack([self.a, self.b, self.c]) - self.centre[None], axis=2)))
        self.tree = cKDTree(self.centre)

    def distance(self, q):
        """Exact distance from each point of q to the surface: the nearest
        centroids bound it from above, and no face whose centroid lies beyond
        that bound plus the largest centroid-to-corner reach can be nearer."""
        out = np.empty(len(q))
        _, near = self.tree.query(q, k=min(16, len(self.centre)))
        for i, p in enumerate(q):
            cand = np.atleast_1d(near[i])
            pp = np.repeat(p[None], len(cand), axis=0)
            best = point_triangle(pp, self.a[cand], self.b[cand], self.c[cand]).min()
            cand = np.asarray(self.tree.query_ball_point(p, best + self.reach), dtype=np.intp)
            pp = np.repeat(p[None], len(cand), axis=0)
            out[i] = min(best, point_triangle(pp, self.a[cand], self.b[cand], self.c[cand]).min())
        return out


def inside_grid(pts, tri, axes, step):
    """Inside test of every grid point by the parity of crossings of a ray
    along +z, taken in three sheared directions from three slightly moved
    starts and decided by majority, so that a ray through an edge or vertex
    cannot decide alone. The starts move as well as the directions turn:
    marching-cubes vertices lie on the planes of the image's voxels, and a
    shear leaves the plane z = 0 where it was, so a column along a grid line
    that meets an edge lying in that plane would meet it in every direction
    and count it once for each of its two faces."""
    xs, ys, zs = axes
    votes = np.zeros((len(xs), len(ys), len(zs)), dtype=np.int8)
    for sx, sy, ox, oy in ((0.0, 0.0, 2.9e-7, -1.3e-7), (1e-7, 3e-7, -1.7e-7, 3.7e-7),
                           (-2e-7, 1e-7, 4.1e-7, 2.3e-7)):
        # A ray (x + ox step, y + oy step, z) + t (sx, sy, 1) is the column
        # (x, y) of the sheared and moved mesh x' = x - sx z - ox step,
        # y' = y - sy z - oy step.
        sp = pts.copy()
        sp[:, 0] -= sx * pts[:, 2] + ox * step
        sp[:, 1] -= sy * pts[:, 2] + oy * step
        count = np.zeros_like(votes, dtype=np.int32)
        a, b, c = sp[tri[:, 0]], sp[tri[:, 1]], sp[tri[:, 2]]
        lo = np.minimum(np.minimum(a, b), c)
        hi = np.maximum(np.maximum(a, b), c)
        i0 = np.searchsorted(xs, lo[:, 0])
        i1 = np.searchsorted(xs, hi[:, 0], side="right")
        j0 = np.searchsorted(ys, lo[:, 1])
        j1 = np.searchsorted(ys, hi[:, 1], side="right")
        for f in np.nonzero((i1 > i0) & (j1 > j0))[0]:
            gx, gy = np.meshgrid(xs[i0[f]:i1[f]], ys[j0[f]:j1[f]], indexing="ij")
            px, py = gx.ravel(), gy.ravel()
            ax, ay, bx, by, cx, cy = a[f, 0], a[f, 1], b[f, 0], b[f, 1], c[f, 0], c[f, 1]
            det = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay)
            if det == 0:
                continue
            u = ((px - ax) * (cy - ay) - (cx - ax) * (py - ay)) / det
            v = ((bx - ax) * (py - ay) - (px - ax) * (by - ay)) / det
            ok = (u >= 0) & (v >= 0) & (u + v <= 1)
            if not ok.any():
                continue
            z = a[f, 2] + u * (b[f, 2] - a[f, 2]) + v * (c[f, 2] - a[f, 2])
            ii = np.repeat(np.arange(i0[f], i1[f]), j1[f] - j0[f])[ok]
            jj = np.tile(np.arange(j0[f], j1[f]), i1[f] - i0[f])[ok]
            for i, j, zc in zip(ii, jj, z[ok]):
                count[i, j, zs < zc] += 1
        votes += (count % 2).astype(np.int8)
    return votes >= 2


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    pts, tri = read_m(sys.argv[1])
    ratio = float(sys.argv[3]) if len(sys.argv) > 3 else 0.3
    radial = np.fromfile(sys.argv[2], dtype="<f4").astype(np.float64)
    if len(radial) != len(pts):
        raise SystemExit("%s holds %d values for %d vertices" % (sys.argv[2], len(radial), len(pts)))
    # |p_i - c|^2 - |p_0 - c|^2 = r_i^2 - r_0^2 gives 2 (p_0 - p_i) . c = r_i^2 - r_0^2 - |p_i|^2 + |p_0|^2
    rows = 2.0 * (pts[0] - pts[1:])
    rhs = radial[1:] ** 2 - radial[0] ** 2 - np.sum(pts[1:] ** 2, axis=1) + np.sum(pts[0] ** 2)
    c = np.linalg.lstsq(rows, rhs, rcond=None)[0]

    surface = Surface(pts, tri)
    axes, step = grid_axes(pts, mean_edge(pts, tri) / ratio)
    wn = winding_number(c, pts, tri)
    depth = surface.distance(c[None])[0]
    inside = inside_grid(pts, tri, axes, step)
    idx = np.argwhere(inside)
    q = np.stack([axes[0][idx[:, 0]], axes[1][idx[:, 1]], axes[2][idx[:, 2]]], axis=1)
    deepest = surface.distance(q).max() if len(q) else 0.0
    verdict = "ok" if round(wn) == 1 and depth >= deepest - step else "FAIL"
    print("point %9.3f %9.3f %9.3f  winding %5.2f  depth %6.2f  deepest %6.2f  step %5.2f  %s"
          % (c[0], c[1], c[2], wn, depth, deepest, step, verdict))


if __name__ == "__main__":
    main()
