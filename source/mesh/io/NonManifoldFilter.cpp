// The non-manifold face filter: decides, before a mesh is built, which faces
// of a face list can live together in a half-edge mesh (at most two faces per
// edge, one fan per vertex, consistent orientation), and turns faces round to
// agree with their neighbours.

#include "mesh/io/NonManifoldFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "core/MessageText.h"
#include "core/RunEnd.h"
#include "core/Vector4.h"
#include "mesh/Solid.h"

namespace Tessary {

double cotsum(Point& a, Point& b, Point& c) {
  // 1e-6 of |u| |w| added to the sine's length keeps a flat corner finite
  // and leaves the value free of units; a side of no length adds nothing.
  const auto corner = [](const Point& u, const Point& w) {
    const double lengths = std::sqrt((u * u) * (w * w));
    return lengths > 0.0 ? std::fabs(u * w) / ((u ^ w).norm() + 0.000001 * lengths) : 0.0;
  };
  return corner(a - c, b - c) + corner(a - b, c - b) + corner(b - a, c - a);
}

bool point_match(Point& p, Point& q) {
  std::array<double, 3> a = {p.x, p.y, p.z};
  std::array<double, 3> b = {q.x, q.y, q.z};
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void G2_compute(Matrix4x4* out, Point* points, int n) {
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(points[i].x);
    const float y = static_cast<float>(points[i].y);
    const float z = static_cast<float>(points[i].z);
    Matrix4x4 m(Vector4(0.0f, -z, y, 0.0f), Vector4(z, 0.0f, -x, 0.0f), Vector4(-y, x, 0.0f, 0.0f),
                Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    Matrix4x4 square = m;
    square *= m;
    out[i] = square;
  }
}

namespace {

// Open-addressing map from a vertex pair to its edge number.
class PairIndex {
 public:
  explicit PairIndex(size_t expected) {
    size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    keys_.assign(capacity, kEmpty);
    values_.assign(capacity, 0);
    mask_ = capacity - 1;
  }

  // The number stored for (a, b), or `fresh` stored for it when absent.
  int findOrAdd(int a, int b, int fresh) {
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key) return values_[i];
      if (keys_[i] == kEmpty) {
        keys_[i] = key;
        values_[i] = fresh;
        return fresh;
      }
    }
  }

 private:
  // Vertex numbers are positive, so no pair packs to this.
  static constexpr uint64_t kEmpty = ~static_cast<uint64_t>(0);

  size_t slot(uint64_t key) const {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(key >> 29) & mask_;
  }

  std::vector<uint64_t> keys_;
  std::vector<int> values_;
  size_t mask_;
};

// Faces indexed 0..nF-1, vertices numbered 1..nV. Faces whose corners are not
// three distinct numbers in 1..nV take no part: they are never kept.
class FaceTables {
 public:
  FaceTables(const Point* faces, int nV, int nF) : nV_(nV), nF_(nF) {
    tri_.assign(3 * static_cast<size_t>(nF), 0);
    usable_.assign(static_cast<size_t>(nF), 0);
    faceEdge_.assign(3 * static_cast<size_t>(nF), -1);
    for (int f = 0; f < nF; ++f) {
      int c[3];
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        const double x = (&faces[f].x)[i];
        // Truncation, but only of values that fit.
        if (!(x >= 1.0 && x < static_cast<double>(nV) + 1.0)) {
          ok = false;
          c[i] = (x > -1.0 && x < 1.0) ? 0 : -1;
        } else {
          c[i] = static_cast<int>(x);
        }
        tri_[3 * f + i] = c[i];
      }
      if (ok && c[0] != c[1] && c[0] != c[2] && c[1] != c[2]) usable_[f] = 1;
    }

    // Edges numbered in order of first appearance: faces in order, sides
    // (c0, c1), (c0, c2), (c1, c2).
    PairIndex index(3 * static_cast<size_t>(nF) / 2 + 1);
    static const int kSide[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int f = 0; f < nF; ++f) {
      if (!usable_[f]) continue;
      for (int s = 0; s < 3; ++s) {
        int a = tri_[3 * f + kSide[s][0]];
        int b = tri_[3 * f + kSide[s][1]];
        if (a > b) std::swap(a, b);
        const int e = index.findOrAdd(a, b, static_cast<int>(edgeA_.size()));
        if (e == static_cast<int>(edgeA_.size())) {
          edgeA_.push_back(a);
          edgeB_.push_back(b);
        }
        faceEdge_[3 * f + s] = e;
      }
    }

    // Face lists of edges and vertices, faces in increasing index.
    const size_t nE = edgeA_.size();
    edgeStart_.assign(nE + 1, 0);
    vertexStart_.assign(static_cast<size_t>(nV) + 2, 0);
    for (int f = 0; f < nF; ++f) {
      if (!usable_[f]) continue;
      for (int s = 0; s < 3; ++s) {
        ++edgeStart_[faceEdge_[3 * f + s] + 1];
        ++vertexStart_[tri_[3 * f + s] + 1];
      }
    }
    for (size_t e = 0; e < nE; ++e) edgeStart_[e + 1] += edgeStart_[e];
    for (size_t v = 0; v + 1 < vertexStart_.size(); ++v) vertexStart_[v + 1] += vertexStart_[v];
    edgeFaces_.resize(static_cast<size_t>(edgeStart_[nE]));
    vertexFaces_.resize(static_cast<size_t>(vertexStart_.back()));
    std::vector<int> edgeFill(edgeStart_.begin(), edgeStart_.end() - 1);
    std::vector<int> vertexFill(vertexStart_.begin(), vertexStart_.end() - 1);
    for (int f = 0; f < nF; ++f) {
      if (!usable_[f]) continue;
      for (int s = 0; s < 3; ++s) {
        edgeFaces_[edgeFill[faceEdge_[3 * f + s]]++] = f;
        vertexFaces_[vertexFill[tri_[3 * f + s]]++] = f;
      }
    }
  }

  int numVertices() const { return nV_; }
  int numFaces() const { return nF_; }
  int numEdges() const { return static_cast<int>(edgeA_.size()); }
  bool usable(int f) const { return usable_[f] != 0; }
  int corner(int f, int i) const { return tri_[3 * f + i]; }
  int& cornerRef(int f, int i) { return tri_[3 * f + i]; }
  int faceEdge(int f, int s) const { return faceEdge_[3 * f + s]; }
  int edgeSmaller(int e) const { return edgeA_[e]; }
  int edgeLarger(int e) const { return edgeB_[e]; }
  const int* edgeFacesBegin(int e) const { return edgeFaces_.data() + edgeStart_[e]; }
  const int* edgeFacesEnd(int e) const { return edgeFaces_.data() + edgeStart_[e + 1]; }
  int edgeFaceCount(int e) const { return edgeStart_[e + 1] - edgeStart_[e]; }
  const int* vertexFacesBegin(int v) const { return vertexFaces_.data() + vertexStart_[v]; }
  const int* vertexFacesEnd(int v) const { return vertexFaces_.data() + vertexStart_[v + 1]; }
  // Corner position (0..2) of vertex v in face f, -1 when absent.
  int position(int f, int v) const {
    for (int i = 0; i < 3; ++i)
      if (tri_[3 * f + i] == v) return i;
    return -1;
  }

 private:
  int nV_;
  int nF_;
  std::vector<int> tri_;
  std::vector<char> usable_;
  std::vector<int> faceEdge_;
  std::vector<int> edgeA_, edgeB_;
  std::vector<int> edgeStart_, edgeFaces_;
  std::vector<int> vertexStart_, vertexFaces_;
};

class FaceFilter {
 public:
  FaceFilter(Point* positions, Point* faces, bool* keep, int nV, int nF)
      : positions_(positions), faces_(faces), keep_(keep), t_(faces, nV, nF) {}

  void run() {
    const int nF = t_.numFaces();
    const int nE = t_.numEdges();
    cause_.assign(static_cast<size_t>(nF), FaceDrop::Kept);
    for (int f = 0; f < nF; ++f) {
      keep_[f] = t_.usable(f);
      if (!keep_[f]) cause_[f] = FaceDrop::Unusable;
    }
    live_.resize(static_cast<size_t>(nE));
    for (int e = 0; e < nE; ++e) live_[e] = t_.edgeFaceCount(e);
    boundaryCount_.assign(static_cast<size_t>(nF), 0);

    dropRepeatedFaces();
    dropStrayFaces();
    dropFoldedPairs();
    countFans();
    dropBranchingThirdCorners();
    dropByOverfullEdges(2);
    dropByOverfullEdges(1);
    dropByBoundaryEdges(1);
    dropByBoundaryEdges(0);
    keepBestShapedPairs();
    keepOneFanPerVertex();
    orient();
    if (dropConflicts()) keepOneFanPerVertex();
  }

  // Why each face was left out (FaceDrop::Kept for a kept one).
  const std::vector<FaceDrop>& causes() const { return cause_; }

 private:
  // Leaves f out for `why`, without touching any live count.
  void leaveOut(int f, FaceDrop why) {
    keep_[f] = false;
    cause_[f] = why;
  }

  // Drops f and lowers the live count of each of its edges.
  void drop(int f, FaceDrop why) {
    leaveOut(f, why);
    for (int s = 0; s < 3; ++s) --live_[t_.faceEdge(f, s)];
  }

  // The kept faces on e, in list order, with e's live count reset to their number.
  const std::vector<int>& recount(int e) {
    kept_.clear();
    for (const int* p = t_.edgeFacesBegin(e); p != t_.edgeFacesEnd(e); ++p)
      if (keep_[*p]) kept_.push_back(*p);
    live_[e] = static_cast<int>(kept_.size());
    return kept_;
  }

  std::array<int, 3> sortedCorners(int f) const {
    std::array<int, 3> c = {t_.corner(f, 0), t_.corner(f, 1), t_.corner(f, 2)};
    std::sort(c.begin(), c.end());
    return c;
  }

  // Of several copies of one triangle on an over-full edge, the last stays.
  void dropRepeatedFaces() {
    std::vector<std::pair<std::array<int, 3>, int>> keyed;
    std::vector<char> hasLaterCopy;
    // One long polygon can repeat a triangle hundreds of thousands of times.
    WarningFlood shown(stdout);
    for (int e = 0; e < t_.numEdges(); ++e) {
      if (live_[e] <= 2) continue;
      const std::vector<int> list = recount(e);
      const int k = static_cast<int>(list.size());
      keyed.clear();
      for (int p = 0; p < k; ++p) keyed.push_back({sortedCorners(list[p]), p});
      std::sort(keyed.begin(), keyed.end());
      hasLaterCopy.assign(static_cast<size_t>(k), 0);
      for (int i = 0; i + 1 < k; ++i)
        if (keyed[i].first == keyed[i + 1].first) hasLaterCopy[keyed[i].second] = 1;
      for (int p = 0; p < k; ++p) {
        if (!hasLaterCopy[p] || !keep_[list[p]]) continue;
        drop(list[p], FaceDrop::Repeated);
        if ((e % 10000 == 0 || p % 10000 == 0) && shown.show())
          std::printf("duplicate %i %i\n", e, p);
      }
    }
  }

  // A face that shares no edge with another kept face goes.
  void dropStrayFaces() {
    for (int f = 0; f < t_.numFaces(); ++f) {
      if (!keep_[f]) continue;
      int b = 0;
      for (int s = 0; s < 3; ++s) b += live_[t_.faceEdge(f, s)] <= 1 ? 1 : 0;
      boundaryCount_[f] = b;
      if (b == 3) drop(f, FaceDrop::Stray);
    }
  }

  // Two kept faces on the same three vertices both go. Such faces share all
  // three edges, so they are found by their sorted corners: faces sorted by
  // (smallest, middle, largest corner, index) lie in runs of equal corners.
  void dropFoldedPairs() {
    const int nF = t_.numFaces();
    std::vector<std::pair<uint64_t, uint64_t>> order;
    order.reserve(static_cast<size_t>(nF));
    for (int f = 0; f < nF; ++f) {
      if (!t_.usable(f)) continue;
      const std::array<int, 3> c = sortedCorners(f);
      order.push_back({(static_cast<uint64_t>(c[0]) << 32) | static_cast<uint32_t>(c[1]),
                       (static_cast<uint64_t>(c[2]) << 32) | static_cast<uint32_t>(f)});
    }
    std::sort(order.begin(), order.end());
    const auto sameCorners = [&order](size_t i, size_t j) {
      return order[i].first == order[j].first && (order[i].second >> 32) == (order[j].second >> 32);
    };
    // run[f]: the [begin, end) of f's run in `order`, for faces in runs of two or more.
    std::vector<std::pair<int, int>> run(static_cast<size_t>(nF), {0, 0});
    for (size_t i = 0; i < order.size();) {
      size_t j = i + 1;
      while (j < order.size() && sameCorners(i, j)) ++j;
      if (j - i > 1)
        for (size_t m = i; m < j; ++m)
          run[static_cast<uint32_t>(order[m].second)] = {static_cast<int>(i), static_cast<int>(j)};
      i = j;
    }
    for (int s = 0; s < nF; ++s) {
      if (!keep_[s] || run[s].second - run[s].first < 2) continue;
      for (int m = run[s].first; m < run[s].second; ++m) {
        const int f = static_cast<int>(static_cast<uint32_t>(order[m].second));
        if (f == s || !keep_[f]) continue;
        drop(s, FaceDrop::Folded);
        drop(f, FaceDrop::Folded);
        break;
      }
    }
  }

  // Groups the kept faces of v into fans (connected through edges at v),
  // numbered by first appearance in v's face list: the kept faces in
  // fanFaces_, fan of each in fanOf_. Returns the number of fans.
  int fans(int v) {
    fanFaces_.clear();
    for (const int* p = t_.vertexFacesBegin(v); p != t_.vertexFacesEnd(v); ++p)
      if (keep_[*p]) fanFaces_.push_back(*p);
    const int k = static_cast<int>(fanFaces_.size());
    if (k == 0) return 0;
    spokes_.clear();
    for (int i = 0; i < k; ++i) {
      const int f = fanFaces_[i];
      for (int s = 0; s < 3; ++s) {
        const int e = t_.faceEdge(f, s);
        if (t_.edgeSmaller(e) == v || t_.edgeLarger(e) == v) spokes_.push_back({e, i});
      }
    }
    std::sort(spokes_.begin(), spokes_.end());
    parent_.resize(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) parent_[i] = i;
    const auto root = [this](int i) {
      while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
      return i;
    };
    for (size_t i = 1; i < spokes_.size(); ++i) {
      if (spokes_[i].first != spokes_[i - 1].first) continue;
      const int a = root(spokes_[i].second), b = root(spokes_[i - 1].second);
      if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }
    fanOf_.assign(static_cast<size_t>(k), -1);
    fanNumber_.assign(static_cast<size_t>(k), -1);
    int count = 0;
    for (int i = 0; i < k; ++i) {
      const int r = root(i);
      if (fanNumber_[r] < 0) fanNumber_[r] = count++;
      fanOf_[i] = fanNumber_[r];
    }
    return count;
  }

  void countFans() {
    fanCount_.assign(static_cast<size_t>(t_.numVertices()) + 1, 0);
    for (int v = 1; v <= t_.numVertices(); ++v) fanCount_[v] = fans(v);
  }

  // On an over-full edge, a face whose third corner joins several fans goes.
  void dropBranchingThirdCorners() {
    for (int e = 0; e < t_.numEdges(); ++e) {
      if (live_[e] <= 2) continue;
      const std::vector<int> list = recount(e);
      for (int f : list) {
        int third = 0;
        for (int i = 0; i < 3; ++i) {
          const int c = t_.corner(f, i);
          if (c != t_.edgeSmaller(e) && c != t_.edgeLarger(e)) third = c;
        }
        if (fanCount_[third] > 1) drop(f, FaceDrop::Overfull);
      }
    }
  }

  // Faces with more than `threshold` over-full edges go. A dropped face lowers
  // (not below 0) the counter of every face on each of its edges; as counters
  // only go down, each is kept as a start value less the drops on its edges.
  void dropByOverfullEdges(int threshold) {
    const int nE = t_.numEdges();
    for (int e = 0; e < nE; ++e)
      if (live_[e] > 2) recount(e);
    std::vector<int> start(static_cast<size_t>(t_.numFaces()), 0);
    for (int f = 0; f < t_.numFaces(); ++f) {
      if (!keep_[f]) continue;
      for (int s = 0; s < 3; ++s) start[f] += live_[t_.faceEdge(f, s)] > 2 ? 1 : 0;
    }
    std::vector<int> lowered(static_cast<size_t>(nE), 0);
    const auto counter = [&](int f) {
      const int c = start[f] - lowered[t_.faceEdge(f, 0)] - lowered[t_.faceEdge(f, 1)] -
                    lowered[t_.faceEdge(f, 2)];
      return c > 0 ? c : 0;
    };
    for (int e = 0; e < nE; ++e) {
      if (live_[e] <= 2) continue;
      for (const int* p = t_.edgeFacesBegin(e); p != t_.edgeFacesEnd(e); ++p) {
        const int g = *p;
        if (!keep_[g] || counter(g) <= threshold) continue;
        drop(g, FaceDrop::Overfull);
        for (int s = 0; s < 3; ++s) ++lowered[t_.faceEdge(g, s)];
      }
    }
  }

  // On an over-full edge, faces with more than `threshold` boundary edges go
  // until two faces are left; only this edge's count is lowered.
  void dropByBoundaryEdges(int threshold) {
    for (int e = 0; e < t_.numEdges(); ++e) {
      if (live_[e] <= 2) continue;
      const std::vector<int> list = recount(e);
      if (list.size() <= 2) continue;
      for (int f : list) {
        if (live_[e] <= 2) break;
        if (!keep_[f] || boundaryCount_[f] <= threshold) continue;
        leaveOut(f, FaceDrop::Overfull);
        --live_[e];
      }
    }
  }

  // On an over-full edge the two best-shaped faces (smallest cotsum, earlier
  // first on ties) stay. Live counts are not lowered.
  void keepBestShapedPairs() {
    for (int e = 0; e < t_.numEdges(); ++e) {
      if (live_[e] <= 2) continue;
      const std::vector<int> list = recount(e);
      if (list.size() < 3) continue;
      int best[2] = {-1, -1};
      double value[2] = {0.0, 0.0};
      for (int f : list) {
        const double c = cotsum(positions_[t_.corner(f, 0) - 1], positions_[t_.corner(f, 1) - 1],
                                positions_[t_.corner(f, 2) - 1]);
        if (best[0] < 0) {
          best[0] = f;
          value[0] = c;
          continue;
        }
        if (best[1] < 0) {
          best[1] = f;
          value[1] = c;
          continue;
        }
        // The worse of the two: larger value, or the later face on a tie.
        const int worse =
            (value[0] > value[1] || (!(value[1] > value[0]) && best[0] > best[1])) ? 0 : 1;
        if (c < value[worse]) {
          best[worse] = f;
          value[worse] = c;
        }
      }
      for (int f : list)
        if (f != best[0] && f != best[1]) leaveOut(f, FaceDrop::Overfull);
    }
  }

  // Rounds over the vertices in number order until no vertex has more than
  // one fan; each keeps its largest fan (the lower-numbered on a tie). A
  // vertex is looked at again only after one of its faces has gone, since
  // otherwise its fans are unchanged.
  void keepOneFanPerVertex() {
    const int nV = t_.numVertices();
    std::vector<int> all(static_cast<size_t>(nV));
    for (int v = 1; v <= nV; ++v) all[v - 1] = v;
    std::priority_queue<int, std::vector<int>, std::greater<int>> round(std::greater<int>(),
                                                                        std::move(all));
    std::vector<char> inRound(static_cast<size_t>(nV) + 1, 1);
    std::vector<char> inNext(static_cast<size_t>(nV) + 1, 0);
    std::vector<int> next;
    std::vector<int> size;
    while (!round.empty()) {
      const int v = round.top();
      round.pop();
      inRound[v] = 0;
      const int count = fans(v);
      if (count > 1) {
        size.assign(static_cast<size_t>(count), 0);
        for (int fan : fanOf_) ++size[fan];
        int largest = 0;
        for (int i = 1; i < count; ++i)
          if (size[i] > size[largest]) largest = i;
        for (size_t i = 0; i < fanFaces_.size(); ++i) {
          if (fanOf_[i] == largest) continue;
          const int f = fanFaces_[i];
          leaveOut(f, FaceDrop::Fan);
          for (int c = 0; c < 3; ++c) {
            const int w = t_.corner(f, c);
            if (w > v) {
              if (!inRound[w]) {
                inRound[w] = 1;
                round.push(w);
              }
            } else if (w < v && !inNext[w]) {
              inNext[w] = 1;
              next.push_back(w);
            }
          }
        }
      }
      if (round.empty() && !next.empty()) {
        for (int w : next) {
          inNext[w] = 0;
          inRound[w] = 1;
          round.push(w);
        }
        next.clear();
      }
    }
  }

  // True when faces f and g run along edge e in the same direction.
  bool disagree(int f, int g, int e) const {
    const int a = t_.edgeSmaller(e), b = t_.edgeLarger(e);
    const int pa = t_.position(f, a), pb = t_.position(f, b);
    const int qa = t_.position(g, a), qb = t_.position(g, b);
    return (pa - pb + 3) % 3 == (qa - qb + 3) % 3;
  }

  // Breadth-first from each unvisited kept face in index order; a face is
  // turned, at most once, to agree with the face it is first reached from.
  void orient() {
    const int nF = t_.numFaces();
    std::vector<char> visited(static_cast<size_t>(nF), 0);
    std::vector<int> queue;
    for (int start = 0; start < nF; ++start) {
      if (!keep_[start] || visited[start]) continue;
      queue.clear();
      queue.push_back(start);
      visited[start] = 1;
      for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        for (int s = 0; s < 3; ++s) {
          const int e = t_.faceEdge(u, s);
          for (const int* p = t_.edgeFacesBegin(e); p != t_.edgeFacesEnd(e); ++p) {
            const int g = *p;
            if (!keep_[g] || visited[g]) continue;
            queue.push_back(g);
            visited[g] = 1;
            if (disagree(u, g, e)) turn(g, e);
          }
        }
      }
    }
  }

  void turn(int g, int e) {
    const int a = t_.edgeSmaller(e), b = t_.edgeLarger(e);
    const int qa = t_.position(g, a), qb = t_.position(g, b);
    t_.cornerRef(g, qa) = b;
    t_.cornerRef(g, qb) = a;
    (&faces_[g].x)[qa] = b;
    (&faces_[g].x)[qb] = a;
  }

  // Pairs of kept faces that still disagree are printed and both dropped.
  bool dropConflicts() {
    bool dropped = false;
    for (int u = 0; u < t_.numFaces(); ++u) {
      if (!keep_[u]) continue;
      for (int s = 0; s < 3; ++s) {
        const int e = t_.faceEdge(u, s);
        for (const int* p = t_.edgeFacesBegin(e); p != t_.edgeFacesEnd(e); ++p) {
          const int g = *p;
          if (g == u || !keep_[g] || !disagree(u, g, e)) continue;
          faces_[u].print();
          faces_[g].print();
          leaveOut(u, FaceDrop::Orientation);
          leaveOut(g, FaceDrop::Orientation);
          dropped = true;
        }
      }
    }
    return dropped;
  }

  Point* positions_;
  Point* faces_;
  bool* keep_;
  FaceTables t_;
  std::vector<FaceDrop> cause_;
  std::vector<int> live_;
  std::vector<int> boundaryCount_;
  std::vector<int> fanCount_;
  // Scratch of recount and fans.
  std::vector<int> kept_;
  std::vector<int> fanFaces_, fanOf_, fanNumber_, parent_;
  std::vector<std::pair<int, int>> spokes_;
};

}  // namespace

void Solid::label_non_manifold_faces(Point* positions, Point* faces, bool* keep, int nV, int nF,
                                     FilteredFaces* dropped) {
  if (dropped != nullptr) *dropped = FilteredFaces();
  if (nF <= 0) return;
  if (nV < 0) nV = 0;
  FaceFilter filter(positions, faces, keep, nV, nF);
  filter.run();
  if (dropped == nullptr) return;
  dropped->faces = nF;
  for (const FaceDrop why : filter.causes())
    if (why != FaceDrop::Kept) ++dropped->count[static_cast<size_t>(why)];
}

int FilteredFaces::kept() const {
  int left = faces;
  for (const int n : count) left -= n;
  return left;
}

void FilteredFaces::report(const char* source) const {
  // Each cause as the faces it left out say it, one face or several.
  static const char* const kWhy[][2] = {
      {"", ""},
      {"it names no vertex of the file or repeats a corner",
       "they name no vertex of the file or repeat a corner"},
      {"it repeats a later face on an edge of more than two faces",
       "they repeat later faces on edges of more than two faces"},
      {"it shares no edge with another face", "they share no edge with another face"},
      {"it lies on the same three vertices as another face",
       "they lie on the same three vertices as other faces"},
      {"an edge of it has more than two faces", "an edge of each has more than two faces"},
      {"it meets the other faces at a vertex only at that vertex, not along an edge",
       "each meets the other faces at a vertex only at that vertex, not along an edge"},
      {"its orientation disagrees with a neighbour's and cannot be turned to agree",
       "their orientations disagree with their neighbours' and cannot be turned to agree"},
  };
  static_assert(sizeof kWhy / sizeof kWhy[0] == kFaceDropKinds, "a text for every cause");
  for (size_t why = 1; why < count.size(); ++why) {
    const int n = count[why];
    if (n > 0)
      tellInputProblem("%s: %d of %d faces dropped: %s\n", source, n, faces,
                       kWhy[why][n == 1 ? 0 : 1]);
  }
}

void Solid::label_non_manifold_faces_test(Point* positions, Point* faces, bool* keep, int nV,
                                          int nF, Point* points, int n) {
  if (nV < 0) nV = 0;
  if (nF < 0) nF = 0;
  std::printf("v_counter, f_counter %i %i\n", nV, nF);
  const FaceTables t(faces, nV, nF);
  for (int f = 0; f < nF; ++f)
    for (int i = 0; i < 3; ++i)
      if (t.corner(f, i) == 0) std::printf("face %i, vert %i 0\n", f, i);
  std::printf("edges = %i\n", t.numEdges());

  for (int f = 0; f < nF; ++f) keep[f] = false;

  std::printf("past closest alloc\n");
  int ind = -1;
  if (n >= 1 && points) {
    double nearest = 1e10;
    for (int v = 0; v < nV; ++v) {
      const double d = (positions[v] - points[0]).norm();
      if (d < nearest) {
        nearest = d;
        ind = v;
      }
    }
  }
  std::printf("past closest set\n");
  std::printf("ind = %i\n", ind);
  std::printf("set cur list\n");
  if (ind < 0) return;

  std::vector<int> current(t.vertexFacesBegin(ind + 1), t.vertexFacesEnd(ind + 1));
  for (int f : current) {
    std::printf("face %i added to init curlist\n", f);
    keep[f] = true;
  }
  std::vector<char> seen(static_cast<size_t>(nF), 0);
  std::vector<int> added;
  for (int round = 0; round < 3; ++round) {
    std::fill(seen.begin(), seen.end(), 0);
    for (int f : current) seen[f] = 1;
    added.clear();
    for (int f : current) {
      for (int s = 0; s < 3; ++s) {
        const int e = t.faceEdge(f, s);
        for (const int* p = t.edgeFacesBegin(e); p != t.edgeFacesEnd(e); ++p) {
          const int g = *p;
          std::printf("on face %i\n", g);
          if (!seen[g]) {
            seen[g] = 1;
            added.push_back(g);
          }
          std::printf("new face added\n");
        }
      }
    }
    std::printf("about to set use_face\n");
    current.swap(added);
    for (int f : current) keep[f] = true;
    std::printf("set use_face\n");
  }
  std::printf("thru neighborhood construction\n");
}

}  // namespace Tessary
