"""Peers for bench_connectivity, on the kernel file it wrote (12-byte records:
first id, second id, weight, as float32; ids 1..32768).

  connectivity_peer.py product DIR REPS
      SciPy: the symmetric sparse matrix (CSR, float32) of the kernel, then
      REPS products with DIR/x.raw; checks the last against
      DIR/ours_product.raw.
  connectivity_peer.py cluster DIR
      igraph: the graph of the kernel's pairs (self-pairs left out), then the
      local transitivity of every vertex (igraph's binary clustering
      coefficient 2T/(k(k-1)), T the triangles at the vertex).
      Checks, on 2,000 seeded vertices, that ours (DIR/ours_cluster.raw) is
      the same triangle sum over the same triangles: 2t/(k(k-1)) with
      t = sum over the triangles {a, b, h} at h of
      0.5 sin(a) sin(b) (|w_ab w_ah w_bh|)^(1/3), and k counting a self-pair
      once, where the triangles and degrees are those igraph's
      transitivity counts (checked on the same vertices). Ours sums in
      single precision, one rounding per triangle: the difference must stay
      within (triangles at the vertex) x 2^-24 relative.

Each step prints "step wall_ms cpu_ms peak_MB" on stdout, then the checks."""
import resource
import sys
import time

import numpy as np

IDS = 32768


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


class Stopwatch:
    def __init__(self):
        self.wall = time.perf_counter()
        self.cpu = time.process_time()

    def report(self, step):
        w = (time.perf_counter() - self.wall) * 1e3
        c = (time.process_time() - self.cpu) * 1e3
        print(f"{step} {w:.1f} {c:.1f} {peak_mb():.1f}", flush=True)
        self.wall = time.perf_counter()
        self.cpu = time.process_time()


def read_kernel(path):
    rec = np.fromfile(path, dtype=np.float32).reshape(-1, 3)
    i = rec[:, 0].astype(np.int64) - 1
    j = rec[:, 1].astype(np.int64) - 1
    return i, j, rec[:, 2].copy()


def product(work, reps):
    from scipy import sparse

    sw = Stopwatch()
    i, j, w = read_kernel(work + "/kernel.bin")
    off = i != j
    rows = np.concatenate([i, j[off]])
    cols = np.concatenate([j, i[off]])
    vals = np.concatenate([w, w[off]])
    K = sparse.csr_matrix((vals, (rows, cols)), shape=(IDS, IDS), dtype=np.float32)
    del rows, cols, vals, i, j, w, off
    sw.report("read_matrix")
    x = np.fromfile(work + "/x.raw", dtype=np.float32)
    y = K @ x
    sw.report("product_first")
    for _ in range(reps):
        y = K @ x
    sw.report("product_reps")
    ours = np.fromfile(work + "/ours_product.raw", dtype=np.float32)
    scale = np.abs(K) @ np.abs(x)
    err = np.abs(ours.astype(np.float64) - y) / np.maximum(scale, 1e-30)
    print(f"product_check max_rel_err {err.max():.3g} (float32 sums in another order)")
    return 0 if err.max() < 1e-4 else 1


def cluster(work):
    import igraph as ig
    from scipy import sparse

    sw = Stopwatch()
    i, j, w = read_kernel(work + "/kernel.bin")
    loop = i == j
    g = ig.Graph(n=IDS, edges=np.stack([i[~loop], j[~loop]], axis=1))
    sw.report("read_graph")
    trans = np.array(g.transitivity_local_undirected(mode="zero"))
    sw.report("clustering")

    # The checks, untimed.
    ours = np.fromfile(work + "/ours_cluster.raw", dtype=np.float32).astype(np.float64)
    sines = np.fromfile(work + "/sines.raw", dtype=np.float64)
    off = ~loop
    W = sparse.csr_matrix(
        (np.concatenate([w[off], w[off]]).astype(np.float64),
         (np.concatenate([i[off], j[off]]), np.concatenate([j[off], i[off]]))),
        shape=(IDS, IDS))
    has_loop = np.zeros(IDS, dtype=bool)
    has_loop[i[loop]] = True
    s = sines[np.arange(IDS) % (IDS // 2)]
    deg = np.array(g.degree())
    rng = np.random.default_rng(5)
    sample = rng.choice(np.nonzero(deg > 2)[0], size=min(2000, int((deg > 2).sum())), replace=False)
    worst_ours = worst_ig = 0.0
    worst_ratio = 0.0  # error over the bound of float sums: terms x 2^-24
    for h in sample:
        nb = W.indices[W.indptr[h]:W.indptr[h + 1]]
        wh = np.abs(W.data[W.indptr[h]:W.indptr[h + 1]])
        sub = sparse.triu(W[nb][:, nb], k=1).tocoo()
        T = sub.nnz
        d = len(nb)
        worst_ig = max(worst_ig, abs(trans[h] - 2.0 * T / (d * (d - 1))))
        t = np.sum(0.5 * s[nb[sub.row]] * s[nb[sub.col]] *
                   np.cbrt(np.abs(sub.data) * wh[sub.row] * wh[sub.col]))
        k = d + (1 if has_loop[h] else 0)
        expect = 2.0 * t / (k * (k - 1)) if k > 2 else 0.0
        rel = abs(ours[h] - expect) / max(abs(expect), 1e-30)
        worst_ours = max(worst_ours, rel)
        worst_ratio = max(worst_ratio, rel / max(T * 2.0**-24, 2.0**-24))
    print(f"cluster_check vertices {len(sample)} igraph_vs_triangles {worst_ig:.3g} "
          f"ours_vs_same_triangles_rel {worst_ours:.3g} "
          f"(at most {worst_ratio:.3g} of the float-sum bound, triangles x 2^-24)")
    return 0 if worst_ig < 1e-12 and worst_ratio <= 1.0 else 1


def main():
    mode, work = sys.argv[1], sys.argv[2]
    if mode == "product":
        return product(work, int(sys.argv[3]) if len(sys.argv) > 3 else 20)
    if mode == "cluster":
        return cluster(work)
    return 1


if __name__ == "__main__":
    sys.exit(main())
