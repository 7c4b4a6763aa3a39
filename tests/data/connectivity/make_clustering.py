# Makes the small kernel in this folder and the clustering coefficients of
# its graph as networkx computes them. Run once by hand (python3
# make_clustering.py in this folder); the tests read the files it made, not
# this script.
#   clustering_kernel.txt: a text kernel ("first second weight" lines) on a
#       few ids of both hemispheres: an edge listed twice (its two entries
#       sum to the edge's weight, in both id orders), two diagonal entries
#       (no neighbour of their id), a vertex with one neighbour
#   clustering_expected.txt: per id of the graph, "id binary weighted":
#       nx.clustering(G) (triangles over the d(d - 1)/2 pairs of
#       neighbours) and nx.clustering(G, weight="weight") (the geometric
#       mean of each triangle's weights, each over the largest weight of the
#       graph, summed and divided by the same count)
import networkx as nx

edges = {
    (1, 2): 2.0, (1, 3): 0.5, (2, 3): 1.0, (1, 130): 4.0, (2, 130): 0.25,
    (3, 130): 3.0, (130, 16385): 1.5, (16385, 16390): 2.5, (16390, 20000): 0.75,
    (16385, 20000): 1.25, (20000, 700): 0.1, (130, 700): 5.0, (1, 700): 0.6,
    (700, 32768): 0.3,
}
G = nx.Graph()
for (a, b), w in edges.items():
    G.add_edge(a, b, weight=w)

lines = []
for (a, b), w in edges.items():
    if (a, b) == (3, 130):
        # One edge in two entries, the second with its ids turned.
        lines.append(f"{a} {b} 1.000000")
        lines.append(f"{b} {a} 2.000000")
    else:
        lines.append(f"{a} {b} {w:.6f}")
lines.append("2 2 3.000000")
lines.append("16390 16390 1.000000")
with open("clustering_kernel.txt", "w") as f:
    f.write("\n".join(lines) + "\n")

binary = nx.clustering(G)
weighted = nx.clustering(G, weight="weight")
with open("clustering_expected.txt", "w") as f:
    for v in sorted(G.nodes):
        f.write(f"{v} {binary[v]:.9g} {weighted[v]:.9g}\n")
