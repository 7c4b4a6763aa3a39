#!/usr/bin/env bash
# Word-level fault hunt, run on demand (not by CI). Runs every gyrant word that
# reads or writes a file with one argument at a time made bad, the others
# plausible, and sorts the outcomes:
#   inputs:  a FIFO, /dev/zero, a folder, an empty file, 4 KiB of random
#            bytes, a cut file (the first 150 bytes of a file of the format
#            the argument names), a mesh or curve with a NaN coordinate;
#   outputs: a path in a missing folder, a path through a regular file (the
#            run is as root, where a read-only folder does not stop a write,
#            so these two stand for the folder that cannot be written);
#   numbers: -1 and 999999999 for integers, -1 and 1e308 for reals;
#   text:    text inputs as other tools and editors write them (CR-only line
#            ends, a UTF-8 byte-order mark, a CRLF list with a blank last
#            line: read as the plain file, or CR-only refused) and damaged
#            (a field that is not a number, a repeated vertex id, an id not
#            fitting in an int, bad .ucf point lines and counts: refused; a
#            4-corner .m face: refused or split; a vertex no face uses:
#            dropped, and said on standard error);
#   plus one run with every argument plausible (the control).
# The words and the kinds of their arguments come from the built program's
# word table (a small program linked against the build's libraries prints
# it); the file formats are guessed from the argument names.
# Each run has a timeout and a memory cap, in a working folder of its own.
# Classes: refused (status 1 with a message: good), silent-1 (status 1 without
# one), status-0 (on damaged input, or with the output written nowhere, or
# with NaN / inf in an output), crash (a signal), timeout, other-status, and
# leftovers: files in the working folder other than the named outputs
# (fixed-name side files, .name.XXXXXX temporaries) or named outputs left by
# a failed run.
#
#   bench/word_hunt.sh [BUILD_DIR [WORK_DIR]]
#     BUILD_DIR  a configured and built tree (default: build)
#     WORK_DIR   scratch folder (default: a new /tmp/word_hunt.XXXXXX)
#   HUNT_TIMEOUT seconds per run (10), HUNT_MEM_MB address-space cap (2048),
#   HUNT_JOBS runs at once (4), HUNT_WORDS regex of words to run (all),
#   HUNT_DAMAGES regex of damages to run ("control", "fifo", ..., "text:bom";
#   all).
# Prints the counts per class and the bad cases; every run is listed in
# WORK_DIR/runs.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:-build}" && pwd)
work=${2:-$(mktemp -d /tmp/word_hunt.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -x "$build/gyrant" ] || { echo "no $build/gyrant: build it first" >&2; exit 1; }

# The word table, one word (or argument-count form) a line:
# word <TAB> fewest <TAB> kind|count|name|minimum ...
cat >"$work/words.cpp" <<'EOF'
#include <cstdio>

#include "cli/CommandTable.h"

using namespace gyrant;

static const char* code(ArgKind k) {
  switch (k) {
    case ArgKind::InputFile: return "in";
    case ArgKind::OutputFile: return "out";
    case ArgKind::Word: return "word";
    case ArgKind::Integer:
    case ArgKind::IntegerOrWord: return "int";
    case ArgKind::Real:
    case ArgKind::RealOrWord: return "real";
  }
  return "?";
}

static void params(const std::vector<Param>& ps) {
  for (const Param& p : ps) {
    const char* c = p.count == Param::Count::One ? "1" : p.count == Param::Count::Optional ? "?" : "*";
    std::printf("\t%s|%s|%s|%d", code(p.kind), c, p.name, p.minimum);
  }
}

int main() {
  for (const CommandSpec& s : commandTable()) {
    if (!s.signature.declared) continue;
    std::printf("%s\t%d", s.word, s.signature.fewest);
    params(s.signature.positional);
    std::printf("\n");
    for (const auto& form : s.signature.countForms) {
      std::printf("%s@%d\t-1", s.word, form.first);
      params(form.second);
      std::printf("\n");
    }
  }
}
EOF
libs=()
for a in cli registration connectivity curves spheremap meshproc volume harmonics mesh core; do
  libs+=("$build/libgyrant_$a.a")
done
${CXX:-c++} -std=c++17 -O1 -I"$src/include" "$work/words.cpp" "${libs[@]}" -lfftw3 -lpthread \
  -o "$work/words"
"$work/words" >"$work/words.tsv"

# Plausible files of each format.
fix="$work/fixtures"
mkdir -p "$fix"
"$build/gyrant" -regularsphere 4 "$fix/open.m" >/dev/null
"$build/gyrant" -close_spherical_shape 4 "$fix/open.m" "$fix/mesh.m" >/dev/null
awk '!done && /^Vertex/ {$3 = "nan"; done = 1} {print}' "$fix/mesh.m" >"$fix/nan.m"
curve() {  # curve NAME FIRST_X
  printf '<width=>\n3\n<height=>\n3\n<xrange=>\n-1 1\n<yrange=>\n-1 1\n<zrange=>\n-1 1\n'
  printf '<levels>\n1\n<level number=>\n0\n<point_num=>\n5\n<contour_data=>\n'
  printf '%s 0.1 0.2\n0.5 0.4 0.3\n0.2 0.8 0.1\n-0.3 0.6 0.5\n-0.7 0.1 0.6\n' "$2"
  printf '<end of level>\n<end>\n'
}
curve curve 0.9 >"$fix/curve.ucf"
curve curve nan >"$fix/nan.ucf"
python3 - "$fix" <<'EOF'
import struct, sys
fix = sys.argv[1]
open(f"{fix}/values.raw", "wb").write(struct.pack("<66f", *[0.25 + 0.01 * i for i in range(66)]))
open(f"{fix}/vector.raw", "wb").write(struct.pack("<32768f", *[1.0] * 32768))
open(f"{fix}/kernel.bin", "wb").write(struct.pack("<6f", 1, 5, 2.0, 5, 16387, 1.0))
EOF
printf '%s\n%s\n' "$fix/values.raw" "$fix/values.raw" >"$fix/list.txt"
printf '1\n2\n3\n' >"$fix/numbers.txt"
printf '1 5 2.000000\n5 16387 1.000000\n' >"$fix/kernel.txt"
printf '0.1 0.2 0.3\n' >"$fix/euler.txt"
printf 'value\n0.5\n0.25\n' >"$fix/header.txt"
cp fuzz/corpus/transform_files/matrix.txt "$fix/matrix.txt"
cp fuzz/corpus/transform_files/identity.air "$fix/identity.air"
cp fuzz/corpus/lmw/rigid.lmw "$fix/rigid.lmw"
cp fuzz/corpus/bmp_file/rgb24.bmp "$fix/image.bmp"
cp fuzz/corpus/polygon_object/tetra.obj "$fix/tetra.obj"
cp fuzz/corpus/byu_file/tetra.byu "$fix/tetra.byu"
head -c 4096 /dev/urandom >"$fix/random.bin"

# Text files as other tools and editors write them, and damaged copies:
# <stem>-<damage><ext> beside each plausible file (see TEXT_DAMAGES below).
python3 - "$fix" <<'EOF'
import re, sys
fix = sys.argv[1]
BOM = b"\xef\xbb\xbf"


def read(name):
    return open(f"{fix}/{name}", "rb").read()


def write(name, data):
    open(f"{fix}/{name}", "wb").write(data)


def first(data, pattern, repl):
    """data with the first match of pattern (bytes regex, per line) replaced."""
    return re.sub(pattern, repl, data, count=1, flags=re.M)


def common(stem, ext, data, notnum):
    write(f"{stem}-cr{ext}", data.replace(b"\r\n", b"\n").replace(b"\n", b"\r"))
    write(f"{stem}-bom{ext}", BOM + data)
    if notnum is not None:
        write(f"{stem}-notnum{ext}", notnum)


mesh = read("mesh.m")
lines = mesh.split(b"\n")
vertices = [l for l in lines if l.startswith(b"Vertex")]
ids = [int(l.split()[1]) for l in vertices]
face_at = next(i for i, l in enumerate(lines) if l.startswith(b"Face"))


def before_faces(extra):
    return b"\n".join(lines[:face_at] + [extra] + lines[face_at:])


common("mesh", ".m", mesh, first(mesh, rb"^(Vertex \S+ \S+ \S+) (\S+)", rb"\1 1,5"))
write("mesh-dupid.m", before_faces(b"Vertex %d 5 5 5" % ids[0]))
write("mesh-bigid.m", before_faces(b"Vertex 2147483648 5 5 5"))
write("mesh-unused.m", before_faces(b"Vertex %d 5 5 5" % (max(ids) + 1)))
face = next(l for l in lines if l.startswith(b"Face"))
corner = next(i for i in ids if str(i).encode() not in face.split()[2:])
write("mesh-quad.m", mesh.replace(face, face + b" %d" % corner, 1))

curve = read("curve.ucf")
common("curve", ".ucf", curve, curve.replace(b"0.9 0.1 0.2", b"0,9 0,1 0,2"))
write("curve-short.ucf", curve.replace(b"0.5 0.4 0.3", b"0.5 0.4"))
write("curve-countmore.ucf", curve.replace(b"<point_num=>\n5", b"<point_num=>\n6"))
write("curve-countless.ucf", curve.replace(b"<point_num=>\n5", b"<point_num=>\n4"))

listed = read("list.txt")
write("list-crlf-blank.txt", listed.replace(b"\n", b"\r\n") + b"\r\n")
write("list-bom.txt", BOM + listed)

for stem, ext, bad in (("matrix", ".txt", rb"1,0"), ("numbers", ".txt", rb"2x"),
                       ("euler", ".txt", rb"0.1x"), ("kernel", ".txt", rb"1e")):
    data = read(stem + ext)
    common(stem, ext, data, first(data, rb"(?<![\w.+-])[-+]?[0-9][0-9.]*(?![\w.])", bad))
for ext, at in ((".obj", 2), (".byu", 3)):  # a coordinate line of each
    data = read("tetra" + ext)
    rows = data.split(b"\n")
    fields = rows[at].split()
    rows[at] = b" ".join([fields[0] + b"x"] + fields[1:])
    common("tetra", ext, data, b"\n".join(rows))
EOF

export GYRANT="$build/gyrant" FIX="$fix" WORK="$work"
export HUNT_TIMEOUT=${HUNT_TIMEOUT:-10} HUNT_MEM_MB=${HUNT_MEM_MB:-2048} HUNT_JOBS=${HUNT_JOBS:-4}
export HUNT_WORDS=${HUNT_WORDS:-.} HUNT_DAMAGES=${HUNT_DAMAGES:-.}
exec python3 - <<'EOF'
import concurrent.futures, math, os, re, resource, shutil, signal, struct, subprocess, sys

GYRANT, FIX, WORK = os.environ["GYRANT"], os.environ["FIX"], os.environ["WORK"]
TIMEOUT = float(os.environ["HUNT_TIMEOUT"])
MEM = int(os.environ["HUNT_MEM_MB"]) << 20
WORDS = re.compile(os.environ["HUNT_WORDS"])
DAMAGES = re.compile(os.environ["HUNT_DAMAGES"])

# Text damages per plausible file: what other tools and editors write (which a
# reader should read as the plain file: "cr" may also be refused) and fields,
# ids and counts a reader must refuse. The files are FIX/<stem>-<damage><ext>.
TEXT_DAMAGES = {
    "mesh.m": ["notnum", "dupid", "bigid", "quad", "cr", "bom", "unused"],
    "curve.ucf": ["notnum", "short", "countmore", "countless", "cr", "bom"],
    "list.txt": ["crlf-blank", "bom"],
    "matrix.txt": ["notnum", "cr", "bom"],
    "numbers.txt": ["notnum", "cr", "bom"],
    "euler.txt": ["notnum", "cr", "bom"],
    "kernel.txt": ["notnum", "cr", "bom"],
    "tetra.obj": ["notnum", "cr", "bom"],
    "tetra.byu": ["notnum", "cr", "bom"],
}
# Read as the plain file: the outputs must be those of the control run.
READ_SAME = ("cr", "bom", "crlf-blank")


def input_format(word, name):
    n = name.lower()
    if n == "vector raw file":
        return "vector.raw"
    if "kernel" in n:
        return "kernel.bin" if "_bin" in word or "multiply" in word or "binary" in n else "kernel.txt"
    if "air" in n.split():
        return "identity.air"
    if "landmark-warp" in n:
        return "rigid.lmw"
    if "matrix" in n or n == "transform":
        return "matrix.txt"
    if "bmp" in n:
        return "image.bmp"
    if "obj" in n:
        return "tetra.obj"
    if "byu" in n:
        return "tetra.byu"
    if "euler" in n:
        return "euler.txt"
    if "header line" in n:
        return "header.txt"
    if re.search(r"(vertex|radius|p-value|landmark) list", n) or n == "input text":
        return "numbers.txt"
    if "list" in n:
        return "list.txt"
    if "mesh or curve" in n:
        return "mesh.m"
    if re.search(r"curve|fibre|ucf|anchors", n):
        return "curve.ucf"
    if re.search(r"raw|array|data|labels|mask|attribute|offset|metric|function|curvature|image|"
                 r"header|volume|values", n):
        return "values.raw"
    return "mesh.m"


def output_name(name, k):
    n = name.lower()
    if re.search(r"mesh|sphere|surface|field|map\b", n) and "raw" not in n:
        ext = ".m"
    elif re.search(r"curve|ucf", n):
        ext = ".ucf"
    elif "obj" in n:
        ext = ".obj"
    elif "byu" in n:
        ext = ".byu"
    elif "air" in n.split():
        ext = ".air"
    elif re.search(r"text|list|txt|file$|angle", n) and "raw" not in n:
        ext = ".txt"
    else:
        ext = ".raw"
    return f"out{k}{ext}"


def number(kind, name):
    n = name.lower()
    if kind == "int":
        if n in ("bw", "bandwidth", "bw1", "bw2"):
            return "4"
        if "face count" in n:
            return "40"
        if "index" in n:
            return "0"
        return "2"
    return "0.1" if n in ("x", "y", "z") else "0.5"


def forms():
    for line in open(os.path.join(WORK, "words.tsv")):
        fields = line.rstrip("\n").split("\t")
        word = fields[0].split("@")[0]
        if not WORDS.search(word):
            continue
        params = []
        for f in fields[2:]:
            kind, count, name, minimum = f.split("|")
            repeat = max(int(minimum), 0 if kind == "word" else 1) if count == "*" else 1
            params += [(kind, name)] * repeat
        if any(k in ("in", "out") for k, _ in params):
            yield fields[0], word, params


def plain_args(word, params):
    args, outputs, k = [], [], 0
    for kind, name in params:
        if kind == "in":
            args.append(os.path.join(FIX, input_format(word, name)))
        elif kind == "out":
            k += 1
            args.append(output_name(name, k))
            outputs.append(len(args) - 1)
        elif kind == "word":
            args.append("x")
        else:
            args.append(number(kind, name))
    return args, outputs


def cases():
    for label, word, params in forms():
        args, outputs = plain_args(word, params)
        if DAMAGES.search("control"):
            yield label, word, "control", None, args, outputs
        for i, (kind, name) in enumerate(params):
            if kind == "in":
                fmt = input_format(word, name)
                damages = ["fifo", "devzero", "folder", "empty", "random", "cut"]
                if fmt in ("mesh.m", "curve.ucf"):
                    damages.append("nan")
                damages += ["text:" + t for t in TEXT_DAMAGES.get(fmt, [])]
                for d in damages:
                    if DAMAGES.search(d):
                        yield label, word, d, (i, fmt), args, outputs
            elif kind == "out":
                for d in ("missing-folder", "through-file"):
                    if DAMAGES.search(d):
                        yield label, word, d, (i, None), args, outputs
            elif kind in ("int", "real"):
                for v in (("-1", "999999999") if kind == "int" else ("-1", "1e308")):
                    if DAMAGES.search("number:" + v):
                        yield label, word, "number:" + v, (i, None), args, outputs


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (MEM, MEM))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def bad_values(path):
    """Whether an output holds NaN or inf: as text, or as float32 values."""
    try:
        data = open(path, "rb").read()
    except OSError:
        return False
    if not data:
        return False
    sample = data[:4096]
    if all(32 <= b < 127 or b in (9, 10, 13) for b in sample):
        return re.search(rb"(?i)(?<![a-z])-?(nan|inf)", data) is not None
    if len(data) % 4 == 0:
        values = struct.unpack(f"<{len(data) // 4}f", data)
        return any(not math.isfinite(v) for v in values)
    return False


def outputs_of(word, args, outputs, cwd):
    """The named outputs' bytes after a run of the word in cwd, or None on failure."""
    os.makedirs(cwd)
    proc = subprocess.run([GYRANT, word] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          preexec_fn=limit, timeout=TIMEOUT)
    files = {}
    for i in outputs:
        path = os.path.join(cwd, args[i])
        files[args[i]] = open(path, "rb").read() if os.path.isfile(path) else None
    shutil.rmtree(cwd, ignore_errors=True)
    return files if proc.returncode == 0 else None


def run(n, case):
    label, word, damage, where, args, outputs = case
    plain = list(args)
    args = list(args)
    cwd = os.path.join(WORK, "runs", str(n))
    side = cwd + ".in"
    os.makedirs(cwd)
    os.makedirs(side)
    damaged_input = False
    if damage != "control":
        i, fmt = where
        if damage == "fifo":
            args[i] = os.path.join(side, "fifo")
            os.mkfifo(args[i])
        elif damage == "devzero":
            args[i] = "/dev/zero"
        elif damage == "folder":
            args[i] = side
        elif damage == "empty":
            args[i] = os.path.join(side, "empty" + os.path.splitext(fmt)[1])
            open(args[i], "wb").close()
        elif damage == "random":
            args[i] = os.path.join(side, "random" + os.path.splitext(fmt)[1])
            shutil.copy(os.path.join(FIX, "random.bin"), args[i])
        elif damage == "cut":
            args[i] = os.path.join(side, "cut" + os.path.splitext(fmt)[1])
            with open(os.path.join(FIX, fmt), "rb") as f:
                open(args[i], "wb").write(f.read(150))
        elif damage == "nan":
            args[i] = os.path.join(FIX, "nan" + os.path.splitext(fmt)[1])
        elif damage.startswith("text:"):
            stem, ext = os.path.splitext(fmt)
            args[i] = os.path.join(FIX, f"{stem}-{damage[5:]}{ext}")
        elif damage == "missing-folder":
            args[i] = os.path.join("nodir", args[i])
        elif damage == "through-file":
            args[i] = os.path.join(FIX, "mesh.m", args[i])
        else:
            args[i] = damage.split(":", 1)[1]
        damaged_input = damage in ("fifo", "devzero", "folder", "empty", "random", "cut", "nan")
    proc = subprocess.Popen([GYRANT, word] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limit,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
        status = proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        status = "timeout"
    named = {args[i] for i in outputs}
    written = sorted(a for a in named if os.path.lexists(os.path.join(cwd, a)))
    left = sorted(e for e in os.listdir(cwd) if e not in named)
    nan = any(bad_values(os.path.join(cwd, a)) for a in written)
    message = (out + err).decode("utf-8", "replace").strip().splitlines()
    message = message[-1][:150] if message else ""

    text = damage[5:] if damage.startswith("text:") else None
    classes = []
    if status == "timeout":
        classes.append("timeout")
    elif status < 0:
        classes.append("crash:" + signal.Signals(-status).name)
    elif status == 0 and text in READ_SAME:
        # Read right only when the outputs are the plain file's.
        mine = {}
        for k in outputs:
            path = os.path.join(cwd, args[k])
            mine[args[k]] = open(path, "rb").read() if os.path.isfile(path) else None
        try:
            control = outputs_of(word, plain, outputs, cwd + ".control")
        except subprocess.TimeoutExpired:
            control = None
        if control is None:
            classes.append("text-read-control-failed")
        else:
            classes.append("text-read-same" if mine == control else "status-0-text-read-differently")
    elif status == 0 and text == "quad":
        classes.append("text-quad-read")  # refused, or split as OFF and OBJ split it
    elif status == 0 and text == "unused":
        said = b"unused" in err or b"no face" in err or b"dropped" in err
        classes.append("text-unused-said" if said else "status-0-damaged-input-unused-unsaid")
    elif status == 1 and text in ("bom", "crlf-blank"):
        # Refusing a readable file is a fault only where the plain file is read.
        try:
            control = outputs_of(word, plain, outputs, cwd + ".control")
        except subprocess.TimeoutExpired:
            control = None
        if not message:
            classes.append("silent-1")
        else:
            classes.append("refused-readable-text" if control is not None else "refused-as-plain")
    elif status == 0:
        if text is not None:
            classes.append("status-0-damaged-input-" + text + (" NaN-out" if nan else ""))
        elif damage == "control":
            classes.append("control-0" + (" NaN-out" if nan else ""))
        elif damage == "empty" and where[1] == "mesh.m":
            # An empty .m is read as an empty mesh on purpose.
            classes.append("status-0-empty-mesh" + (" NaN-out" if nan else ""))
        elif damaged_input:
            classes.append("status-0-damaged-input" + (" NaN-out" if nan else ""))
        elif damage in ("missing-folder", "through-file"):
            classes.append("status-0-unwritable-output")
        else:
            classes.append("status-0-number" + (" NaN-out" if nan else ""))
    elif status == 1:
        if damage == "control":
            classes.append("control-1")
        else:
            classes.append("refused" if message else "silent-1")
    else:
        classes.append(f"other-status-{status}")
    if left:
        temps = [e for e in left if re.match(r"^\..+\.[A-Za-z0-9]{6}$", e)]
        if temps:
            classes.append("temporary-left")
        if len(temps) < len(left):
            classes.append("side-files")
    if written and status not in (0,):
        classes.append("output-after-failure")
    shutil.rmtree(cwd, ignore_errors=True)
    shutil.rmtree(side, ignore_errors=True)
    return label, word, damage, where[0] + 2 if where else "", status, classes, left, message, args


BAD = ("crash", "timeout", "silent-1", "other-status", "status-0-damaged", "status-0-unwritable",
       "status-0-text", "refused-readable", "text-read-control",
       "status-0-number", "NaN-out", "temporary-left", "side-files", "output-after-failure",
       "control-0 NaN")


def main():
    shutil.rmtree(os.path.join(WORK, "runs"), ignore_errors=True)
    all_cases = list(cases())
    counts, bad = {}, []
    with open(os.path.join(WORK, "runs.tsv"), "w") as log, \
            concurrent.futures.ThreadPoolExecutor(int(os.environ["HUNT_JOBS"])) as pool:
        for result in pool.map(lambda nc: run(*nc), enumerate(all_cases)):
            label, word, damage, argv, status, classes, left, message, args = result
            for c in classes:
                for part in c.split(" "):
                    counts[part] = counts.get(part, 0) + 1
            row = "\t".join([label, damage, str(argv), str(status), " ".join(classes),
                             " ".join(left), message, " ".join(args)])
            log.write(row + "\n")
            if any(c.startswith(BAD) or "NaN-out" in c for c in classes):
                bad.append(row)
    words = len({c[1] for c in all_cases})
    print(f"{len(all_cases)} runs over {words} words (timeout {TIMEOUT:g} s, "
          f"memory cap {MEM >> 20} MB)")
    for name in sorted(counts):
        print(f"  {name:32} {counts[name]}")
    print("\nbad cases (word, damage, argv index, status, classes, files left, last message):")
    for row in sorted(bad):
        print("  " + "\t".join(row.split("\t")[:7]))
    print(f"\nall runs: {os.path.join(WORK, 'runs.tsv')}")


main()
EOF
