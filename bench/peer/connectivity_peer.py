"""Peers for bench_connectivity, on the kernel file it wrote (12-byte records:
first id, second id, weight, as float32; ids 1..32768).

  connectivity_peer.py product DIR REPS
      SciPy: the symmetric sparse matrix (CSR, float32) of the kernel, then
      REPS products with DIR/x.raw; checks the last against
      DIR/ours_product.raw.
  connectivity_peer.py cluster DIR
      igraph: the graph of the kernel's pairs (self-pairs left out), then the
      local transitivity of every vertex (igraph's binary clustering
      coefficient 2T/(k(k-1)), T the triangles at the vertex, 0 for k < 2).
      Checks that ours (DIR/ours_cluster.raw, the binary coefficients) is the
      same coefficient at every vertex, to float precision.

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
    sw = Stopwatch()
    i, j, w = read_kernel(work + "/kernel.bin")
    loop = i == j
    g = ig.Graph(n=IDS, edges=np.stack([i[~loop], j[~loop]], axis=1))
    sw.report("read_graph")
    trans = np.array(g.transitivity_local_undirected(mode="zero"))
    sw.report("clustering")

    # The check, untimed.
    ours = np.fromfile(work + "/ours_cluster.raw", dtype=np.float32).astype(np.float64)
    err = np.abs(ours - trans).max()
    print(f"cluster_check vertices {IDS} ours_vs_igraph_max_abs {err:.3g} (float32 output)")
    return 0 if err < 1e-6 else 1


def main():
    mode, work = sys.argv[1], sys.argv[2]
    if mode == "product":
        return product(work, int(sys.argv[3]) if len(sys.argv) > 3 else 20)
    if mode == "cluster":
        return cluster(work)
    return 1


if __name__ == "__main__":
    sys.exit(main())
