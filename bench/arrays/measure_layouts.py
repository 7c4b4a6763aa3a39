#!/usr/bin/python3
"""Measures how the raw array readers tell a plain array from other files.

Generates, with a fixed seed, many arrays of the kinds users keep as raw
float32 (p-values down to 1e-30, labels, masks, curvature with NaN marks,
values near 1e-8 and 1e8, thickness, coordinates, whole numbers, subnormal
tails, magnitudes past 1e15, arrays whose first value is any power of two,
-2 4 0 1 and 2.0 or -2.0 followed by zeros or small whole numbers, normal
values with a share of them set to one subnormal mark or followed by a tail
down to 1e-45), writes each as the readers want it (little-endian float32)
and as numpy and other tools write it otherwise (big-endian float32,
float64 of either order, compressed by lzma, xz, gzip and bzip2, text as
UTF-16 and UTF-32 without a mark), and runs bench_array_layouts over them
all. Prints, per kind of file, how many were refused (a plain array refused
is a false refusal) and how many of the others were named, and what for.

Then arrays of integers (labels, masks, ids, counts, FreeSurfer's
subcortical labels, values of either sign) as numpy writes them in every
width and order (int16, uint16, int32, int64, each little- and big-endian),
given to the float readers and, with 32-bit integers of any values, to
tabulo -int's; LZMA-alone streams (`lzma -c`, numpy arrays through
Python's lzma at presets 0 and 6 and with properties lc0 lp0 pb0, with and
without their size) cut at every length; and the marked and tailed arrays
by the share of marks: how many are told right, named otherwise or read.

    python3 bench/arrays/measure_layouts.py build/bench/bench_array_layouts [seed [parts]]

parts: any of floats,integers,cuts,marks (all by default).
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
    share = float(rng.choice([0.05, 0.2, 0.5, 0.8]))
    marked = rng.normal(0, 1, n)
    marked[rng.random(n) < share] = 1e-40
    out.append(("normal, a share set to a subnormal mark", marked))
    tailed = rng.normal(0, 1, n)
    length = int(share * n)
    tailed[n - length :] = np.logspace(-30, -45, length)
    out.append(("normal, a tail down to 1e-45", tailed))
    return out


SHARES = (0.0, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 0.8, 0.85, 0.9, 0.95)


def marked(rng, n, share, tail):
    """Normal values with `share` of them set to the mark 1e-40 (at random
    places) or, `tail`, the last `share` of them decaying from 1e-30 to
    1e-45."""
    v = rng.normal(0, 1, n)
    if tail:
        length = int(round(share * n))
        if length:
            v[n - length :] = np.logspace(-30, -45, length)
    else:
        v[rng.permutation(n)[: int(round(share * n))]] = 1e-40
    return v


ASEG = np.array([10, 11, 12, 13, 17, 18, 26, 28, 49, 50, 51, 52, 53, 54, 58, 60])


def integer_kinds(rng, n):
    """(name, int64 values) of the kinds of integer arrays users keep."""
    out = []
    k = int(rng.choice([1, 2, 6, 20, 116, 1000]))
    out.append(("labels 0..k", rng.integers(0, k + 1, n)))
    out.append(("labels in runs", np.repeat(rng.integers(0, k + 1, n // 8 + 1), 8)[:n]))
    out.append(("mask", (rng.random(n) < rng.choice([0.05, 0.5])).astype(np.int64)))
    out.append(("ids 0..n-1", np.arange(n)))
    out.append(("counts", rng.poisson(float(rng.choice([3, 300, 3000])), n)))
    out.append(("subcortical labels", rng.choice(ASEG, n)))
    out.append(("labels 10, 49..54", rng.choice([10, 49, 50, 51, 52, 53, 54], n)))
    out.append(("-k..k", rng.integers(-k, k + 1, n)))
    out.append(("-1 marks and labels", np.where(rng.random(n) < 0.2, -1, rng.integers(0, 8, n))))
    return out


INTEGER_TYPES = (("int16", "<i2", 16, "little-endian"), ("int16 big-endian", ">i2", 16, "big-endian"),
                 ("uint16", "<u2", 16, "little-endian"), ("uint16 big-endian", ">u2", 16, "big-endian"),
                 ("int32", "<i4", 32, "little-endian"), ("int32 big-endian", ">i4", 32, "big-endian"),
                 ("int64", "<i8", 64, "little-endian"), ("int64 big-endian", ">i8", 64, "big-endian"))


def cut_streams(rng):
    """(name, stream) of LZMA-alone streams of float32 arrays, to be cut."""
    data = [rng.normal(0, 1, 1032).astype("<f4").tobytes(),
            np.repeat(rng.integers(0, 5, 33), 8)[:258].astype("<f4").tobytes(),
            (10.0 ** -rng.uniform(0, 30, 4098)).astype("<f4").tobytes()]
    out = []
    for i, d in enumerate(data):
        with tempfile.NamedTemporaryFile() as f:
            f.write(d)
            f.flush()
            known = subprocess.run(["lzma", "-c", f.name], capture_output=True, check=True).stdout
        out.append(("lzma -c (a size)", known))
        out.append(("lzma -6, no size", lzma.compress(d, format=lzma.FORMAT_ALONE)))
        out.append(("lzma -0, no size", lzma.compress(d, format=lzma.FORMAT_ALONE, preset=0)))
        lc0 = lzma.compress(d, format=lzma.FORMAT_ALONE, filters=[
            {"id": lzma.FILTER_LZMA1, "lc": 0, "lp": 0, "pb": 0, "dict_size": 3 << 22}])
        out.append(("lc0 lp0 pb0, no size", lc0))
        out.append(("lc0 lp0 pb0, a size", lc0[:5] + len(d).to_bytes(8, "little") + lc0[13:]))
    return out


def verdict_of(message):
    if message == "":
        return "read"
    if "compressed (" in message:
        return "named " + message[message.index("compressed (") :].split(")")[0] + ")"
    if "-bit integers (" in message:
        at = message.index("-bit integers (")
        return "named: %s-bit integers, %s" % (message[at - 2 : at], message[at + 15 :].split(";")[0])
    if "other byte order" in message:
        return "named: other byte order"
    if "64-bit floats" in message:
        return "named: 64-bit floats"
    if " in UTF-" in message:
        return "named: text in UTF-" + message.split(" in UTF-")[1][:2]
    if "not a whole number of 4-byte values" in message:
        return "refused: not a whole number of values"
    return "other: " + message


def run_probe(probe, names, integers=False):
    said = {}
    for i in range(0, len(names), 500):
        args = [probe] + (["-int"] if integers else []) + names[i : i + 500]
        run = subprocess.run(args, capture_output=True, text=True)
        sys.stderr.write(run.stderr)
        for line in run.stdout.splitlines():
            path, _, message = line.partition("\t")
            said[path] = message
    return said


def print_table(title, table):
    print("\n%s:" % title)
    for kind in sorted(table):
        total = sum(table[kind].values())
        parts = ", ".join("%s %d" % (v, c) for v, c in sorted(table[kind].items()))
        print("  %-26s %5d files: %s" % (kind, total, parts))


def measure_integers(probe, rng, d):
    """Integer arrays of every width and order, to the float readers and to
    tabulo -int's; plain int32 of any values to -int's."""
    rows = []
    for rep in range(6):
        for n in SIZES[:-1]:
            for what, v in integer_kinds(rng, n):
                for kind, dtype, bits, order in INTEGER_TYPES:
                    info = np.iinfo(dtype)
                    if v.min() < info.min or v.max() > info.max:
                        continue
                    path = os.path.join(d, "i%d.raw" % len(rows))
                    v.astype(dtype).tofile(path)
                    rows.append((kind, what, n, path, "%d-bit integers, %s" % (bits, order)))
            path = os.path.join(d, "i%d.raw" % len(rows))
            rng.integers(-2**31, 2**31, n).astype("<i4").tofile(path)
            rows.append(("int32, any values", "any", n, path, "read"))
    names = [r[3] for r in rows]
    for integers, title in ((False, "float readers"), (True, "tabulo -int")):
        said = run_probe(probe, names, integers)
        tally = collections.defaultdict(collections.Counter)
        summary = collections.defaultdict(collections.Counter)
        for kind, what, n, path, wanted in rows:
            verdict = verdict_of(said.get(path, "?"))
            if integers and kind in ("int32", "int32, any values"):
                wanted = "read"
            right = verdict == "read" if wanted == "read" else verdict == "named: " + wanted
            tally[kind]["told right" if right else verdict] += 1
            outcome = ("told right" if right else "read" if verdict == "read"
                       else "named as integers of another layout" if "-bit integers" in verdict
                       else "named as text" if "text" in verdict else "named as floats")
            group = ("int32 of any values" if kind == "int32, any values"
                     else "int32" if wanted == "read" else "the other layouts")
            for band in ("all sizes", "66 values or more") if n >= 66 else ("all sizes",):
                summary["%s, %s" % (group, band)][outcome] += 1
            if not right and (integers and wanted == "read" or n >= 66):
                print("%s: %s, %s, %d values: %s" % (title, kind, what, n, verdict))
        print_table("integer arrays, to the " + title, tally)
        print_table("in sum, to the " + title, summary)


def measure_cuts(probe, rng, d):
    """Streams cut at every length, given to the float readers."""
    rows = []
    for name, stream in cut_streams(rng):
        for length in range(1, len(stream) + 1):
            if length > 600 and length % 4 and length != len(stream):
                continue
            path = os.path.join(d, "c%d.raw" % len(rows))
            with open(path, "wb") as f:
                f.write(stream[:length])
            rows.append((name, length, path))
    said = run_probe(probe, [r[2] for r in rows])
    tally = collections.defaultdict(collections.Counter)
    for name, length, path in rows:
        verdict = verdict_of(said.get(path, "?"))
        band = ("under 8 bytes" if length < 8 else "8 to 511 bytes" if length < 512
                else "512 bytes or more")
        tally["%s, %s" % (name, band)][verdict] += 1
    print_table("LZMA-alone streams cut at every length (whole ones among them)", tally)


def measure_marks(probe, rng, d):
    """Normal values with a share set to a subnormal mark, or a tail, by the
    share: written big-endian (to be named) and little-endian (to be read)."""
    rows = []
    for tail in (False, True):
        for share in SHARES:
            for rep in range(10):
                for n in (258, 1026, 16386):
                    v = marked(rng, n, share, tail)
                    for order, dtype in (("big-endian", ">f4"), ("this order", "<f4")):
                        path = os.path.join(d, "m%d.raw" % len(rows))
                        v.astype(dtype).tofile(path)
                        f = v.astype("<f4")
                        ordinary = int(np.count_nonzero(np.abs(f) > 2.0 ** -95))
                        rows.append((tail, share, order, ordinary, path))
    said = run_probe(probe, [r[4] for r in rows])
    tally = collections.defaultdict(collections.Counter)
    summary = collections.defaultdict(collections.Counter)
    for tail, share, order, ordinary, path in rows:
        verdict = verdict_of(said.get(path, "?"))
        wanted = "named: other byte order" if order == "big-endian" else "read"
        if order == "big-endian" and ordinary < 32:
            wanted = "read"
        right = verdict == wanted
        summary[order][("told right" if right else "not") + (", named" if verdict != "read" else ", read")] += 1
        what = "tail" if tail else "marks"
        key = "%s %s, %2d%%" % (what, order, round(100 * share))
        tally[key]["told right" if right else verdict] += 1
        if order == "this order" and verdict != "read":
            print("FALSE REFUSAL: %s %d%%: %s" % (what, round(100 * share), said.get(path)))
    print_table("normal values with a share of marks (1e-40) or a tail to 1e-45", tally)
    print_table("in sum", summary)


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
    parts = sys.argv[3].split(",") if len(sys.argv) > 3 else ["floats", "integers", "cuts", "marks"]
    rng = np.random.default_rng(seed)
    if "floats" in parts:
        measure_floats(probe, rng)
    for part, measure in (("integers", measure_integers), ("cuts", measure_cuts),
                          ("marks", measure_marks)):
        if part in parts:
            with tempfile.TemporaryDirectory() as d:
                measure(probe, rng, d)


def measure_floats(probe, rng):
    """Float arrays as the readers want them and as other tools write them."""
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
        said = run_probe(probe, [r[3] for r in rows])
    tally = collections.defaultdict(collections.Counter)
    small = collections.defaultdict(collections.Counter)
    for kind, what, n, path, telling in rows:
        message = said.get(path, "?")
        verdict = verdict_of(message)
        if verdict == "read":
            verdict = "read as an array"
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
        print_table(title, table)


if __name__ == "__main__":
    main()
