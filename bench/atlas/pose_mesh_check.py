#!/usr/bin/python3
"""Does -align_principal give one shape one verdict, however it is meshed?

For each structure (Amygdala_L and Amygdala_R by default, any name
make_surfaces.py takes), surfaces of one shape made four ways: as
make_surfaces.py makes it (--sigma SIGMA, 1.0 by default: marching cubes at
one-voxel steps), split once into four at its edges' midpoints (gyrant
-subdivision with no relaxing pass: the same geometry), simplified to a
quarter of its faces (gyrant -simplify), and by marching cubes at
half-voxel steps (the smoothed mask sampled trilinearly at half a voxel);
and the egg of semi-axes 20, 10 and 5 mm, each 30 % longer on its positive
side, written as the closed regular grids of bandwidth 8, 16, 32 and 64.
Each goes through -align_principal, which prints its margins and says on
standard error, with a share of the surface, when a bump or a dent of a
tenth of the radius of the sphere of the surface's area turns its pose
half round.

Then, on each surface of a structure, COPIES copies (16 by default,
POSE_MESH_COPIES=k) carry such a bump, a Gaussian of sigma four heights
along the normals, centred at the same places of space on every surface
(the vertex nearest each of COPIES vertices of the surface as made, drawn
seeded); each copy goes through -align_principal, and the rotation that
best lays it on the surface aligned (same vertex ids) says whether the
bump turned the pose half round.

Prints per surface: faces, the margins, the share the word gave (none when
it said nothing) and the copies turned half round.

    pose_mesh_check.py path/to/gyrant [work folder, default /tmp/pose_mesh] [names...]
"""
import os
import re
import subprocess
import sys

import nibabel
import numpy as np
from scipy import ndimage
from skimage import measure

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import group_route as route  # noqa: E402  (its mesh reading and writing)
import make_surfaces as made  # noqa: E402  (the atlas and its masks)

MARGINS = re.compile(r"^margins along x, y, z \(third over second moment\): (\S+) (\S+) (\S+)$",
                     re.M)
SHARE = re.compile(r"turns the pose, or all but turns it, at (\S+) % of the surface")


def half_voxel(name, sigma):
    """The structure's surface by marching cubes at half-voxel steps."""
    atlas, label = made.structure(name)
    img = nibabel.load(os.path.join(made.TEMPLATES, atlas))
    mask = ndimage.binary_fill_holes(made.largest_component(np.asarray(img.dataobj) == label))
    smooth = ndimage.gaussian_filter(np.pad(mask.astype(np.float64), 3), sigma)
    fine = ndimage.zoom(smooth, 2, order=1)
    spacing = (np.array(smooth.shape) - 1) / (np.array(fine.shape) - 1)
    verts, faces, _, _ = measure.marching_cubes(fine, 0.5, spacing=tuple(spacing))
    verts, faces = made.largest_mesh_component(verts, faces)
    world = (verts - 3.0) @ img.affine[:3, :3].T + img.affine[:3, 3]
    tri = world[faces]
    if np.sum(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2]))) < 0:
        faces = faces[:, ::-1]
    return world, faces


def egg_grid(gyrant, work, bw):
    grid, closed = os.path.join(work, "grid.m"), os.path.join(work, "closed.m")
    subprocess.run([gyrant, "-regularsphere", str(bw), grid], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([gyrant, "-close_spherical_shape", str(bw), grid, closed], check=True,
                   stdout=subprocess.DEVNULL)
    verts, faces, _ = route.read_m(closed)
    verts = verts * np.array([20.0, 10.0, 5.0]) * np.where(verts > 0, 1.3, 1.0)
    return verts, faces


def aligned(gyrant, work, verts, faces, tag):
    src, out = os.path.join(work, tag + ".m"), os.path.join(work, tag + "_aligned.m")
    route.write_m(src, verts - verts.mean(0), faces, "%.9g")
    run = subprocess.run([gyrant, "-align_principal", src, out], check=True,
                         capture_output=True, text=True)
    margins = [float(x) for x in MARGINS.search(run.stdout).groups()]
    share = SHARE.search(run.stderr)
    pose = route.read_m(out)[0]
    os.remove(src)
    os.remove(out)
    return pose, margins, float(share.group(1)) if share else None


def turned(a, b):
    """Whether the rotation that best lays a on b (rows matched) exceeds 90 degrees."""
    x, y = a - a.mean(0), b - b.mean(0)
    u, _, vt = np.linalg.svd(x.T @ y)
    if np.linalg.det(u @ vt) < 0:
        u[:, -1] *= -1
    return np.trace(u @ vt) < 1


def report(tag, faces, margins, share, turns=""):
    print("%-22s %7d  %9.4f %9.4f %9.4f  %-6s %s" % (
        tag, len(faces), margins[0], margins[1], margins[2],
        "none" if share is None else "%.1f%%" % share, turns), flush=True)


def surfaces(gyrant, work, name, sigma):
    plain = os.path.join(work, name + ".m")
    if not os.path.exists(plain):
        subprocess.run([sys.executable, os.path.join(HERE, "make_surfaces.py"), "--sigma",
                        str(sigma), work, name], check=True, stdout=subprocess.DEVNULL)
    verts, faces, _ = route.read_m(plain)
    yield "as made", verts, faces
    split, quarter = os.path.join(work, "split.m"), os.path.join(work, "quarter.m")
    subprocess.run([gyrant, "-subdivision", plain, split, "0"], check=True,
                   stdout=subprocess.DEVNULL)
    yield "split", *route.read_m(split)[:2]
    subprocess.run([gyrant, "-simplify", plain, str(len(faces) // 4), quarter], check=True,
                   stdout=subprocess.DEVNULL)
    yield "a quarter", *route.read_m(quarter)[:2]
    yield "half-voxel", *half_voxel(name, sigma)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    gyrant = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/pose_mesh"
    names = sys.argv[3:] or ["Amygdala_L", "Amygdala_R"]
    sigma = float(os.environ.get("SIGMA", "1.0"))
    copies = int(os.environ.get("POSE_MESH_COPIES", "16"))
    os.makedirs(work, exist_ok=True)
    print("%-22s %7s  %29s  %-6s %s" % ("surface", "faces", "margins x, y, z", "share",
                                        "bumps turning the pose"))
    for bw in (8, 16, 32, 64):
        verts, faces = egg_grid(gyrant, work, bw)
        _, margins, share = aligned(gyrant, work, verts, faces, "egg")
        report("egg, bw %d" % bw, faces, margins, share)
    for name in names:
        places = None
        for kind, verts, faces in surfaces(gyrant, work, name, sigma):
            home, margins, share = aligned(gyrant, work, verts, faces, name + "_pose")
            cross = np.cross(verts[faces[:, 1]] - verts[faces[:, 0]],
                             verts[faces[:, 2]] - verts[faces[:, 0]])
            height = 0.1 * np.sqrt(0.5 * np.linalg.norm(cross, axis=1).sum() / (4 * np.pi))
            sigma_bump = 4 * height
            if places is None:
                places = verts[np.random.default_rng(0).integers(len(verts), size=copies)]
            normals = route.vertex_normals(verts, faces)
            count = 0
            for k, place in enumerate(places):
                centre = verts[np.argmin(np.sum((verts - place) ** 2, axis=1))]
                d2 = np.sum((verts - centre) ** 2, axis=1)
                h = height * np.exp(-d2 / (2 * sigma_bump ** 2)) * (d2 <= (2.5 * sigma_bump) ** 2)
                copy, _, _ = aligned(gyrant, work, verts + normals * h[:, None], faces,
                                     "%s_%d" % (name, k))
                count += turned(copy, home)
            report("%s, %s" % (name, kind), faces, margins, share,
                   "%d of %d (%.2f mm high)" % (count, copies, height))


if __name__ == "__main__":
    main()
