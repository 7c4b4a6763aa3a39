#ifndef GYRANT_CONNECTIVITY_CC_H
#define GYRANT_CONNECTIVITY_CC_H

// Connectivity kernel between two hemisphere surfaces: a sparse symmetric
// matrix of float weights over the ids 1 .. 8 bw^2 (bw = 64). Ids 1 .. 4 bw^2
// are the grid vertices of the first ("right") mesh, 4 bw^2 + 1 .. 8 bw^2 those
// of the second ("left") mesh; grid vertex index i has id i + 1 (+ 4 bw^2).
//
// Storage: the entries in the order made (pair, smaller id first, and the
// index of the weight), a hash of each pair to the first entry that held it
// (accumulation and lookups always use that one), a weight table allocated
// zeroed and grown by doubling, and, for the entries the file readers add,
// per-id neighbour lists (the "node trees") built on first use: every entry
// touching the id, ascending by the other id, equal pairs in the order read.
// Walks of the kernel go in ascending (first, second) order, equal pairs in
// the order made.
//
// Files: text lines "%i %i %f\n" and binary 12-byte records (first and
// second as floats, weight), both in ascending order. Readers and writers
// that meet a file they cannot use print a message naming it and end the
// run with status 1.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "connectivity/FaceGrid.h"
#include "connectivity/PairIndex.h"
#include "core/EdgeKey.h"
#include "core/Point.h"

namespace Tessary {

class Solid;
class ucfmesh;
class Grid3D;
class floatArray3D;
class Volume;

class CC {
 public:
  static constexpr int kBw = 64;
  // Ids per hemisphere and in all.
  static constexpr int kHemi = 4 * kBw * kBw;
  static constexpr int kIds = 2 * kHemi;

  CC(Solid* right, Solid* left);
  CC(Solid* right, Solid* left, ucfmesh* fibers);
  ~CC();
  CC(const CC&) = delete;
  CC& operator=(const CC&) = delete;

  // ---- Members ----
  Solid* m_right = nullptr;  // mesh index 0, borrowed
  Solid* m_left = nullptr;   // mesh index 1, borrowed
  // Signed-distance volumes of the two meshes, made by process_volume (the
  // kernel readers and the analysis never need them).
  std::unique_ptr<Volume> m_right_volume;
  std::unique_ptr<Volume> m_left_volume;
  double m_volume_ratio = 1.0;
  ucfmesh* m_fibers = nullptr;  // one fibre per level (contour 0), borrowed
  double m_grid_min[2][3] = {};
  double m_grid_max[2][3] = {};
  double m_grid_dims[2][3] = {};
  int m_bw = kBw;

  // Fibre end records: per fibre, start end then last end. Face id and mesh
  // index -1 while not located.
  std::vector<std::array<int, 2>> m_end_face;
  std::vector<std::array<int, 2>> m_end_mesh;
  std::vector<std::array<Point, 2>> m_end_barry;

  // Entries in the order made; `value` indexes m_weights. Weights change
  // only through the operations of this class (the neighbour lists keep a
  // copy of them).
  std::vector<EdgeKey> m_kernel;
  float* m_weights = nullptr;  // zeroed on allocation (pages untouched until used)
  int m_alloc_size = 0;
  int m_total_entries = 0;

  // Network matching results (match_eigennetworks).
  std::vector<bool> m_flip1, m_flip2;
  std::vector<int> m_match1, m_match2;
  std::vector<float> m_lambda1, m_lambda2;
  bool m_save_lambda1 = false, m_save_lambda2 = false;
  const char* m_lambda1_file = nullptr;
  const char* m_lambda2_file = nullptr;

  // ---- Kernel storage and files ----
  // Adds v to the weight of the pair (a, b) (sum in double, stored as float),
  // or makes a new entry of weight v.
  void accumulate(int a, int b, double v);
  // Weight of the first entry of the pair, or 0 with `found` false.
  float lookup(int a, int b, bool* found = nullptr) const;
  int entry_count() const { return static_cast<int>(m_kernel.size()); }
  // Forgets every entry, as a new object holds none; the weight storage stays
  // allocated (and zeroed), so one object can read kernel after kernel.
  void clear_kernel();

  void read_kernel(const char* path);
  void read_kernel_bin(const char* path);
  void print_kernel(const char* path);
  void print_kernel_bin(const char* path);
  // out = K in over 8 bw^2 values; both arrays hold at least that many.
  void vector_kernel_product(const float* in, float* out);

  // Entry numbers in walk order: ascending pairs, equal pairs as made.
  const std::vector<int>& walk_order();
  // Number of entries in the neighbour list of an id (a diagonal entry
  // counts once).
  int node_count(int id);

  // ---- Fibre-end crossings ----
  // Makes both signed-distance volumes (voxel size the mean edge length over
  // m_volume_ratio), fills them and takes them as the crossing volumes.
  void process_volume();
  // Takes the signed distances of mesh `mesh` (0 right, 1 left) on `grid`,
  // positive inside; both stay the caller's and must outlive their use.
  // Copies the grid bounds into m_grid_min, m_grid_max, m_grid_dims.
  void use_distance_volume(int mesh, const Grid3D& grid, const floatArray3D& values);
  void alloc_facegrids();
  double interpolate_min(int mesh, const Point& p, bool upper) const;
  bool check_intersection(Point a, Point b, int mesh, int& face, Point& barry);
  void compute_fiber_crossings();

  // ---- Kernel construction ----
  double oneD_profile(double sigma, double* profile);
  void auto_kernel2();
  [[noreturn]] void compute_kernel();
  void compute_kernel2();
  void auto_kernel();

  // ---- Kernel analysis ----
  // Per grid vertex of each hemisphere, scale times the row of the matrix
  // against the other ends' sines: sum over j of K_ij sin(theta_j), a
  // diagonal entry once (the product K x with x the sines).
  void compute_connectedness(float* right, float* left, double scale);
  // The kernel as a graph: an edge joins two different ids that the kernel
  // pairs (a diagonal entry is none; a repeated pair is one edge, of the
  // summed weight), its normalised weight |w| / (the largest |w| of all
  // edges). Per grid vertex: the sum over the triangles at it of the
  // geometric mean of their three normalised weights. The scale of the
  // weights cancels: `scale` is only printed.
  void compute_nodal_triangle_mean(float* right, float* left, double scale);
  // Per grid vertex with d >= 2 neighbours in that graph: binary = the
  // triangles at it over the d(d - 1)/2 pairs of neighbours (the local
  // clustering coefficient); weighted = the triangle mean above over the
  // same count (the geometric-mean weighted coefficient). Both in [0, 1],
  // 1 on a complete graph of equal weights; 0 when d < 2. The strengths are
  // compute_connectedness(scale).
  void compute_nodal_measures(float* bin_right, float* bin_left, float* w_right, float* w_left,
                              float* conn_right, float* conn_left, double scale);
  // Returns (relative error, weighted relative error, 0).
  Point approximate_kernel(float** networks, const float* lambdas, int n, int a, int b);
  void match_eigennetworks(float** set1, float** set2, const float* lambdas1, const float* lambdas2,
                           int n, float max_l2, float min_ratio);
  void write_matched_networks(const char* r1, const char* l1, const char* r2, const char* l2,
                              const char* out_r1, const char* out_l1, const char* out_r2,
                              const char* out_l2, const char* weights);

  // Grid vertex index of transform sample s (ring r from z = +1, column c).
  static int sample_vertex(int s) {
    const int r = s / (2 * kBw), c = s % (2 * kBw);
    return (2 * kBw - 1 - r) * 2 * kBw + c;
  }
  // sin(theta) of grid vertex index i.
  static double vertex_sine(int i);
  // Ring weight of network position k (0 <= k < 8 bw^2).
  static double ring_weight(int k);

 private:
  // Entries made by accumulation stay out of the neighbour lists.
  enum : unsigned char { kNotFiled = 0, kFiledOnce = 1 };

  void init(Solid* right, Solid* left);
  // New entry of weight w; `filing` says whether its ids enter the neighbour lists.
  int newEntry(int a, int b, float w, unsigned char filing);
  // Stores the entry (its weight index set here) without touching the pair index.
  int appendEntry(EdgeKey key, float w, unsigned char filing);
  void reserveWeights(long long needed);
  void buildNodeLists();
  // Per id (index = id): triangles at it, their summed geometric-mean
  // weights, and its neighbour count; prints the triangle pass's progress.
  void nodal_triangles(std::vector<double>& triangles, std::vector<double>& weighted,
                       std::vector<int>& degree, double scale);
  // Copies the weights into neighbour-list order (after buildNodeLists).
  void syncNodeWeights();
  // Brings the pair index up to the entries made so far: the file readers
  // only append, so analysis runs never pay for a hash they do not use.
  void syncPairs() const;
  // Value slot of id a in the per-hemisphere output arrays.
  static float& hemiValue(float* right, float* left, int id) {
    return id <= kHemi ? right[id - 1] : left[id - kHemi - 1];
  }

  mutable PairIndex m_pairs;
  mutable std::size_t m_pairs_upto = 0;  // entries [0, m_pairs_upto) are indexed
  std::vector<unsigned char> m_filing;   // per entry
  bool m_order_valid = false;
  std::vector<int> m_order;
  bool m_nodes_valid = false;
  std::vector<int> m_node_start;             // kIds + 2 offsets, id k at [k, k + 1)
  std::vector<int> m_node_entry;             // entry numbers
  std::vector<int> m_node_other;             // the other id of each filing
  std::vector<std::uint16_t> m_node_column;  // the other id minus 1 (ids fit 16 bits)
  bool m_node_weights_valid = false;
  bool m_node_weights_finite = true;
  std::vector<float> m_node_weight;  // the weight of each filing's entry

  // Signed distances per mesh (not owned) and the face grids.
  const Grid3D* m_sd_grid[2] = {nullptr, nullptr};
  const floatArray3D* m_sd_values[2] = {nullptr, nullptr};
  FaceGrid m_facegrid[2];
  // Crossing scratch lists of check_intersection.
  std::vector<int> m_hit_face;
  std::vector<Point> m_hit_barry;
  std::vector<Point> m_hit_point;
  std::vector<int> m_face_seen;  // per face ordinal, the call that saw it last
  int m_seen_stamp = 0;

  std::vector<double> m_network_norm1, m_network_norm2;  // matching scratch
};

}  // namespace Tessary

#endif
