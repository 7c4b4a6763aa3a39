#!/usr/bin/env python3
"""How far demons runs chained through -prev_warp lie from one run.

    python3 bench/demons_chain_check.py BUILD_DIR [WORD ...] [-- OPTION ...]

On the grid of bandwidth 16 the target is fourteen bumps of alternating sign
and the template the target twisted about z by -12 degrees times z. For each
demons word (all four unless named; sigma 0.1 for the harmonic words, 1 with
-demon_iters 10 for the spatial ones, step 0.002 for -Demons_VSH and 0.2
for the others, tolerance 1e-5, and the options after "--"), the script
prints the largest angle (degrees) between the warped spheres of: 20 + 20
iterations chained through the field and through the warped sphere and the
run of 40; 20 + 1 and the run of 21; four runs of 10 and the run of 40; and
how far the run of 40 moves a grid point.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

BW = 16
N = 4 * BW * BW


def grid_point(i):
    j, k = divmod(i, 2 * BW)
    theta, phi = math.pi * (2 * j + 1) / (4 * BW), math.pi * k / BW
    return (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), -math.cos(theta))


def bumps(p):
    value = 0.0
    for k in range(14):
        z = 1 - 2 * (k + 0.5) / 14
        r, phi = math.sqrt(1 - z * z), k * math.pi * (3 - math.sqrt(5))
        c = (r * math.cos(phi), r * math.sin(phi), z)
        value += (1 if k % 2 == 0 else -1) * math.exp(6 * (sum(a * b for a, b in zip(p, c)) - 1))
    return value


def twist(p):
    a = -12 * math.pi / 180 * p[2]
    return (math.cos(a) * p[0] - math.sin(a) * p[1], math.sin(a) * p[0] + math.cos(a) * p[1], p[2])


def vertices(path):
    points = {}
    for line in open(path):
        if line.startswith("Vertex"):
            f = line.split()
            points[int(f[1])] = tuple(float(v) for v in f[2:5])
    return points


def angle(a, b):
    c = sum(x * y for x, y in zip(a, b)) / math.sqrt(sum(x * x for x in a) * sum(y * y for y in b))
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def apart(a, b):
    pa, pb = vertices(a), vertices(b)
    return max(angle(pa[i], pb[i]) for i in range(1, N + 1))


def main():
    argv = sys.argv[1:]
    options = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    gyrant = os.path.join(os.path.abspath(argv[0]), "gyrant")
    words = argv[1:] or ["-Demons_VSH", "-Demons_spatial", "-Demons_VSH2", "-Demons_spatial2"]
    os.chdir(tempfile.mkdtemp())
    points = [grid_point(i) for i in range(N)] + [(0, 0, -1), (0, 0, 1)]
    open("tar.raw", "wb").write(struct.pack("<%df" % len(points), *[bumps(p) for p in points]))
    open("tmp.raw", "wb").write(
        struct.pack("<%df" % len(points), *[bumps(twist(p)) for p in points]))
    for word in words:
        spatial = "spatial" in word
        sigma = "1" if spatial else "0.1"
        step = "0.002" if word.startswith("-Demons_VSH") and "2" not in word else "0.2"
        extra = (["-demon_iters", "10"] if spatial else []) + options

        def run(iters, out, prev=None):
            line = [gyrant, word, str(BW), sigma, "tar.raw", "tmp.raw", step, str(iters), "1e-5",
                    out + ".m", out + "_f.m"] + extra
            if prev:
                line += ["-prev_warp", prev]
            subprocess.run(line, capture_output=True, check=True)

        for iters in (20, 21, 40):
            run(iters, "w%d" % iters)
        run(20, "field", "w20_f.m")
        run(20, "sphere", "w20.m")
        run(1, "one", "w20_f.m")
        run(10, "q1")
        run(10, "q2", "q1_f.m")
        run(10, "q3", "q2.m")
        run(10, "q4", "q3_f.m")
        whole = vertices("w40.m")
        moved = max(angle(whole[i + 1], points[i]) for i in range(N))
        print("%s: 20+20 %.5f (field) %.5f (sphere) from 40; 20+1 %.5f from 21; 4 x 10 %.5f from "
              "40; 40 moves %.3f" % (word, apart("field.m", "w40.m"), apart("sphere.m", "w40.m"),
                                     apart("one.m", "w21.m"), apart("q4.m", "w40.m"), moved))


if __name__ == "__main__":
    main()
