#!/usr/bin/python3
"""Does -crosscor find the turn of the sphere between a structure's grid and
a subject's, and does it say when it matched worse than no turn?

For each structure (the seven of the third study by default: Amygdala_R,
Pallidum_R, Cingulum_Mid_L, Cerebelum_6_R, Lingual_R, Frontal_Sup_L,
Precentral_R; surfaces of make_surfaces.py with a Gaussian of 1 voxel,
Lingual_R 1.5), SUBJECTS subjects with a 1 mm bump (sigma 4 mm, at a random
vertex) and as many with N(0, 0.05 mm) noise on every coordinate (3 each by
default, CROSSCOR_SUBJECTS=k), each then moved by a turn of 10 to 30 degrees
about a random axis and a shift of up to 20 mm (seeded). The structure and
every subject go through -spheremap, -regularsample 32 and
-close_spherical_shape 32; then -crosscor 32 with the structure's grid
first. Per subject it prints the angle of the turn found, from no turn (the
turn between two maps made in the surfaces' own frames, which follow a
moved surface) and from the subject's motion (the turn between maps that
followed the pose instead); the median distance of the turned grid's points,
moved back by the subject's known motion, from the structure's points of the
same id, and of the subject's grid's points unturned; the correlations
-crosscor prints (distance from the centre, conformal factor: turned, with
no turn) and whether it said the turn matched worse. Grids already made in
the work folder are used again (CROSSCOR_REMAP=1 makes them anew).

    crosscor_check.py path/to/gyrant [work folder, default /tmp/crosscor_check] [names...]

JOBS=k subjects at once (default 2).
"""
import os
import re
import subprocess
import sys
from multiprocessing import Pool

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import group_route as route  # noqa: E402  (its mesh reading and turns)

NAMES = ["Amygdala_R", "Pallidum_R", "Cingulum_Mid_L", "Cerebelum_6_R", "Lingual_R",
         "Frontal_Sup_L", "Precentral_R"]
SIGMAS = {"Lingual_R": "1.5"}
BUMP, SIGMA, NOISE = 1.0, 4.0, 0.05
BW = "32"
CORRELATION = re.compile(r"^correlation of the (.+): (\S+) turned, (\S+) with no turn$", re.M)


def write_m(path, verts, faces):
    route.write_m(path, verts, faces, "%.9g")


def grid(gyrant, stem):
    """stem.m -> stem_grid.m, the closed bw-32 grid through its own map (kept
    from an earlier run: the subjects are the same every run)."""
    if os.path.exists(stem + "_grid.m") and os.environ.get("CROSSCOR_REMAP") != "1":
        return stem + "_grid.m"
    route.run(gyrant, "-spheremap", stem + ".m", stem + "_sphere.m")
    route.run(gyrant, "-regularsample", BW, stem + "_sphere.m", stem + ".m", stem + "_open.m")
    route.run(gyrant, "-close_spherical_shape", BW, stem + "_open.m", stem + "_grid.m")
    return stem + "_grid.m"


def euler(alpha, beta, gamma):
    """The turn Rz(alpha) Y(beta) Rz(gamma) that the Euler angles stand for."""
    def rz(t):
        return np.array([[np.cos(t), -np.sin(t), 0], [np.sin(t), np.cos(t), 0], [0, 0, 1]])
    y = np.array([[np.cos(beta), 0, -np.sin(beta)], [0, 1, 0], [np.sin(beta), 0, np.cos(beta)]])
    return rz(alpha) @ y @ rz(gamma)


def degrees(r):
    return np.degrees(np.arccos(np.clip((np.trace(r) - 1) / 2, -1, 1)))


def subject(args):
    gyrant, work, name, kind, k, template_grid = args
    verts, faces, _ = route.read_m(os.path.join(work, name + ".m"))
    rng = np.random.default_rng(1000 * k + (0 if kind == "bump" else 500) + sum(map(ord, name)))
    if kind == "bump":
        normals = route.vertex_normals(verts, faces)
        centre = verts[rng.integers(len(verts))]
        h = BUMP * np.exp(-np.sum((verts - centre) ** 2, axis=1) / (2 * SIGMA ** 2))
        shape = verts + normals * h[:, None]
    else:
        shape = verts + rng.normal(0.0, NOISE, verts.shape)
    axis = rng.normal(size=3)
    axis /= np.linalg.norm(axis)
    angle = np.radians(rng.uniform(10, 30))
    cross = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    turn = np.eye(3) + np.sin(angle) * cross + (1 - np.cos(angle)) * cross @ cross
    shift = rng.uniform(-1, 1, 3)
    shift *= rng.uniform(0, 20) / np.linalg.norm(shift)
    centroid = verts.mean(0)
    moved = (shape - centroid) @ turn.T + centroid + shift
    stem = os.path.join(work, "%s_%s%d" % (name, kind, k))
    write_m(stem + ".m", moved, faces)
    g = grid(gyrant, stem)
    run = subprocess.run([gyrant, "-crosscor", BW, template_grid, g, stem + "_turned.m",
                          stem + "_angles.txt"], capture_output=True, text=True, check=True)
    a, b, c = np.loadtxt(stem + "_angles.txt")
    found = euler(a, b, c)
    # The subject's grid points moved back by its known motion: a right turn
    # lays each on the template's point of the same id (to the bump or the
    # noise and the maps' own difference).
    def back(points):
        return (points - centroid - shift) @ turn + centroid
    t = route.read_m(template_grid)[0]
    s = back(route.read_m(g)[0])
    o = back(route.read_m(stem + "_turned.m")[0])
    n = len(o)
    turned = np.median(np.linalg.norm(o - t[:n], axis=1))
    unturned = np.median(np.linalg.norm(s[:n] - t[:n], axis=1))
    # Maps that followed the pose would differ by the motion's turn, either
    # way round as the grid reads it.
    from_motion = min(degrees(found @ turn.T), degrees(found @ turn))
    return ("%-14s %-5s %d  turn %6.1f deg (%6.1f from the motion)  grid %6.2f mm (%6.2f "
            "unturned)  %s%s" % (
                name, kind, k, degrees(found), from_motion, turned, unturned,
                "  ".join("%s %s/%s" % (m[0].split()[0], m[1], m[2])
                          for m in CORRELATION.findall(run.stdout)),
                "  WARNED" if run.stderr.strip() else ""))


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    gyrant = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/crosscor_check"
    names = sys.argv[3:] or NAMES
    count = int(os.environ.get("CROSSCOR_SUBJECTS", "3"))
    os.makedirs(work, exist_ok=True)
    jobs = []
    for name in names:
        src = os.path.join(work, name + ".m")
        if not os.path.exists(src):
            subprocess.run([sys.executable, os.path.join(HERE, "make_surfaces.py"), "--sigma",
                            SIGMAS.get(name, "1.0"), work, name], check=True,
                           stdout=subprocess.DEVNULL)
        template_grid = grid(gyrant, os.path.join(work, name))
        jobs += [(gyrant, work, name, kind, k, template_grid)
                 for kind in ("bump", "noise") for k in range(count)]
    with Pool(int(os.environ.get("JOBS", "2"))) as pool:
        for line in pool.imap(subject, jobs):
            print(line, flush=True)


if __name__ == "__main__":
    main()
