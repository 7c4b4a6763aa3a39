// Locates every vertex of the closed regular sphere of bandwidth 256
// (262,146 points) in the faces of a closed icosphere of 327,680 faces
// (BrumeRoutines::find_spherical_uv: the window search over the faces, then
// the barycentric weights of every grid direction), checks the result against
// a scan of every face for a subset of the points, and prints the figures.
//
// Usage: bench_sphere_location [export-dir]
// With a directory, the icosphere and the query points are also written
// there (raw float64 positions, int32 corner numbers) for the peer script,
// and a bumpy star-shaped surface on the icosphere's 163,842 vertices
// (bumpy.m) for timing -regularsampling.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"

namespace {

using Tessary::Face;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

constexpr int kBandwidth = 256;
constexpr int kLevels = 7;  // 20 * 4^7 = 327,680 faces
constexpr int kChecked = 400;

struct Icosphere {
  std::vector<Point> points;
  std::vector<int> corners;  // three 0-based vertex numbers per face
};

Icosphere makeIcosphere(int levels) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  Icosphere m;
  m.points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (Point& p : m.points) p = p / p.norm();
  m.corners = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
               4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
               6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
  for (int l = 0; l < levels; ++l) {
    std::unordered_map<long long, int> middle;
    auto mid = [&](int a, int b) {
      const long long key = static_cast<long long>(std::min(a, b)) << 32 | std::max(a, b);
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      const Point p = (m.points[a] + m.points[b]) / 2.0;
      m.points.push_back(p / p.norm());
      return middle[key] = static_cast<int>(m.points.size()) - 1;
    };
    std::vector<int> next;
    next.reserve(m.corners.size() * 4);
    for (size_t f = 0; f < m.corners.size(); f += 3) {
      const int a = m.corners[f], b = m.corners[f + 1], c = m.corners[f + 2];
      const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    m.corners.swap(next);
  }
  return m;
}

std::unique_ptr<Solid> toSolid(const Icosphere& m) {
  auto mesh = std::make_unique<Solid>();
  {
    Tessary::MeshBuilder builder(*mesh);
    std::vector<Vertex*> v;
    for (size_t i = 0; i < m.points.size(); ++i)
      v.push_back(builder.vertex(static_cast<int>(i) + 1, m.points[i]));
    for (size_t f = 0; f < m.corners.size(); f += 3)
      builder.face(v[m.corners[f]], v[m.corners[f + 1]], v[m.corners[f + 2]],
                   static_cast<int>(f / 3) + 1);
    builder.finish();
  }
  mesh->reset_id2s();
  return mesh;
}

// Weights of the central projection of d onto the plane of (c0, c1, c2).
Point centralWeights(const Point& c0, const Point& c1, const Point& c2, const Point& d) {
  const Point n = (c1 - c0) ^ (c2 - c0);
  const Point X = d * ((n * c0) / (n * d));
  const double area = n * n;
  return Point((((c1 - X) ^ (c2 - X)) * n) / area, (((c2 - X) ^ (c0 - X)) * n) / area,
               (((c0 - X) ^ (c1 - X)) * n) / area);
}

template <class T>
void writeRaw(const std::string& path, const std::vector<T>& v) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(v.data()),
             static_cast<std::streamsize>(v.size() * sizeof(T)));
}

}  // namespace

int main(int argc, char** argv) {
  const Icosphere ico = makeIcosphere(kLevels);
  auto sphere = toSolid(ico);
  auto regular = std::make_unique<Solid>();
  regular->generate_regular_sphere(kBandwidth, 0, 0);
  regular->close_std_shape(kBandwidth, 0, 0);
  regular->reset_id2s();
  const int points = regular->numVertices();
  std::printf("icosphere: %d vertices, %d faces; regular sphere bw %d: %d points\n",
              sphere->numVertices(), sphere->numFaces(), kBandwidth, points);

  // Each run builds the sampler afresh on the same meshes, as a command does.
  double best = 1e30, first = 0.0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    Tessary::BrumeRoutines::find_spherical_uv(kBandwidth, regular.get(), sphere.get(), true);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, s);
    if (run == 0) first = s;
  }

  int located = 0;
  std::vector<int> faceOf(static_cast<size_t>(points) + 1, 0);
  for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
    const auto* t = Tessary::findTrait<Tessary::vertexPlaneTrait>(it.value());
    if (t && t->m_found) {
      ++located;
      faceOf[static_cast<size_t>(it.value()->id)] = t->m_face_id;
    }
  }

  // The subset: every (points / kChecked)-th point, both poles included.
  std::vector<const Face*> faces;
  for (AVL::TreeIterator<Face> it(sphere->faces); !it.end(); ++it) faces.push_back(it.value());
  int checked = 0, agree = 0;
  const auto scanStart = std::chrono::steady_clock::now();
  for (int id = 1; id <= points; id += points / kChecked) {
    const Point d = Solid::point_on_sphere(id - 1, kBandwidth);
    std::vector<int> holding;
    for (const Face* f : faces) {
      const Point w = centralWeights(f->cornerPoint(0), f->cornerPoint(1), f->cornerPoint(2), d);
      if (w.x >= -1e-12 && w.y >= -1e-12 && w.z >= -1e-12 && (f->cornerPoint(0) * d) > 0)
        holding.push_back(f->id);
    }
    ++checked;
    for (int h : holding) agree += h == faceOf[static_cast<size_t>(id)] ? 1 : 0;
  }
  const double scanSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart).count();

  std::printf("find_spherical_uv: best of 5 %.3f s (%.0f points/s), first run %.3f s\n", best,
              points / best, first);
  std::printf("located %d of %d points\n", located, points);
  std::printf(
      "scan check: %d of %d points in a face that holds them (scan: %.3f s, %.1f ms per point)\n",
      agree, checked, scanSeconds, 1e3 * scanSeconds / checked);

  if (argc > 1) {
    const std::string dir = argv[1];
    std::vector<double> vertexXYZ, queryXYZ;
    for (const Point& p : ico.points) vertexXYZ.insert(vertexXYZ.end(), {p.x, p.y, p.z});
    for (int i = 0; i < points; ++i) {
      const Point p = Solid::point_on_sphere(i, kBandwidth);
      queryXYZ.insert(queryXYZ.end(), {p.x, p.y, p.z});
    }
    std::vector<int> corners(ico.corners.begin(), ico.corners.end());
    writeRaw(dir + "/vertices.f64", vertexXYZ);
    writeRaw(dir + "/faces.i32", corners);
    writeRaw(dir + "/queries.f64", queryXYZ);
    std::vector<int> ours(faceOf.begin() + 1, faceOf.end());
    for (int& f : ours) f -= 1;  // 0-based face numbers, -1 for none
    writeRaw(dir + "/ours.i32", ours);

    // The icosphere's vertices pushed out to a radius that varies smoothly
    // with direction: a star-shaped surface whose star map is the icosphere.
    for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      const double r = 1.0 + 0.15 * std::sin(4 * p.x) * std::cos(3 * p.y) + 0.1 * p.z * p.z;
      p = p * (50.0 * r) + Point(10, -20, 30);
    }
    sphere->write((dir + "/bumpy.m").c_str());
  }
  return located == points && agree == checked ? 0 : 1;
}
