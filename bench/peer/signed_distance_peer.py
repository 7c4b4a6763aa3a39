"""OpenVDB's level set from polygons on the grid of our signed-distance volume.

Reads mesh.bin, grid.txt, ours.raw and sample.txt from the work folder, moves
the mesh so that our voxel (i, j, k) is OpenVDB's index (i, j, k), builds the
level set with a half-width that covers the whole grid (fastest of the
rounds), and prints its time and its errors on the same sample as ours.
OpenVDB is negative inside; its values are negated to compare.
"""
import sys
import time

import numpy as np
import pyopenvdb as vdb

work = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3

with open(f"{work}/mesh.bin", "rb") as f:
    nv, nf = np.frombuffer(f.read(16), dtype=np.int64)
    points = np.frombuffer(f.read(int(nv) * 24), dtype=np.float64).reshape(-1, 3).copy()
    faces = np.frombuffer(f.read(int(nf) * 12), dtype=np.int32).reshape(-1, 3).copy()
m, n, p, x0, y0, z0, h = open(f"{work}/grid.txt").read().split()
m, n, p = int(m), int(n), int(p)
origin = np.array([float(x0), float(y0), float(z0)])
h = float(h)
local = ((points - origin) / h).astype(np.float32)
half_width = float(max(m, n, p))

best = 1e300
for _ in range(rounds):
    t0 = time.perf_counter()
    grid = vdb.FloatGrid.createLevelSetFromPolygons(
        local, triangles=faces.astype(np.uint32), transform=vdb.createLinearTransform(1.0),
        halfWidth=half_width)
    best = min(best, time.perf_counter() - t0)

# For context only: the usual narrow band of three voxels (does not cover the grid).
narrow = 1e300
for _ in range(rounds):
    t0 = time.perf_counter()
    vdb.FloatGrid.createLevelSetFromPolygons(
        local, triangles=faces.astype(np.uint32), transform=vdb.createLinearTransform(1.0),
        halfWidth=3.0)
    narrow = min(narrow, time.perf_counter() - t0)

dense = np.zeros((m, n, p), dtype=np.float32)
grid.copyToArray(dense, ijk=(0, 0, 0))
peer = -dense * h

ours = np.fromfile(f"{work}/ours.raw", dtype=np.float32).reshape(m, n, p)
sample = np.loadtxt(f"{work}/sample.txt", ndmin=2)
ijk = sample[:, :3].astype(int)
exact = sample[:, 3]
got = peer[ijk[:, 0], ijk[:, 1], ijk[:, 2]]
err = np.abs(got - exact)
print(f"peer_seconds {best:.4f}")
print(f"peer_narrow_band_seconds {narrow:.4f}")
print(f"peer_largest_error_3d {err.max():.4f}")
print(f"peer_mean_error_3d {err.mean():.4f}")
# Voxels that OpenVDB leaves at its background (outside the band) would show
# as the band width; count them so a too-narrow band is visible.
print(f"peer_background_voxels {int(np.sum(np.abs(dense) >= half_width * 0.999))}")
