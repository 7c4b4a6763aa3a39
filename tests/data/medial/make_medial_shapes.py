#!/usr/bin/python3
"""The small anatomical shapes of the medial-curve tests, made once by this
script from the AAL atlas of Debian's mricron-data (aal.nii.gz; the label
numbers are those of aal.nii.txt beside it): the label's mask, its largest
6-connected component with holes filled, a Gaussian of 0.6 voxel, marching
cubes at 0.5 (Lewiner) on every second voxel, so that the surface stays a
few thousand faces, in world millimetres through the affine, faces turned
outward. thalamus_L_fine.m is the thalamus on every voxel, its positions to
six decimals (as bench/atlas/make_surfaces.py --sigma 0.6 makes it): its
deepest voxels and far caps tie, to the last bits, on the start curve's grid.

    make_medial_shapes.py [OUTDIR]

Writes caudate_L.m (label 71, Caudate_L), hippocampus_L.m (label 37,
Hippocampus_L), thalamus_L.m and thalamus_L_fine.m (label 77, Thalamus_L)
into OUTDIR (this script's folder by default).
"""
import os
import sys

import nibabel
import numpy as np
from scipy import ndimage
from skimage import measure

ATLAS = "/usr/share/mricron/templates/aal.nii.gz"
# name: (label, marching cubes' step, decimals written)
SHAPES = {"caudate_L": (71, 2, 4), "hippocampus_L": (37, 2, 4), "thalamus_L": (77, 2, 4),
          "thalamus_L_fine": (77, 1, 6)}


def closed_genus0(faces, vertex_count):
    edges = np.sort(np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]]), axis=1)
    _, counts = np.unique(edges, axis=0, return_counts=True)
    used = np.unique(faces)
    return (np.all(counts == 2) and len(used) == vertex_count
            and len(used) - len(counts) + len(faces) == 2)


def shape(img, data, label, step):
    labels, n = ndimage.label(data == label)
    sizes = ndimage.sum(labels > 0, labels, range(1, n + 1))
    mask = ndimage.binary_fill_holes(labels == 1 + int(np.argmax(sizes)))
    smooth = ndimage.gaussian_filter(np.pad(mask.astype(np.float64), 3), 0.6)
    verts, faces, _, _ = measure.marching_cubes(smooth, 0.5, step_size=step)
    if not closed_genus0(faces, len(verts)):
        raise SystemExit("label %d: not a closed genus-0 surface" % label)
    world = (verts - 3.0) @ img.affine[:3, :3].T + img.affine[:3, 3]
    tri = world[faces]
    if np.sum(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2]))) < 0:
        faces = faces[:, ::-1]
    return world, faces


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    img = nibabel.load(ATLAS)
    data = np.asarray(img.dataobj)
    for name, (label, step, decimals) in SHAPES.items():
        verts, faces = shape(img, data, label, step)
        with open(os.path.join(out, name + ".m"), "w") as f:
            f.write("# %s: label %d of aal.nii.gz (mricron-data), made by make_medial_shapes.py\n"
                    % (name, label))
            for i, v in enumerate(verts):
                f.write("Vertex %d %.*f %.*f %.*f\n" % (i + 1, decimals, v[0], decimals, v[1],
                                                         decimals, v[2]))
            for i, t in enumerate(faces):
                f.write("Face %d %d %d %d\n" % (i + 1, t[0] + 1, t[1] + 1, t[2] + 1))
        print("%-14s %5d vertices %5d faces" % (name, len(verts), len(faces)))


if __name__ == "__main__":
    main()
