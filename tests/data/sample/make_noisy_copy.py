#!/usr/bin/python3
"""A noisy copy of precuneus_L_1500.m, made once by this script: every
coordinate moved by a normal draw of 0.15 mm (numpy's default generator,
seed 32), written with six decimals, the vertex ids and faces kept.

    make_noisy_copy.py [OUTDIR]

Writes precuneus_L_1500_noisy.m into OUTDIR (this script's folder by
default). Needs python3-numpy.
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else here
rng = np.random.default_rng(32)
lines = ["# precuneus_L_1500.m with every coordinate moved by N(0, 0.15 mm), seed 32",
         "# (tests/data/sample/make_noisy_copy.py): its progressive map comes out folded."]
with open(os.path.join(here, "precuneus_L_1500.m")) as f:
    for line in f:
        if line.startswith("#"):
            continue
        t = line.split()
        if t and t[0] == "Vertex":
            p = np.array([float(x) for x in t[2:5]]) + rng.normal(0.0, 0.15, 3)
            lines.append(" ".join(["Vertex", t[1]] + ["%.6f" % x for x in p] + t[5:]))
        else:
            lines.append(line.rstrip("\n"))
with open(os.path.join(out, "precuneus_L_1500_noisy.m"), "w") as f:
    f.write("\n".join(lines) + "\n")
