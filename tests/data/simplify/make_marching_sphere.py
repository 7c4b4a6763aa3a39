#!/usr/bin/python3
"""The sphere of radius 3 as marching cubes (Lewiner) makes it from
x^2 + y^2 + z^2 sampled at unit steps and cut at 9: where the level passes
exactly through a grid point, as it does at (3, 0, 0), (2, 2, 1) and their
like, several vertices lie at that point and the triangles between them have
no area (144 of the 344). Faces turned outward.

    make_marching_sphere.py > marching_sphere.m
"""
import numpy as np
from skimage import measure

r = np.arange(-5.0, 6.0)
X, Y, Z = np.meshgrid(r, r, r, indexing="ij")
verts, faces, _, _ = measure.marching_cubes(X**2 + Y**2 + Z**2, 9.0, method="lewiner")
verts += r[0]
p = verts[faces]
if np.einsum("ij,ij->i", p[:, 0], np.cross(p[:, 1], p[:, 2])).sum() < 0:
    faces = faces[:, ::-1]
for i, v in enumerate(verts):
    print("Vertex %d %g %g %g" % (i + 1, v[0], v[1], v[2]))
for i, f in enumerate(faces):
    print("Face %d %d %d %d" % (i + 1, f[0] + 1, f[1] + 1, f[2] + 1))
