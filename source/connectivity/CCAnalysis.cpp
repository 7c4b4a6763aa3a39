// Per-vertex strengths, triangle sums and clustering coefficients, low-rank
// reconstruction, and matching of two sets of eigen-networks.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "connectivity/CC.h"
#include "core/InputFile.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"

namespace Tessary {

namespace {

// Sines of every grid vertex, computed once.
const std::vector<double>& vertexSines() {
  static const std::vector<double> sines = [] {
    std::vector<double> s(CC::kHemi);
    for (int i = 0; i < CC::kHemi; ++i) s[i] = CC::vertex_sine(i);
    return s;
  }();
  return sines;
}

double sineOfId(int id) { return vertexSines()[(id - 1) % CC::kHemi]; }

void addTo(float& slot, double v) { slot = static_cast<float>(static_cast<double>(slot) + v); }

}  // namespace

void CC::compute_connectedness(float* right, float* left, double scale) {
  std::printf("in compute connectedness\n");
  std::fill(right, right + kHemi, 0.0f);
  std::fill(left, left + kHemi, 0.0f);
  // Row sums of the symmetric matrix against the sines: a diagonal entry is
  // one term of its row, as in the kernel-vector product.
  for (int e : walk_order()) {
    const EdgeKey& k = m_kernel[e];
    const double w = m_weights[k.value];
    const double sa = sineOfId(k.first), sb = sineOfId(k.second);
    addTo(hemiValue(right, left, k.first), w * sb * scale);
    if (k.second != k.first) addTo(hemiValue(right, left, k.second), w * sa * scale);
  }
  std::printf("thru compute connectedness\n");
}

namespace {

// The kernel as a graph: every id's distinct neighbours other than itself,
// ascending, each with the cube root of the pair's normalised weight: the
// magnitude of the pair's summed weight (its matrix entry) over the largest
// such magnitude of the kernel, at most 1. Held as runs of consecutive ids:
// a kernel smoothed over the sphere joins each id to whole stretches of
// rings, so runs are long.
struct KernelGraph {
  std::vector<int> start;  // id k's runs at [start[k], start[k + 1])
  std::vector<int> low;    // first id of the run
  std::vector<int> size;   // ids in the run
  std::vector<int> first;  // index in `root` of the run's first id
  std::vector<double> root;
  std::vector<int> degree;  // per id: distinct neighbours other than itself
};

// Cube root of |w| / largest, 1 for a weight at or above the largest (an
// infinite one too), 0 for 0 and NaN.
double normalisedRoot(double w, double largest) {
  const double m = std::fabs(w);
  if (!(m > 0.0)) return 0.0;
  if (!(m < largest)) return 1.0;
  return std::cbrt(m / largest);
}

KernelGraph kernelGraph(const std::vector<int>& nodeStart, const std::vector<int>& other,
                        const std::vector<float>& weight) {
  KernelGraph g;
  g.start.assign(CC::kIds + 2, 0);
  g.degree.assign(CC::kIds + 2, 0);
  std::vector<double> summed;
  summed.reserve(other.size());
  for (int id = 1; id <= CC::kIds; ++id) {
    g.start[id] = static_cast<int>(g.low.size());
    int previous = 0;
    for (int r = nodeStart[id]; r < nodeStart[id + 1]; ++r) {
      const int h = other[r];
      if (h == id) continue;
      // Equal pairs are adjacent in the list: one matrix entry.
      if (h == previous) {
        summed.back() += weight[r];
        continue;
      }
      if (g.start[id] < static_cast<int>(g.low.size()) && h == previous + 1) {
        ++g.size.back();
      } else {
        g.low.push_back(h);
        g.size.push_back(1);
        g.first.push_back(static_cast<int>(summed.size()));
      }
      previous = h;
      summed.push_back(weight[r]);
      ++g.degree[id];
    }
  }
  g.start[CC::kIds + 1] = static_cast<int>(g.low.size());
  double largest = 0.0;
  for (double w : summed)
    if (std::isfinite(w)) largest = std::max(largest, std::fabs(w));
  for (double& w : summed) w = normalisedRoot(w, largest);
  g.root = std::move(summed);
  return g;
}

}  // namespace

void CC::nodal_triangles(std::vector<double>& triangles, std::vector<double>& weighted,
                         std::vector<int>& degree, double scale) {
  std::printf("in compute nodal triangle mean\n");
  std::printf("normalizer = %lf\n", scale);
  buildNodeLists();
  syncNodeWeights();
  std::printf("node tree[0] size: %i\n", m_node_start[2] - m_node_start[1]);

  KernelGraph g = kernelGraph(m_node_start, m_node_other, m_node_weight);
  // Counts in 32 bits: at most d(d - 1)/2 < 2^31 triangles at a vertex.
  std::vector<std::int32_t> counts(kIds + 1, 0);
  weighted.assign(kIds + 1, 0.0);
  // For the current first id a, per id h: the root of (a, h) and 1, or 0
  // and 0 when h is not a's neighbour (a itself included).
  std::vector<double> rootOfA(kIds + 1, 0.0);
  std::vector<std::int32_t> ofA(kIds + 1, 0);
  int markedA = 0, lastA = 0, lastB = 0;
  const std::vector<int>& order = walk_order();
  for (std::size_t n = 0; n < order.size(); ++n) {
    if (n % 100000 == 0) {
      std::printf("on entry %i\n", static_cast<int>(n));
      std::fflush(stdout);
    }
    // The graph is the neighbour lists': entries made by accumulation are
    // not in them.
    if (m_filing[order[n]] == kNotFiled) continue;
    const EdgeKey& k = m_kernel[order[n]];
    const int a = k.first, b = k.second;
    // Each edge once: a diagonal entry is no edge, a repeated pair one.
    if (a == b || (a == lastA && b == lastB)) continue;
    lastA = a;
    lastB = b;
    if (a != markedA) {
      if (markedA > 0)
        for (int t = g.start[markedA]; t < g.start[markedA + 1]; ++t) {
          std::fill_n(rootOfA.begin() + g.low[t], g.size[t], 0.0);
          std::fill_n(ofA.begin() + g.low[t], g.size[t], 0);
        }
      for (int t = g.start[a]; t < g.start[a + 1]; ++t) {
        std::copy_n(g.root.begin() + g.first[t], g.size[t], rootOfA.begin() + g.low[t]);
        std::fill_n(ofA.begin() + g.low[t], g.size[t], 1);
      }
      markedA = a;
    }
    // Every triangle {a, b, h} with a < b is met here once, from its edge
    // (a, b), and counts at h: each vertex's triangles are counted once. A
    // neighbour of b that is not one of a's adds 0 (all terms are finite
    // and in [0, 1]), so a run of b's is one pass with no test.
    const double c = rootOfA[b];
    for (int t = g.start[b]; t < g.start[b + 1]; ++t) {
      double* __restrict sum = weighted.data() + g.low[t];
      std::int32_t* __restrict count = counts.data() + g.low[t];
      const double* __restrict ra = rootOfA.data() + g.low[t];
      const std::int32_t* __restrict ia = ofA.data() + g.low[t];
      const double* __restrict rb = g.root.data() + g.first[t];
      const int m = g.size[t];
      for (int i = 0; i < m; ++i) sum[i] += c * ra[i] * rb[i];
      for (int i = 0; i < m; ++i) count[i] += ia[i];
    }
  }
  triangles.assign(counts.begin(), counts.end());
  degree = std::move(g.degree);
}

void CC::compute_nodal_triangle_mean(float* right, float* left, double scale) {
  std::vector<double> triangles, weighted;
  std::vector<int> degree;
  nodal_triangles(triangles, weighted, degree, scale);
  for (int id = 1; id <= kIds; ++id) hemiValue(right, left, id) = static_cast<float>(weighted[id]);
}

void CC::compute_nodal_measures(float* bin_right, float* bin_left, float* w_right, float* w_left,
                                float* conn_right, float* conn_left, double scale) {
  std::printf("in nodal measures\n");
  std::vector<double> triangles, weighted;
  std::vector<int> degree;
  nodal_triangles(triangles, weighted, degree, scale);
  compute_connectedness(conn_right, conn_left, scale);
  for (int id = 1; id <= kIds; ++id) {
    // Of the d(d - 1)/2 pairs of neighbours: the share joined, and the mean
    // geometric weight of the triangles they close.
    const double d = degree[id];
    const double pairs = d * (d - 1) / 2;
    hemiValue(bin_right, bin_left, id) =
        pairs > 0 ? static_cast<float>(std::min(1.0, triangles[id] / pairs)) : 0.0f;
    hemiValue(w_right, w_left, id) =
        pairs > 0 ? static_cast<float>(std::min(1.0, weighted[id] / pairs)) : 0.0f;
  }
}

Point CC::approximate_kernel(float** networks, const float* lambdas, int n, int a, int b) {
  std::printf("in approximate kernel\n");
  const double factor = static_cast<double>(a) / b;
  std::vector<double> ring(kIds);
  for (int k = 0; k < kIds; ++k) ring[k] = ring_weight(k);
  double err = 0, norm = 0, werr = 0, wnorm = 0;
  int lastPct = 0;
  const std::vector<int>& order = walk_order();
  for (std::size_t e = 0; e < order.size(); ++e) {
    const EdgeKey& k = m_kernel[order[e]];
    float& weight = m_weights[k.value];
    m_node_weights_valid = false;
    const float old = weight;
    const double s = std::sqrt(ring[k.first - 1] * ring[k.second - 1]);
    double sum = 0;
    for (int m = 0; m < n; ++m) {
      const float prod = networks[m][k.first - 1] * networks[m][k.second - 1] * lambdas[m];
      sum += prod;
    }
    const double approx = factor * sum;
    weight = static_cast<float>(approx);
    const int pct = static_cast<int>(std::floor(100.0 * static_cast<double>(e) / m_total_entries));
    if (pct > lastPct) {
      std::printf("%i percent done\n", pct);
      lastPct = pct;
    }
    if (e % 100000 == 0) std::printf("on entry %i\n", static_cast<int>(e));
    err += (approx - old) * (approx - old);
    norm += static_cast<float>(old * old);
    const float sw = static_cast<float>(s * old);
    werr += (approx - sw) * (approx - sw);
    wnorm += static_cast<float>(sw * sw);
  }
  // An empty kernel has nothing to reconstruct: its errors are 0, not 0/0.
  const double rel = norm > 0 ? err / norm : 0.0;
  const double wrel = wnorm > 0 ? werr / wnorm : 0.0;
  std::printf("total error, relative error: %lf %lf\n", err, rel);
  std::printf("weighted total error, relative error: %lf %lf\n", werr, wrel);
  return Point(rel, wrel, 0.0);
}

namespace {

// Sum over positions of (x - y)^2 w and (x + y)^2 w, the difference and the
// sum taken in single precision.
void signedDistances(const float* x, const float* y, const std::vector<double>& ring, double& minus,
                     double& plus) {
  minus = plus = 0;
  for (int k = 0; k < CC::kIds; ++k) {
    const float d = x[k] - y[k], s = x[k] + y[k];
    minus += static_cast<float>(d * d) * ring[k];
    plus += static_cast<float>(s * s) * ring[k];
  }
}

}  // namespace

void CC::match_eigennetworks(float** set1, float** set2, const float* lambdas1,
                             const float* lambdas2, int n, float max_l2, float min_ratio) {
  m_flip1.assign(n, false);
  m_flip2.assign(n, false);
  m_match1.assign(n, -1);
  m_match2.assign(n, -1);
  m_lambda1.assign(n, 0.0f);
  m_lambda2.assign(n, 0.0f);
  std::vector<bool> matched1(n, false), matched2(n, false);
  std::vector<double> ring(kIds);
  for (int k = 0; k < kIds; ++k) ring[k] = ring_weight(k);
  double T1 = 0, T2 = 0;
  for (int j = 0; j < n; ++j) {
    if (lambdas1[j] > 0) T1 += lambdas1[j];
    if (lambdas2[j] > 0) T2 += lambdas2[j];
  }
  std::vector<double> N1(n, 0.0), N2(n, 0.0);
  for (int j = 0; j < n; ++j) {
    m_lambda1[j] = lambdas1[j];
    m_lambda2[j] = static_cast<float>(lambdas2[j] * T1 / T2);
    for (int k = 0; k < kIds; ++k) {
      N1[j] += static_cast<float>(set1[j][k] * set1[j][k]) * ring[k];
      N2[j] += static_cast<float>(set2[j][k] * set2[j][k]) * ring[k];
    }
  }

  // One direction of the search: network k of `own` against the unmatched
  // networks of `other` whose eigenvalue is positive and close enough.
  auto search = [&](int k, float** own, float** other, const std::vector<float>& ownL,
                    const std::vector<float>& otherL, const std::vector<double>& ownN,
                    const std::vector<double>& otherN, const std::vector<bool>& otherMatched,
                    std::vector<int>& match, std::vector<bool>& flip) {
    double best = 1e20;
    bool seen = false;
    float ratio = 1.0f;
    for (int l = 0; l < n; ++l) {
      if (ratio <= min_ratio && seen) break;
      const float lam = ownL[k], mu = otherL[l];
      ratio = std::min(lam, mu) / ((lam + mu) * 0.5f);
      if (!(ratio > min_ratio && mu > 0)) continue;
      seen = true;
      if (otherMatched[l]) continue;
      double dm, dp;
      signedDistances(own[k], other[l], ring, dm, dp);
      const double scaleN = std::sqrt(ownN[k] * otherN[l]);
      dm /= scaleN;
      dp /= scaleN;
      const double d = std::min(dm, dp);
      if (d < best && d < max_l2) {
        match[k] = l;
        flip[k] = dm > dp;
        best = d;
      }
    }
  };

  int count = 0;
  for (int k = 0; k < n; ++k) {
    if (k % 10 == 0)
      std::printf("on %i, lambdas: %f %f\n", k, static_cast<double>(m_lambda1[k]),
                  static_cast<double>(m_lambda2[k]));
    const std::vector<bool> before1 = matched1, before2 = matched2;
    if (!before1[k] && m_lambda1[k] > 0)
      search(k, set1, set2, m_lambda1, m_lambda2, N1, N2, before2, m_match1, m_flip1);
    if (!before2[k] && m_lambda2[k] > 0)
      search(k, set2, set1, m_lambda2, m_lambda1, N2, N1, before1, m_match2, m_flip2);
    if (m_match2[k] >= 0) {
      const int i = m_match2[k];
      m_match1[i] = k;
      matched1[i] = matched2[k] = true;
      m_flip1[i] = m_flip2[k];
      std::printf("S1, net %i matched to S2 net %i\n", i, k);
    }
    if (m_match1[k] >= 0) {
      const int i = m_match1[k];
      m_match2[i] = k;
      matched2[i] = matched1[k] = true;
      m_flip2[i] = m_flip1[k];
      std::printf("S1, net %i matched to S2 net %i\n\n", k, i);
    }
    if (matched1[k]) {
      ++count;
      if (m_flip1[k]) std::printf("inversion\n");
    }
  }
  std::printf("total matches %i\n", count);
}

namespace {

std::FILE* openOrEnd(const char* path, const char* mode) {
  if (mode[0] == 'r') {
    std::FILE* f = openInputFile(path, mode);
    if (!f) refuseInput("cannot open %s\n", openCause(path, errno).c_str());
    return f;
  }
  std::FILE* f = openOutput(path, mode);
  if (!f) refuseInput("cannot open %s\n", openCause(path, errno).c_str());
  return f;
}

// Every line of a list file, each with its end when it has one (a line feed,
// CR LF or a lone carriage return).
std::vector<std::string> readLines(const char* path) {
  std::FILE* f = openOrEnd(path, "r");
  std::vector<std::string> lines;
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\r') {
      const int after = std::fgetc(f);
      if (after == '\n') {
        line.push_back('\n');
      } else if (after != EOF) {
        std::ungetc(after, f);
      }
    }
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(f);
  return lines;
}

void writeFloatsOrEnd(const char* path, const std::vector<float>& values) {
  std::FILE* f = openOrEnd(path, "wb");
  // An empty vector may have no storage to hand to fwrite.
  const bool ok = values.empty() ||
                  std::fwrite(values.data(), sizeof(float), values.size(), f) == values.size();
  if (!ok || !closeOutput(f)) refuseInput("cannot write %s\n", path);
}

}  // namespace

void CC::write_matched_networks(const char* r1, const char* l1, const char* r2, const char* l2,
                                const char* out_r1, const char* out_l1, const char* out_r2,
                                const char* out_l2, const char* weights) {
  const std::vector<std::string> R1 = readLines(r1), L1 = readLines(l1), R2 = readLines(r2),
                                 L2 = readLines(l2);
  std::FILE* outs[4] = {openOrEnd(out_r1, "w"), openOrEnd(out_l1, "w"), openOrEnd(out_r2, "w"),
                        openOrEnd(out_l2, "w")};
  std::vector<float> w, lam1, lam2;
  const int n = std::min(static_cast<int>(R1.size()), static_cast<int>(m_match1.size()));
  for (int j = 0; j < n; ++j) {
    const int i = m_match1[j];
    if (i < 0) continue;
    if (j >= static_cast<int>(L1.size())) Tessary::refuseInput("list %s is too short\n", l1);
    if (i >= static_cast<int>(R2.size())) Tessary::refuseInput("list %s is too short\n", r2);
    if (i >= static_cast<int>(L2.size())) Tessary::refuseInput("list %s is too short\n", l2);
    std::fputs(R1[j].c_str(), outs[0]);
    std::fputs(L1[j].c_str(), outs[1]);
    std::fputs(R2[i].c_str(), outs[2]);
    std::fputs(L2[i].c_str(), outs[3]);
    const float v = std::sqrt(m_lambda1[j] * m_lambda2[i]);
    w.push_back(m_flip1[j] ? -v : v);
    lam1.push_back(m_lambda1[j]);
    lam2.push_back(m_lambda2[i]);
  }
  const char* outNames[4] = {out_r1, out_l1, out_r2, out_l2};
  for (int o = 0; o < 4; ++o)
    if (!closeOutput(outs[o])) refuseInput("cannot write %s\n", outNames[o]);
  if (m_save_lambda1 && m_lambda1_file) writeFloatsOrEnd(m_lambda1_file, lam1);
  if (m_save_lambda2 && m_lambda2_file) writeFloatsOrEnd(m_lambda2_file, lam2);
  writeFloatsOrEnd(weights, w);
}

}  // namespace Tessary
