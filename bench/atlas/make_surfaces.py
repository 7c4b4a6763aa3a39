#!/usr/bin/python3
"""Closed genus-0 surfaces of brain structures from the AAL atlas and the
ch2bet brain of Debian's mricron-data, as users make them: the label's mask,
its largest 6-connected component, holes filled, a Gaussian of 0.6 voxel
(wider until marching cubes gives a closed manifold of genus 0), marching
cubes at 0.5 (Lewiner), the largest connected piece of the mesh, world
millimetres through the affine, faces turned outward.

    make_surfaces.py [--sigma S[,S2...]] OUTDIR [NAME ...]

Writes OUTDIR/NAME.m for each structure (all of them by default) and prints
one line per surface: name, vertices, faces, the Gaussian used.  NAME is one
of the structures below, any AAL label by its atlas name (Precuneus_L) or
number (aal67), or a label of any atlas of the templates as ATLAS:N
(AICHAmc:146), or "aal" for every label of the AAL atlas.  With --sigma the
Gaussian is S voxel, no wider (with a list, the first of them that gives a
closed genus-0 surface): a mask that does not give one is reported ("NAME:
no closed genus-0 surface at sigma S") and skipped, and the status is 2 at
the end.
"""
import os
import sys

import nibabel
import numpy as np
from scipy import ndimage, sparse
from scipy.sparse import csgraph
from skimage import measure

TEMPLATES = "/usr/share/mricron/templates"

# name: (atlas file, label, or None for the whole skull-stripped brain)
STRUCTURES = {
    "hippocampus_L": ("aal.nii.gz", 37),
    "hippocampus_R": ("aal.nii.gz", 38),
    "amygdala_L": ("aal.nii.gz", 41),
    "amygdala_R": ("aal.nii.gz", 42),
    "caudate_L": ("aal.nii.gz", 71),
    "caudate_R": ("aal.nii.gz", 72),
    "putamen_L": ("aal.nii.gz", 73),
    "putamen_R": ("aal.nii.gz", 74),
    "pallidum_L": ("aal.nii.gz", 75),
    "thalamus_L": ("aal.nii.gz", 77),
    "thalamus_R": ("aal.nii.gz", 78),
    "brain_hull": ("ch2bet.nii.gz", None),
}


AAL_NAMES = "/usr/share/mricron/templates/aal.nii.txt"


def aal_names():
    """Every label of the AAL atlas by its name, in the order of its numbers."""
    with open(AAL_NAMES) as f:
        return [line.split()[1] for line in f if len(line.split()) >= 2]


def structure(name):
    """The atlas file and label of NAME: a listed structure, an AAL name or aalN."""
    if name in STRUCTURES:
        return STRUCTURES[name]
    if name.startswith("aal") and name[3:].isdigit():
        return ("aal.nii.gz", int(name[3:]))
    atlas, _, label = name.partition(":")
    if label.isdigit():
        return (atlas if atlas.endswith(".nii.gz") else atlas + ".nii.gz", int(label))
    with open(AAL_NAMES) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[1].lower() == name.lower():
                return ("aal.nii.gz", int(parts[0]))
    raise SystemExit("%s: not a structure nor an AAL label" % name)


def largest_component(mask):
    labels, n = ndimage.label(mask)  # 6-connected by default
    if n == 0:
        raise SystemExit("empty mask")
    sizes = ndimage.sum(mask, labels, range(1, n + 1))
    return labels == (1 + int(np.argmax(sizes)))


def largest_mesh_component(verts, faces):
    """The faces of the largest connected piece of the mesh (by faces, pieces
    joined through shared vertices), its vertices renumbered in order."""
    n = len(verts)
    rows = np.concatenate([faces[:, 0], faces[:, 1], faces[:, 2]])
    cols = np.concatenate([faces[:, 1], faces[:, 2], faces[:, 0]])
    graph = sparse.coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
    _, piece = csgraph.connected_components(graph, directed=False)
    face_piece = piece[faces[:, 0]]
    keep = face_piece == np.argmax(np.bincount(face_piece))
    faces = faces[keep]
    used = np.unique(faces)
    renumber = np.full(n, -1)
    renumber[used] = np.arange(len(used))
    return verts[used], renumber[faces]


def closed_genus0(verts, faces):
    edges = np.sort(np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]]), axis=1)
    _, counts = np.unique(edges, axis=0, return_counts=True)
    if not np.all(counts == 2):
        return False
    used = np.unique(faces)
    euler = len(used) - len(counts) + len(faces)
    return euler == 2 and len(used) == len(verts)


def surface(name, atlas, label, sigmas=(0.6, 0.8, 1.0, 1.2, 1.5, 2.0, 3.0, 4.0)):
    img = nibabel.load(os.path.join(TEMPLATES, atlas))
    data = np.asarray(img.dataobj)
    if label is not None:
        mask = data == label
    else:  # the skull-stripped brain: everything above zero, its folds closed
        mask = ndimage.binary_closing(data > 0, iterations=3)
    mask = ndimage.binary_fill_holes(largest_component(mask))
    padded = np.pad(mask.astype(np.float64), 3)
    for sigma in sigmas:
        smooth = ndimage.gaussian_filter(padded, sigma)
        if smooth.max() <= 0.5:  # a mask too thin to reach the level anywhere
            continue
        verts, faces, _, _ = measure.marching_cubes(smooth, 0.5)
        verts, faces = largest_mesh_component(verts, faces)
        if closed_genus0(verts, faces):
            break
    else:
        return None
    verts = verts - 3.0  # undo the padding
    world = verts @ img.affine[:3, :3].T + img.affine[:3, 3]
    tri = world[faces]
    volume = np.sum(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2]))) / 6.0
    if volume < 0:
        faces = faces[:, ::-1]
    return world, faces, sigma


def write_m(path, verts, faces, note):
    """Writes the surface whole or not at all (a run stopped midway leaves no
    part of one)."""
    with open(path + ".tmp", "w") as f:
        f.write("# %s\n" % note)
        for i, v in enumerate(verts):
            f.write("Vertex %d %.6f %.6f %.6f\n" % (i + 1, v[0], v[1], v[2]))
        for i, t in enumerate(faces):
            f.write("Face %d %d %d %d\n" % (i + 1, t[0] + 1, t[1] + 1, t[2] + 1))
    os.replace(path + ".tmp", path)


def main():
    args = sys.argv[1:]
    sigmas = None
    if len(args) >= 2 and args[0] == "--sigma":
        sigmas = tuple(float(x) for x in args[1].split(","))
        args = args[2:]
    if not args:
        raise SystemExit(__doc__)
    out = args[0]
    os.makedirs(out, exist_ok=True)
    names = args[1:] or list(STRUCTURES)
    names = [n for name in names for n in (aal_names() if name == "aal" else [name])]
    status = 0
    for name in names:
        atlas, label = structure(name)
        made = surface(name, atlas, label, sigmas) if sigmas else surface(name, atlas, label)
        if made is None:
            if sigmas:
                print("%s: no closed genus-0 surface at sigma %s" % (
                    name, ", ".join("%g" % x for x in sigmas)))
                status = 2
                continue
            raise SystemExit("%s: no closed genus-0 surface" % name)
        verts, faces, sigma = made
        note = "%s from mricron-data %s%s, marching cubes at 0.5 after a Gaussian of %g voxel" % (
            name, atlas, "" if label is None else " label %d" % label, sigma)
        write_m(os.path.join(out, name + ".m"), verts, faces, note)
        print("%-14s %6d vertices %6d faces  sigma %g" % (name, len(verts), len(faces), sigma))
    sys.exit(status)


if __name__ == "__main__":
    main()
