#!/usr/bin/python3
"""Measures how the raw array readers tell a plain array from other files.

Generates, with a fixed seed, many arrays of the kinds users keep as raw
float32 (p-values down to 1e-30, labels, masks, curvature with NaN marks,
values near 1e-8 and 1e8, thickness, coordinates, whole numbers, subnormal
tails, magnitudes past 1e15, arrays whose first value is any power of two,
-2 4 0 1 and 2.0 or -2.0 followed by zeros or small whole numbers), writes
each as the readers want it (little-endian float32) and as numpy and other
tools write it otherwise (big-endian float32, float64 of either order,
compressed by lzma, xz, gzip and bzip2, text as UTF-16 and UTF-32 without a
mark), and runs bench_array_layouts over them all. Prints, per kind of file,
how many were refused (a plain array refused is a false refusal) and how
many of the others were named, and what for.

    python3 bench/arrays/measure_layouts.py build/bench/bench_array_layouts [seed]
"""

import bz2
import collections
import gzip
import lzma
import os
import subprocess
import sys
import tempfile

import numpy as np

SIZES = (4, 8, 31, 66, 258, 1026, 4098, 16386, 100000)


def kinds(rng, n):
    """(name, float64 values) of the kinds of arrays users keep."""
    out = []
    out.append(("p-values", rng.random(n)))
    out.append(("p-values to 1e-30", 10.0 ** -rng.uniform(0, 30, n)))
    k = int(rng.choice([1, 2, 5, 20, 116, 1000]))
    runs = np.repeat(rng.integers(0, k + 1, n // 8 + 1), 8)[:n]
    out.append(("labels", runs.astype(float)))
    out.append(("labels, scattered", rng.integers(0, k + 1, n).astype(float)))
    out.append(("mask", (rng.random(n) < rng.choice([0.01, 0.2, 0.5, 0.9])).astype(float)))
    mask_runs = np.repeat(rng.random(n // 16 + 1) < 0.3, 16)[:n].astype(float)
    out.append(("mask in runs", mask_runs))
    curv = rng.normal(0, rng.choice([0.01, 0.1, 1.0]), n)
    out.append(("curvature", curv.copy()))
    c = curv.copy()
    c[rng.random(n) < rng.choice([0.01, 0.2])] = np.nan
    out.append(("curvature with NaN", c))
    c = curv.copy()
    c[::5] = np.nan
    out.append(("curvature, every fifth NaN", c))
    out.append(("near 1e-8", 1e-8 * rng.lognormal(0, 1, n)))
    out.append(("near 1e8", 1e8 * rng.lognormal(0, 1, n)))
    mix = np.where(rng.random(n) < 0.5, 1e-8, 1e8) * rng.lognormal(0, 0.5, n)
    out.append(("near 1e-8 and 1e8", mix))
    out.append(("thickness", rng.uniform(1, 5, n)))
    out.append(("coordinates", rng.uniform(-100, 100, n)))
    out.append(("whole numbers", np.arange(1, n + 1, dtype=float)))
    out.append(("halves", np.round(rng.uniform(-50, 50, n) * 2) / 2))
    out.append(("one decimal", np.round(rng.uniform(0, 1, n), 1)))
    out.append(("exp tail (subnormals)", np.exp(-0.1 * np.arange(n) * (1200.0 / max(n, 1)))))
    out.append(("past 1e15", 10.0 ** rng.uniform(15, 30, n) * rng.choice([-1, 1], n)))
    # Smooth fields sampled on the regular sphere, whose symmetry repeats
    # values (the grid of bandwidth bw has 4 bw^2 points).
    bw = max(2, int(round(np.sqrt(n / 4.0))))
    j, k = np.divmod(np.arange(4 * bw * bw), 2 * bw)
    theta = np.pi * (2 * j + 1) / (4.0 * bw)
    phi = np.pi * k / bw
    x, y, z = np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), -np.cos(theta)
    fields = [x + z, x * y, np.sin(3 * theta) * np.cos(2 * phi), z, np.round(4 * x) / 4]
    out.append(("a field on the regular grid", fields[int(rng.integers(0, len(fields)))]))
    out.append(("few distinct values", rng.choice([0.1, 0.3, 0.7, 1.5, -2.25], n)[: n]))
    e = int(rng.integers(-149, 128))
    first = rng.normal(0, 1, n)
    first[0] = float(rng.choice([-1, 1])) * 2.0 ** e
    out.append(("first value a power of two", first))
    heads = [[-2.0, 4.0, 0.0, 1.0], [2.0], [-2.0], [2.0, 0.0], [-2.0, 1.0]]
    head = heads[int(rng.integers(0, len(heads)))]
    tail = rng.choice([0, 1])
    rest = np.zeros(n) if tail == 0 else rng.integers(0, 4, n).astype(float)
    rest[: min(len(head), n)] = head[: min(len(head), n)]
    out.append(("-2 4 0 1, 2.0 or -2.0, then zeros or small whole numbers", rest))
    return out


def lzma_alone_header(b):
    """Whether the bytes begin as the 13-byte header of an LZMA-alone stream
    would (the check a header alone allows), as a plain array may."""
    if len(b) < 14 or b[0] >= 225 or b[13] != 0 or b[0] % 9 + (b[0] // 9) % 5 > 4:
        return False
    dictionary = int.from_bytes(b[1:5], "little")
    known = dictionary == 0xFFFFFFFF or any(
        dictionary in (1 << n, (1 << n) + (1 << (n - 1))) for n in range(12, 32))
    size = b[5:13]
    return known and (size == b"\xff" * 8 or (b[9] < 0x40 and size[5:] == b"\0\0\0"))


def compressions():
    return [
        ("lzma", lambda d: lzma.compress(d, format=lzma.FORMAT_ALONE)),
        ("lzma -0", lambda d: lzma.compress(d, format=lzma.FORMAT_ALONE, preset=0)),
        ("lzma -9e", lambda d: lzma.compress(d, format=lzma.FORMAT_ALONE,
                                             preset=9 | lzma.PRESET_EXTREME)),
        ("lzma lc0 lp0 pb0", lambda d: lzma.compress(
            d, format=lzma.FORMAT_ALONE,
            filters=[{"id": lzma.FILTER_LZMA1, "lc": 0, "lp": 0, "pb": 0,
                      "dict_size": 3 << 22}])),
        ("xz", lambda d: lzma.compress(d, format=lzma.FORMAT_XZ)),
        ("gzip", lambda d: gzip.compress(d)),
        ("bzip2", lambda d: bz2.compress(d)),
    ]


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench/arrays/measure_layouts.py build/bench/bench_array_layouts [seed]")
    probe = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 2024
    rng = np.random.default_rng(seed)
    rows = []  # (kind of file, array kind, size, path)
    headers = collections.Counter()
    with tempfile.TemporaryDirectory() as d:
        count = 0

        def put(kind, what, n, data, telling):
            nonlocal count
            if kind == "float32, this order" and lzma_alone_header(data):
                headers[what] += 1
            path = os.path.join(d, "%d.raw" % count)
            count += 1
            with open(path, "wb") as f:
                f.write(data)
            rows.append((kind, what, n, path, telling))

        for rep in range(12):
            for n in SIZES:
                if n == 100000 and rep % 4:
                    continue
                for what, v in kinds(rng, n):
                    f = v.astype("<f4")
                    telling = int(np.count_nonzero(np.isfinite(f) & (f != 0)))
                    put("float32, this order", what, n, v.astype("<f4").tobytes(), telling)
                    put("float32 big-endian", what, n, v.astype(">f4").tobytes(), telling)
                    put("float64", what, n, v.astype("<f8").tobytes(), telling)
                    put("float64 big-endian", what, n, v.astype(">f8").tobytes(), telling)
                    if rep == 0:
                        for name, pack in compressions():
                            put("compressed " + name, what, n, pack(v.astype("<f4").tobytes()),
                                telling)
                    if rep == 0 and n <= 1026:
                        text = "".join("%.6f\n" % x for x in v)
                        put("text UTF-32, no mark", what, n, text.encode("utf-32-le"), telling)
                        put("text UTF-16, no mark", what, n, text.encode("utf-16-le"), telling)
        names = [r[3] for r in rows]
        said = {}
        for i in range(0, len(names), 500):
            run = subprocess.run([probe] + names[i : i + 500], capture_output=True, text=True)
            sys.stderr.write(run.stderr)
            for line in run.stdout.splitlines():
                path, _, message = line.partition("\t")
                said[path] = message
    tally = collections.defaultdict(collections.Counter)
    small = collections.defaultdict(collections.Counter)
    for kind, what, n, path, telling in rows:
        message = said.get(path, "?")
        if message == "":
            verdict = "read as an array"
        elif "compressed (" in message:
            verdict = "named " + message[message.index("compressed (") :].split(")")[0] + ")"
        elif "other byte order" in message:
            verdict = "named: other byte order"
        elif "64-bit floats" in message:
            verdict = "named: 64-bit floats"
        elif " in UTF-" in message:
            verdict = "named: text in UTF-" + message.split(" in UTF-")[1][:2]
        else:
            verdict = "other: " + message
        (small if telling < 32 else tally)[kind][verdict] += 1
        if kind == "float32, this order" and message:
            print("FALSE REFUSAL: %s, %d values: %s" % (what, n, message))
        wanted = {"float32 big-endian": "other byte order", "float64": "64-bit floats",
                  "float64 big-endian": "64-bit floats"}.get(kind)
        if wanted and telling >= 32 and wanted not in message:
            print("MISSED OR MISNAMED: %s, %s, %d values: %s" % (kind, what, n, message))
    print("plain arrays that begin as an LZMA-alone header: %d (%s)" % (
        sum(headers.values()), ", ".join("%s %d" % kv for kv in sorted(headers.items()))))
    for title, table in (("32 values or more that are neither zero nor marks", tally),
                         ("fewer such values", small)):
        print("\n%s:" % title)
        for kind in sorted(table):
            total = sum(table[kind].values())
            parts = ", ".join("%s %d" % (v, c) for v, c in sorted(table[kind].items()))
            print("  %-22s %5d files: %s" % (kind, total, parts))


if __name__ == "__main__":
    main()
