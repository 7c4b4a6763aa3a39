"""Peer for bench_sphere_location: locates the same query directions in the
same icosphere with a k-d tree of the vertices (scipy.spatial.cKDTree) and a
test of the faces round the nearest vertex (the ray from the origin passes
through a face when it lies on the inner side of the three planes through the
origin and the face's edges), widening to the faces of the 3 nearest vertices
for points left over; then the barycentric weights of each direction's
central projection in its face, as ours computes them.

Usage: sphere_locate_peer.py <export-dir>
Prints "peer_seconds <s>", "peer_located <n> <total>" and
"agree_with_ours <n> <compared>": points where our face is the peer's, or
holds the direction too (on an edge), or has a corner within the ray test's
corner tolerance of the point (which the ray test places at that corner)."""
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

CORNER_TOLERANCE = 1.1920928955078125e-05


def central_weights(c0, c1, c2, d):
    n = np.cross(c1 - c0, c2 - c0)
    s = np.einsum("ij,ij->i", n, c0) / np.einsum("ij,ij->i", n, d)
    X = d * s[:, None]
    area = np.einsum("ij,ij->i", n, n)
    w0 = np.einsum("ij,ij->i", np.cross(c1 - X, c2 - X), n) / area
    w1 = np.einsum("ij,ij->i", np.cross(c2 - X, c0 - X), n) / area
    return np.stack([w0, w1, 1.0 - w0 - w1], axis=1)


def locate(V, F, Q):
    c0, c1, c2 = V[F[:, 0]], V[F[:, 1]], V[F[:, 2]]
    # Normals of the planes through the origin and each edge, inward.
    E = np.stack([np.cross(c0, c1), np.cross(c1, c2), np.cross(c2, c0)], axis=1)
    order = np.argsort(F.ravel(), kind="stable")
    face_of_slot = order // 3
    counts = np.bincount(F.ravel(), minlength=len(V))
    start = np.concatenate(([0], np.cumsum(counts)))
    width = counts.max()

    tree = cKDTree(V)
    found = np.full(len(Q), -1, dtype=np.int64)
    for k in (1, 3):
        todo = np.nonzero(found < 0)[0]
        if len(todo) == 0:
            break
        _, near = tree.query(Q[todo], k=k)
        near = near.reshape(len(todo), k)
        for j in range(k):
            for s in range(width):
                left = found[todo] < 0
                idx, vert = todo[left], near[left, j]
                slot = start[vert] + s
                valid = slot < start[vert + 1]
                idx, slot = idx[valid], slot[valid]
                cand = face_of_slot[slot]
                side = np.einsum("mij,mj->mi", E[cand], Q[idx])
                ok = (side >= -1e-15).all(axis=1)
                found[idx[ok]] = cand[ok]
    hit = found >= 0
    weights = np.zeros((len(Q), 3))
    f = F[found[hit]]
    weights[hit] = central_weights(V[f[:, 0]], V[f[:, 1]], V[f[:, 2]], Q[hit])
    return found, weights


def main():
    d = sys.argv[1]
    V = np.fromfile(d + "/vertices.f64").reshape(-1, 3)
    F = np.fromfile(d + "/faces.i32", dtype=np.int32).reshape(-1, 3).astype(np.int64)
    Q = np.fromfile(d + "/queries.f64").reshape(-1, 3)
    ours = np.fromfile(d + "/ours.i32", dtype=np.int32).astype(np.int64)

    best = None
    for _ in range(3):
        t0 = time.perf_counter()
        found, _ = locate(V, F, Q)
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    print("peer_seconds %.3f" % best)
    print("peer_located %d %d" % ((found >= 0).sum(), len(Q)))

    both = np.nonzero((found >= 0) & (ours >= 0))[0]
    same = found[both] == ours[both]
    diff = both[~same]
    c = F[ours[diff]]
    w = central_weights(V[c[:, 0]], V[c[:, 1]], V[c[:, 2]], Q[diff])
    holds = (w >= -1e-9).all(axis=1)
    near_corner = np.min(np.linalg.norm(V[c] - Q[diff][:, None, :], axis=2), axis=1) < CORNER_TOLERANCE
    print("agree_with_ours %d %d" % (same.sum() + (holds | near_corner).sum(), len(both)))


if __name__ == "__main__":
    main()
