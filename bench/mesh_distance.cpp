// Distance between two triangle surfaces given as OFF files, and the
// triangle quality of the second.
//   bench_mesh_distance reference.off result.off
// Distances: every vertex and every face centroid of each surface is a
// sample, measured to the nearest point of the other surface; printed are the
// mean and the maximum of each direction and of both together (the mean over
// all samples of both directions). Quality of the result: its smallest angle,
// the share of its faces with an angle under 10 degrees, the number with an
// angle under 5 degrees, and its largest vertex valence.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Surface {
  std::vector<V3> points;
  std::vector<std::array<int, 3>> tris;
};

// OFF with triangles (polygons are fanned); comments after '#' skipped.
bool readOff(const char* path, Surface& s) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream clean;
  std::string line;
  while (std::getline(in, line)) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    clean << line << '\n';
  }
  std::string magic;
  clean >> magic;
  if (magic != "OFF") return false;
  long nv = 0, nf = 0, ne = 0;
  if (!(clean >> nv >> nf >> ne) || nv < 0 || nf < 0) return false;
  s.points.resize(static_cast<std::size_t>(nv));
  for (V3& p : s.points)
    if (!(clean >> p.x >> p.y >> p.z)) return false;
  for (long f = 0; f < nf; ++f) {
    int k = 0;
    if (!(clean >> k) || k < 3) return false;
    std::vector<int> c(static_cast<std::size_t>(k));
    for (int& i : c)
      if (!(clean >> i) || i < 0 || i >= nv) return false;
    for (int j = 1; j + 1 < k; ++j) s.tris.push_back({c[0], c[j], c[j + 1]});
    std::getline(clean, line);  // colours, if any
  }
  return true;
}

// Closest point of triangle abc to p.
V3 closestOnTriangle(V3 p, V3 a, V3 b, V3 c) {
  const V3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const V3 bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const V3 cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double denom = 1.0 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

// Uniform grid of triangle bounding boxes; nearest-triangle queries search
// shells of cells until the nearest hit is closer than any unsearched cell.
class Grid {
 public:
  explicit Grid(const Surface& s) : s_(s) {
    lo_ = hi_ = s.points.empty() ? V3() : s.points[0];
    for (const V3& p : s.points) {
      lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
      hi_ = {std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)};
    }
    const V3 size = hi_ - lo_;
    const double volume =
        std::max(size.x, 1e-12) * std::max(size.y, 1e-12) * std::max(size.z, 1e-12);
    cell_ = std::cbrt(volume / std::max<double>(1.0, static_cast<double>(s.tris.size()) / 2.0));
    for (int a = 0; a < 3; ++a) n_[a] = std::max(1, static_cast<int>(axis(size, a) / cell_) + 1);
    cells_.resize(static_cast<std::size_t>(n_[0]) * n_[1] * n_[2]);
    for (std::size_t t = 0; t < s.tris.size(); ++t) {
      int lo[3], hi[3];
      for (int a = 0; a < 3; ++a) {
        double mn = 1e300, mx = -1e300;
        for (int c : s.tris[t]) {
          mn = std::min(mn, axis(s.points[static_cast<std::size_t>(c)], a));
          mx = std::max(mx, axis(s.points[static_cast<std::size_t>(c)], a));
        }
        lo[a] = index(mn, a);
        hi[a] = index(mx, a);
      }
      for (int i = lo[0]; i <= hi[0]; ++i)
        for (int j = lo[1]; j <= hi[1]; ++j)
          for (int k = lo[2]; k <= hi[2]; ++k) cells_[flat(i, j, k)].push_back(static_cast<int>(t));
    }
  }

  double distance(V3 p) const {
    int c[3];
    for (int a = 0; a < 3; ++a) c[a] = index(axis(p, a), a);
    double best = std::numeric_limits<double>::infinity();
    const int maxRing = std::max(n_[0], std::max(n_[1], n_[2]));
    for (int r = 0; r <= maxRing; ++r) {
      for (int i = c[0] - r; i <= c[0] + r; ++i)
        for (int j = c[1] - r; j <= c[1] + r; ++j)
          for (int k = c[2] - r; k <= c[2] + r; ++k) {
            if (std::max({std::abs(i - c[0]), std::abs(j - c[1]), std::abs(k - c[2])}) != r)
              continue;
            if (i < 0 || j < 0 || k < 0 || i >= n_[0] || j >= n_[1] || k >= n_[2]) continue;
            for (int t : cells_[flat(i, j, k)]) {
              const auto& tri = s_.tris[static_cast<std::size_t>(t)];
              const V3 q =
                  closestOnTriangle(p, s_.points[tri[0]], s_.points[tri[1]], s_.points[tri[2]]);
              best = std::min(best, std::sqrt(dot(p - q, p - q)));
            }
          }
      // Every point beyond ring r lies at least r cells from p's cell.
      if (best <= r * cell_) break;
    }
    return best;
  }

 private:
  static double axis(V3 p, int a) { return a == 0 ? p.x : (a == 1 ? p.y : p.z); }
  int index(double v, int a) const {
    const int i = static_cast<int>((v - axis(lo_, a)) / cell_);
    return std::clamp(i, 0, n_[a] - 1);
  }
  std::size_t flat(int i, int j, int k) const {
    return (static_cast<std::size_t>(i) * n_[1] + j) * n_[2] + k;
  }

  const Surface& s_;
  V3 lo_, hi_;
  double cell_ = 1;
  int n_[3] = {1, 1, 1};
  std::vector<std::vector<int>> cells_;
};

struct Spread {
  double sum = 0, worst = 0;
  std::size_t count = 0;
};

// Vertices and face centroids of `from`, each measured to `to`.
Spread distances(const Surface& from, const Surface& to) {
  Grid grid(to);
  Spread d;
  auto add = [&](V3 p) {
    const double x = grid.distance(p);
    d.sum += x;
    d.worst = std::max(d.worst, x);
    ++d.count;
  };
  for (const V3& p : from.points) add(p);
  for (const auto& t : from.tris)
    add((from.points[static_cast<std::size_t>(t[0])] + from.points[static_cast<std::size_t>(t[1])] +
         from.points[static_cast<std::size_t>(t[2])]) *
        (1.0 / 3.0));
  return d;
}

void report(const char* what, const Spread& d) {
  std::printf("%s: mean %.6g max %.6g (%zu samples)\n", what,
              d.count ? d.sum / static_cast<double>(d.count) : 0.0, d.worst, d.count);
}

// Angle at a between ab and ac, in degrees; 0 for a side of no length.
double cornerAngle(V3 a, V3 b, V3 c) {
  const V3 u = b - a, w = c - a;
  const double nu = std::sqrt(dot(u, u)), nw = std::sqrt(dot(w, w));
  if (nu == 0 || nw == 0) return 0;
  return std::acos(std::clamp(dot(u, w) / (nu * nw), -1.0, 1.0)) * 180.0 / M_PI;
}

void quality(const Surface& s) {
  double smallest = 180;
  std::size_t under10 = 0, under5 = 0;
  for (const auto& t : s.tris) {
    const V3 a = s.points[static_cast<std::size_t>(t[0])],
             b = s.points[static_cast<std::size_t>(t[1])],
             c = s.points[static_cast<std::size_t>(t[2])];
    const double m = std::min({cornerAngle(a, b, c), cornerAngle(b, c, a), cornerAngle(c, a, b)});
    smallest = std::min(smallest, m);
    under10 += m < 10;
    under5 += m < 5;
  }
  // Valence: distinct neighbours through the faces.
  std::vector<std::set<int>> neighbours(s.points.size());
  for (const auto& t : s.tris)
    for (int i = 0; i < 3; ++i) {
      neighbours[static_cast<std::size_t>(t[i])].insert(t[(i + 1) % 3]);
      neighbours[static_cast<std::size_t>(t[i])].insert(t[(i + 2) % 3]);
    }
  std::size_t valence = 0;
  for (const auto& n : neighbours) valence = std::max(valence, n.size());
  const double faces = static_cast<double>(std::max<std::size_t>(1, s.tris.size()));
  std::printf("smallest angle: %.3g deg; faces under 10 deg: %.2f %%; faces under 5 deg: %zu\n",
              smallest, 100.0 * static_cast<double>(under10) / faces, under5);
  std::printf("largest valence: %zu\n", valence);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s reference.off result.off\n", argv[0]);
    return 1;
  }
  Surface a, b;
  if (!readOff(argv[1], a)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (!readOff(argv[2], b)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu vertices, %zu faces\n", argv[2], b.points.size(), b.tris.size());
  const Spread toReference = distances(b, a), toResult = distances(a, b);
  report("result to reference", toReference);
  report("reference to result", toResult);
  Spread both = toReference;
  both.sum += toResult.sum;
  both.count += toResult.count;
  both.worst = std::max(both.worst, toResult.worst);
  report("both ways", both);
  quality(b);
  return 0;
}
