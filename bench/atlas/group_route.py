#!/usr/bin/python3
"""The group comparison of the README on atlas structures: does it find a
change where there is one and nowhere else?

For each structure (putamen_L, amygdala_L, pallidum_L by default, made by
make_surfaces.py), 8 subjects, each a copy of the structure's mesh whose
vertices move along the surface's normal (smoothed over 2 mm) by a bump of
1 mm (a Gaussian of sigma 4 mm, always at the same place: the vertex
farthest along the axis of least spread, a broad face) and by three bumps
of 0.3 mm, outward or inward, of the same sigma at random vertices, then
moved by a random rigid motion (any turn, a shift of a few mm). Seeded:
the same subjects every run (GROUP_ROUTE_SEED=k draws another group;
GROUP_ROUTE_AXIS=1 or 2 puts the bump on the axis of middle or greatest
spread; GROUP_ROUTE_NEW_ONLY=1 leaves out the route given before, the slow
part).

Each group is run through
  - the README's route: each subject laid on the template (the structure
    itself) by -align_rigid, then -store_att_ray_disp at the template's
    vertices; and the measure alone, on the subjects before their motion;
  - the same distances measured from the template's grid of bandwidth 32
    through -spheremap (the grid's own normals);
  - the route the README gave before: each subject through -spheremap,
    -regularsample 32, -close_spherical_shape 32, -crosscor 32 with the
    template's grid, then -store_att_disp against the template's open grid,
    on the subjects as moved and before their motion;
  - the true field: each subject's bumps at the points measured;
and tabulo -tstat and -tthresh (two-sided p < 0.001 with 7 degrees of
freedom: |t| >= 5.408). The table gives the peak of the mean distance (its
height, against the true mean's peak, and its distance from the bump's
centre), the vertices farther than 3 sigma (12 mm) from the centre whose t
passes, of how many, those nearer, and the RMS difference from the true
field over every vertex and subject.

    group_route.py path/to/build [work folder, default /tmp/group_route] [names...]

path/to/build holds gyrant and tools/tabulo/tabulo.
"""
import os
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SUBJECTS = 8
BUMP, SIGMA, NOISE_BUMPS, NOISE_HEIGHT = 1.0, 4.0, 3, 0.3
T_TWO_SIDED = 5.408  # t of 7 degrees of freedom at two-sided p = 0.001
BW = 32


def read_m(path):
    ids, verts, faces = {}, [], []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "Vertex":
                ids[int(parts[1])] = len(verts)
                verts.append([float(x) for x in parts[2:5]])
            elif parts[0] == "Face":
                faces.append([int(x) for x in parts[2:5]])
    faces = np.array([[ids[i] for i in f] for f in faces])
    order = sorted(ids)  # per-vertex arrays run in ascending id
    return np.array(verts), faces, np.array([ids[i] for i in order])


def write_m(path, verts, faces, number="%.6f"):
    line = "Vertex %%d %s %s %s\n" % (number, number, number)
    with open(path, "w") as f:
        for i, v in enumerate(verts):
            f.write(line % (i + 1, v[0], v[1], v[2]))
        for i, t in enumerate(faces):
            f.write("Face %d %d %d %d\n" % (i + 1, t[0] + 1, t[1] + 1, t[2] + 1))


def vertex_normals(verts, faces):
    n = np.zeros_like(verts)
    cross = np.cross(verts[faces[:, 1]] - verts[faces[:, 0]], verts[faces[:, 2]] - verts[faces[:, 0]])
    for k in range(3):
        np.add.at(n, faces[:, k], cross)
    return n / np.linalg.norm(n, axis=1)[:, None]


def bumps(points, centres, heights):
    h = np.zeros(len(points))
    for c, a in zip(centres, heights):
        h += a * np.exp(-np.sum((points - c) ** 2, axis=1) / (2 * SIGMA ** 2))
    return h


def random_turn(rng):
    q = rng.normal(size=4)
    w, x, y, z = q / np.linalg.norm(q)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def run(*args):
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        raise SystemExit("%s failed: %s" % (" ".join(args), r.stderr))
    return r.stdout


def floats(path):
    return np.fromfile(path, dtype="<f4")


def t_stat(stack):
    return stack.mean(0) * np.sqrt(len(stack)) / stack.std(0, ddof=1)


def figures(name, disp, points, truth, centre):
    """A table row: the mean's peak (its height against the true mean's peak,
    its distance from the bump's centre), the far and near vertices whose t
    passes, and the RMS difference from the true field."""
    true = np.array([bumps(points, cs, hs) for cs, hs in truth])
    mean = disp.mean(0)
    peak = int(np.argmax(mean))
    far = np.linalg.norm(points - centre, axis=1) > 3 * SIGMA
    passed = np.abs(t_stat(disp)) >= T_TWO_SIDED
    return "| %s | %.3f (%.2f) | %.2f | %d of %d (%.2f %%) | %d | %.3f |" % (
        name, mean[peak], mean[peak] / true.mean(0).max(), np.linalg.norm(points[peak] - centre),
        np.sum(passed & far), np.sum(far), 100.0 * np.sum(passed & far) / np.sum(far),
        np.sum(passed & ~far), np.sqrt(np.mean((disp - true) ** 2)))


def structure(gyrant, tabulo, work, name, seed):
    src = os.path.join(work, name + ".m")
    if not os.path.exists(src):
        subprocess.run([sys.executable, os.path.join(HERE, "make_surfaces.py"), work, name],
                       check=True, stdout=subprocess.DEVNULL)
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    verts, faces, order = read_m(src)
    # Each subject is a copy of the template's mesh whose vertices the bumps
    # move along the surface's normal, smoothed over 2 mm so that a crease
    # of the marching-cubes surface does not fold over itself.
    raw = vertex_normals(verts, faces)
    normals = np.zeros_like(raw)
    for i, v in enumerate(verts):
        near = np.sum((verts - v) ** 2, axis=1) < 4.0
        normals[i] = raw[near].sum(0)
    normals /= np.linalg.norm(normals, axis=1)[:, None]
    rng = np.random.default_rng(seed)
    # The bump sits on a broad face: the vertex farthest along the axis of
    # least spread.
    centred = verts - verts.mean(0)
    axes = np.linalg.eigh(centred.T @ centred)[1]
    axis = int(os.environ.get("GROUP_ROUTE_AXIS", "0"))  # eigh: ascending spread
    centre = verts[int(np.argmax(centred @ axes[:, axis]))]
    write_m(os.path.join(d, "template.m"), verts, faces)
    truth = []
    for s in range(1, SUBJECTS + 1):
        others = verts[rng.integers(0, len(verts), NOISE_BUMPS)]
        cs = [centre] + list(others)
        hs = [BUMP] + list(NOISE_HEIGHT * rng.choice([-1.0, 1.0], NOISE_BUMPS))
        posed = verts + normals * bumps(verts, cs, hs)[:, None]
        turn, shift = random_turn(rng), rng.normal(scale=5.0, size=3)
        write_m(os.path.join(d, "subject_%d.m" % s), posed @ turn.T + shift, faces)
        # The same subject in the template's pose: the route given before
        # had no step that undoes a motion, so it is also run given each
        # subject's pose exactly.
        write_m(os.path.join(d, "posed_%d.m" % s), posed, faces)
        truth.append((cs, hs))

    os.chdir(d)
    # The README's route, at the template's vertices.
    t0 = time.time()
    for s in range(1, SUBJECTS + 1):
        run(gyrant, "-align_rigid", "template.m", "subject_%d.m" % s, "aligned_%d.m" % s)
        run(gyrant, "-store_att_ray_disp", "template.m", "aligned_%d.m" % s, "subject_%d.raw" % s)
    new_time = (time.time() - t0) / SUBJECTS
    raws = ["subject_%d.raw" % s for s in range(1, SUBJECTS + 1)]
    run(tabulo, "-tstat", "-float", *raws, "t.raw")
    run(tabulo, "-tthresh", str(T_TWO_SIDED), "-float", *raws, "outward.raw")
    run(tabulo, "-tthresh", str(-T_TWO_SIDED), "-float", *raws, "inward.raw")
    at = verts[order]
    new = np.array([floats(r) for r in raws])
    # tabulo's t and thresholds agree with the t computed here.
    marked = (floats("outward.raw") + floats("inward.raw")) > 0
    assert np.array_equal(marked, np.abs(floats("t.raw")) >= T_TWO_SIDED)
    # The measure alone: each subject in the template's pose, no fit.
    for s in range(1, SUBJECTS + 1):
        run(gyrant, "-store_att_ray_disp", "template.m", "posed_%d.m" % s, "posed_%d.raw" % s)
    posed = np.array([floats("posed_%d.raw" % s) for s in range(1, SUBJECTS + 1)])
    # The same distances from the template's grid through its map.
    run(gyrant, "-spheremap", "template.m", "template_sphere.m")
    run(gyrant, "-regularsample", str(BW), "template_sphere.m", "template.m", "template_open.m")
    run(gyrant, "-close_spherical_shape", str(BW), "template_open.m", "template_grid.m")
    grid, _, grid_order = read_m("template_grid.m")
    grid = grid[grid_order]
    for s in range(1, SUBJECTS + 1):
        run(gyrant, "-store_att_ray_disp", "template_grid.m", "aligned_%d.m" % s, "grid_%d.raw" % s)
    on_grid = np.array([floats("grid_%d.raw" % s) for s in range(1, SUBJECTS + 1)])

    def before(prefix):
        old = []
        for s in range(1, SUBJECTS + 1):
            sub = "%s_%d.m" % (prefix, s)
            run(gyrant, "-spheremap", sub, "sphere_%d.m" % s)
            run(gyrant, "-regularsample", str(BW), "sphere_%d.m" % s, sub, "open_%d.m" % s)
            run(gyrant, "-close_spherical_shape", str(BW), "open_%d.m" % s, "closed_%d.m" % s)
            run(gyrant, "-crosscor", str(BW), "template_grid.m", "closed_%d.m" % s,
                "turned_%d.m" % s)
            run(gyrant, "-store_att_disp", "turned_%d.m" % s, "template_open.m", "old_%d.raw" % s)
            old.append(floats("old_%d.raw" % s))
        return np.array(old)

    t0 = time.time()
    old_moved = before("subject") if not os.environ.get("GROUP_ROUTE_NEW_ONLY") else None
    old_time = (time.time() - t0) / SUBJECTS
    old_posed = before("posed") if not os.environ.get("GROUP_ROUTE_NEW_ONLY") else None
    open_grid = grid[:4 * BW * BW]
    rows = [figures(name + ": README route", new, at, truth, centre),
            figures(name + ": its measure alone, subjects in the template's pose", posed, at,
                    truth, centre),
            figures(name + ": README route measured from the template's grid", on_grid, grid,
                    truth, centre)]
    if old_moved is not None:
        rows += [figures(name + ": before, subjects as moved", old_moved, open_grid, truth,
                         centre),
                 figures(name + ": before, each subject's motion undone", old_posed, open_grid,
                         truth, centre)]
    truth_at = np.array([bumps(at, cs, hs) for cs, hs in truth])
    rows.append(figures(name + ": true field", truth_at, at, truth, centre))
    print("\n".join(rows), flush=True)
    # How far the fit leaves each subject from its true pose: the aligned
    # vertices against the same subject's in the template's pose.
    off = []
    for s in range(1, SUBJECTS + 1):
        aligned, _, by_id = read_m("aligned_%d.m" % s)
        truly, _, truly_by_id = read_m("posed_%d.m" % s)
        off.append(np.sum((aligned[by_id] - truly[truly_by_id]) ** 2, axis=1))
    fit_off = float(np.sqrt(np.mean(off)))
    print("<!-- %s: %d vertices; per subject %.2f s (README route), %.2f s (before); "
          "the fit is off by %.4f mm (RMS over the vertices and subjects) -->"
          % (name, len(verts), new_time, old_time, fit_off), flush=True)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "/tmp/group_route")
    names = sys.argv[3:] or ["putamen_L", "amygdala_L", "pallidum_L"]
    os.makedirs(work, exist_ok=True)
    gyrant = os.path.join(build, "gyrant")
    tabulo = os.path.join(build, "tools", "tabulo", "tabulo")
    print("| route | peak of the mean (mm; against the true mean's) | "
          "peak from the bump's centre (mm) | far vertices passing (> 12 mm) | "
          "near vertices passing | RMS difference from the true field (mm) |")
    print("|---|---|---|---|---|---|")
    for name in names:
        # A seed of the structure's own, so that it gets the same subjects
        # whatever else is run.
        seed = 78 + sum(ord(c) for c in name) + int(os.environ.get("GROUP_ROUTE_SEED", "0"))
        structure(gyrant, tabulo, work, name, seed)


if __name__ == "__main__":
    main()
