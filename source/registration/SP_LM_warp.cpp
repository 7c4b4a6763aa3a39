#include "registration/SP_LM_warp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/RunEnd.h"
#include "harmonics/FST.h"
#include "mesh/FlatMesh.h"
#include "meshproc/Subdivision.h"
#include "meshproc/TriangleTree.h"
#include "registration/GridSphere.h"
#include "volume/alignROIs.h"

namespace Tessary {

namespace {

// The unit vector along p; the zero vector stays zero.
Point direction(const Point& p) {
  const double length = p.norm();
  return length > 0.0 ? p / length : p;
}

// Carries points of a mesh that bears the sphere's numbering to the sphere:
// each point's place on the mesh, at its own barycentric weights in its
// triangle, goes to the same weights in the sphere's triangle of the same
// corner ids. A point on the mesh goes to exactly its place on the sphere,
// not to a vertex near it. A point off the mesh (a curve drawn on the unit
// sphere over a grid's flat triangles, a curve smoothed inwards) is taken
// along the surface's normal as it varies across the triangles, the
// vertices' normals interpolated at the place: on a sphere's grid that is
// the point's own direction, whatever the grid's bandwidth, so that a curve
// and its turned copy are carried alike. The nearest point of the surface
// would pull it towards the middle of the flat triangle under it, by more
// the coarser the grid.
class SphereCarrier {
 public:
  SphereCarrier(Solid& mesh, Solid& sphere)
      : table_(triangleTable(mesh)),
        tree_(table_),
        sphere_(sphere, 0u),
        normals_(table_.positions.size(), Point(0, 0, 0)) {
    const FlatMesh flat(mesh, 0u);
    ids_.reserve(flat.vertex.size());
    for (const Vertex* v : flat.vertex) ids_.push_back(v->id);
    // Each vertex's normal: its triangles' normals weighed by their areas.
    for (int t = 0; t < table_.triangleCount(); ++t) {
      const int* c = &table_.corners[3 * static_cast<std::size_t>(t)];
      const Point& a = table_.positions[static_cast<std::size_t>(c[0])];
      const Point cross = (table_.positions[static_cast<std::size_t>(c[1])] - a) ^
                          (table_.positions[static_cast<std::size_t>(c[2])] - a);
      for (int k = 0; k < 3; ++k) normals_[static_cast<std::size_t>(c[k])] += cross;
    }
    for (Point& n : normals_) n = direction(n);
  }

  // False when the mesh has no triangle, or the sphere no vertex of the
  // triangle's ids.
  bool carry(const Point& p, Point& onSphere) const {
    const TriangleTree::Nearest found = tree_.nearest(p);
    if (found.triangle < 0) return false;
    int triangle = found.triangle;
    double w[3];
    barycentric(found.point, corners(triangle).data(), w);
    alongNormals(p, found.point, triangle, w);
    Point image[3];
    for (int k = 0; k < 3; ++k) {
      const int rank = table_.corners[3 * static_cast<std::size_t>(triangle) + k];
      const Vertex* v = sphere_.vertexOfId(ids_[static_cast<std::size_t>(rank)]);
      if (v == nullptr) return false;
      image[k] = v->point;
    }
    onSphere = image[0] * w[0] + image[1] * w[1] + image[2] * w[2];
    return true;
  }

 private:
  std::array<Point, 3> corners(int triangle) const {
    std::array<Point, 3> c;
    for (int k = 0; k < 3; ++k)
      c[static_cast<std::size_t>(k)] = table_.positions[static_cast<std::size_t>(
          table_.corners[3 * static_cast<std::size_t>(triangle) + k])];
    return c;
  }

  Point normalAt(int triangle, const double w[3]) const {
    Point n(0, 0, 0);
    for (int k = 0; k < 3; ++k)
      n += normals_[static_cast<std::size_t>(
               table_.corners[3 * static_cast<std::size_t>(triangle) + k])] *
           w[k];
    return direction(n);
  }

  // From the nearest place `q` of the surface (in `triangle`, weights w),
  // the place whose interpolated normal passes through p: the line from p
  // along the normal at the current place meets the surface at the next,
  // until the place holds still. A point on the surface, or a line that
  // meets no triangle, keeps the nearest place.
  void alongNormals(const Point& p, Point q, int& triangle, double w[3]) const {
    const double offset = (p - q).norm();
    if (!(offset > 0.0)) return;
    std::vector<TriangleTree::Crossing> crossings;
    for (int step = 0; step < kMostSteps; ++step) {
      const Point n = normalAt(triangle, w);
      if (!(n * n > 0.0)) return;
      tree_.crossings(p, n, 4.0 * offset, crossings);
      if (crossings.empty()) return;
      const auto nearest =
          std::min_element(crossings.begin(), crossings.end(),
                           [](const TriangleTree::Crossing& a, const TriangleTree::Crossing& b) {
                             return std::fabs(a.t) < std::fabs(b.t);
                           });
      const Point next = p + n * nearest->t;
      const double moved = (next - q).norm();
      triangle = nearest->triangle;
      barycentric(next, corners(triangle).data(), w);
      for (int k = 0; k < 3; ++k) w[k] = std::clamp(w[k], 0.0, 1.0);
      const double sum = w[0] + w[1] + w[2];
      for (int k = 0; k < 3; ++k) w[k] /= sum;
      q = next;
      if (!(moved > 1e-12 * offset)) return;
    }
  }

  // The weights of q (a point of the triangle's plane) at its corners; a
  // triangle of no area gives its nearest corner all the weight.
  static void barycentric(const Point& q, const Point c[3], double w[3]) {
    const Point e1 = c[1] - c[0], e2 = c[2] - c[0], d = q - c[0];
    const double a11 = e1 * e1, a12 = e1 * e2, a22 = e2 * e2;
    const double b1 = d * e1, b2 = d * e2;
    const double det = a11 * a22 - a12 * a12;
    if (det > 1e-14 * a11 * a22 && det > 0.0) {
      w[1] = (a22 * b1 - a12 * b2) / det;
      w[2] = (a11 * b2 - a12 * b1) / det;
      w[0] = 1.0 - w[1] - w[2];
      return;
    }
    int nearest = 0;
    for (int k = 1; k < 3; ++k)
      if ((q - c[k]).norm() < (q - c[nearest]).norm()) nearest = k;
    for (int k = 0; k < 3; ++k) w[k] = k == nearest ? 1.0 : 0.0;
  }

  // Enough for the place to settle to rounding on any grid looked at (it
  // takes three to five steps).
  static constexpr int kMostSteps = 20;

  TriangleTable table_;
  TriangleTree tree_;
  FlatMesh sphere_;
  std::vector<Point> normals_;
  std::vector<int> ids_;
};

}  // namespace

void SP_LM_warp::buildSpheres(int b) {
  sphereBw_ = b;
  for (Solid* s : {&sphere, &field}) buildGridSphere(*s, b);
}

SP_LM_warp::SP_LM_warp(int bw_, Solid* src, Solid* tar, ucfmesh* srcCurves, ucfmesh* tarCurves)
    : src_mesh(src), tar_mesh(tar), src_curves(srcCurves), tar_curves(tarCurves), bw(bw_) {
  levels = src_curves->levels;
  n_points = src_curves->total_points;
  if (tar_curves->levels != src_curves->levels)
    Tessary::refuseInput(
        "Error in SP_LM_warp: target and source curve sets have different numbers of curves\n");
  if (tar_curves->total_points != src_curves->total_points) {
    refuseInput(
        "Error in SP_LM_warp: target and source curve sets have different numbers of "
        "points\ntar: %i, src: %i\n",
        tar_curves->total_points, src_curves->total_points);
  }
  // Points are paired by their place: every contour must match.
  for (int L = 0; L < levels; ++L) {
    const int contours = src_curves->contour_num[L];
    bool same = tar_curves->contour_num[L] == contours;
    for (int c = 0; same && c < contours; ++c)
      same = tar_curves->point_num[L][c] == src_curves->point_num[L][c];
    if (!same)
      Tessary::refuseInput(
          "Error in SP_LM_warp: level %i of the target curve set holds other contours than "
          "the source's\n",
          L);
  }
  buildSpheres(bw);
}

SP_LM_warp::SP_LM_warp(int bw_) { buildSpheres(bw_); }

double SP_LM_warp::warp_sphere(Point* src, Point* tar, int n, bool apply) {
  const FlatMesh fieldById(field, 0u);
  const FlatMesh sphereFlat(sphere, 0u);
  // Landmarks and vertices are read as directions: the angles and distances
  // below are those of unit vectors, and a point of the grid's polyhedron or
  // a pole inside the sphere stands for the direction it lies in.
  std::vector<Point> srcDir(static_cast<std::size_t>(std::max(n, 0))),
      tarDir(static_cast<std::size_t>(std::max(n, 0)));
  for (int j = 0; j < n; ++j) {
    srcDir[static_cast<std::size_t>(j)] = direction(src[j]);
    tarDir[static_cast<std::size_t>(j)] = direction(tar[j]);
  }
  for (Vertex* v : sphereFlat.vertex) {
    const Point x = direction(v->point);
    double W = 0.0;
    Point V;
    for (int j = 0; j < n; ++j) {
      const Point s = srcDir[static_cast<std::size_t>(j)], t = tarDir[static_cast<std::size_t>(j)];
      Point e = t - s;
      const double a = std::acos(std::clamp(s * t, -1.0, 1.0));
      e = e - s * (s * e);
      Point u;
      const double len = e.norm();
      if (len > 1e-6) u = (e * (a / len)).PT(x, s, false);
      const double c = x * s;
      double d;
      if (std::fabs(c - 1.0) < 1e-8) {
        d = 0.0;
      } else if (std::fabs(c + 1.0) < 1e-7) {
        d = 1.0;
      } else {
        d = std::fabs(std::atan2(1.0 - c * c, c)) / M_PI;
      }
      if (d * d > 1e-14) {
        const double w = 1.0 / (d * d) - 1.0;
        W += w;
        V += u * w;
      } else {
        V = u;
        W = 1.0;
        break;
      }
    }
    Vertex* f = fieldById.vertexOfId(v->id);
    if (f) f->point = W != 0.0 ? V / W : Point();
  }
  double sum = 0.0;
  for (int j = 0; j < n; ++j) {
    const Point d = tar[j] - src[j];
    sum += d * d;
  }
  if (apply) apply_warp();
  return sum;
}

void SP_LM_warp::compute_spherical_projections() {
  std::vector<Point> src(static_cast<size_t>(n_points)), tar(static_cast<size_t>(n_points));
  std::printf("in compute_spherical_projections\n");
  const SphereCarrier sourceCarrier(*src_mesh, sphere), targetCarrier(*tar_mesh, sphere);
  int g = 0;
  for (int L = 0; L < levels; ++L) {
    const int contours = src_curves->contour_num[L];
    for (int c = 0; c < contours; ++c) {
      const int count = src_curves->point_num[L][c];
      for (int j = 0; j < count && g < n_points; ++j) {
        const Point s(src_curves->x_data[L][c][j], src_curves->y_data[L][c][j],
                      src_curves->z_data[L][c][j]);
        const Point t(tar_curves->x_data[L][c][j], tar_curves->y_data[L][c][j],
                      tar_curves->z_data[L][c][j]);
        if (!sourceCarrier.carry(s, src[g]) || !targetCarrier.carry(t, tar[g]))
          refuseInput("Error in SP_LM_warp: a landmark has no face of the sphere to lie on\n");
        ++g;
      }
    }
  }
  if (pre_align) {
    if (!angles_given) {
      alignROIs aligner;
      aligner.m_allow_flip = false;
      aligner.m_external_points = true;
      const Point angles = aligner.align_point_sets(src.data(), tar.data(), g, 64);
      alpha = angles.x;
      beta = angles.y;
      gamma = angles.z;
    }
    std::printf("about to rotate\n");
    for (int k = 0; k < g; ++k) {
      Point& p = tar[k];
      auto aboutZ = [&p](double th) {
        p = Point(p.x * std::cos(th) - p.y * std::sin(th), p.x * std::sin(th) + p.y * std::cos(th),
                  p.z);
      };
      aboutZ(-alpha);
      const double b = -beta;
      p = Point(p.x * std::cos(b) - p.z * std::sin(b), p.y, p.x * std::sin(b) + p.z * std::cos(b));
      aboutZ(-gamma);
    }
    std::printf("exiting rotation stage\n");
  }
  std::printf("about to compute field\n");
  warp_sphere(src.data(), tar.data(), g, false);
  if (smooth_apply) {
    smooth_field(0.003, tar.data(), nullptr, g);
    apply_warp();
    std::printf("warped\n");
  }
}

void SP_LM_warp::smooth_field(double sigma) {
  std::printf("in smooth field\n");
  const int N = 4 * sphereBw_ * sphereBw_ + 2;
  std::vector<Point> a(static_cast<size_t>(N));
  const FlatMesh fieldFlat(field, 0u);
  const std::vector<Vertex*>& fv = fieldFlat.vertex;
  for (Vertex* v : fv) {
    if (v->id2 >= 1 && v->id2 <= N) a[v->id2 - 1] = v->point;
  }
  FST transform(a.data(), sphereBw_, true);
  transform.Process_FST();
  transform.convolve_gaussian2(sigma);
  transform.inverse_general(sphereBw_);
  for (Vertex* v : fv) {
    if (v->id2 >= 1 && v->id2 <= N) v->point = a[v->id2 - 1];
  }
  std::printf("field set\n");
}

void SP_LM_warp::smooth_field(double sigma, Point*, Vector4*, int) { smooth_field(sigma); }

void SP_LM_warp::apply_warp() {
  const FlatMesh fieldById(field, 0u);
  if (!arcsin) {
    const FlatMesh sphereFlat(sphere, 0u);
    for (Vertex* v : sphereFlat.vertex) {
      const Vertex* f = fieldById.vertexOfId(v->id);
      if (!f) continue;
      const Point p = v->point, vec = f->point;
      const Point axis = p ^ vec;
      const double len = axis.norm();
      if (len > 1e-5) v->point = p.rotate(vec.norm(), axis / len);
    }
    if (pre_align) sphere.EulerRotate(alpha, beta, gamma, 0);
  } else {
    const std::vector<Vertex*>& fv = fieldById.vertex;
    std::vector<Point> d(fv.size());
    for (Vertex* v : fv) {
      if (v->id2 >= 1 && static_cast<size_t>(v->id2) <= d.size()) d[v->id2 - 1] = v->point;
    }
    sphere.warp_sphere_arcsin(d.data());
  }
}

void SP_LM_warp::convert_to_arcsin() {
  const FlatMesh fieldFlat(field, 0u);
  const std::vector<Vertex*>& fv = fieldFlat.vertex;
  for (Vertex* v : fv) {
    if (v->point.norm() > 1.5707963267948966) refuseInput("warp magnitude exceeds PI/2\n");
  }
  for (Vertex* v : fv) {
    const double len = v->point.norm();
    if (len > 0.0) v->point = v->point * (std::sin(len) / len);
  }
  arcsin = true;
}

void SP_LM_warp::smooth_field_laplacian(int n) {
  Subdivision relax;
  relax.fixed_vertex1 = -1;
  relax.fixed_vertex2 = -1;
  relax.weight = 1.0f;
  for (int k = 0; k < n; ++k) relax.minSurfaceEnergy(&field, false, false);
  std::printf("laplacian done\n");
  const FlatMesh fieldById(field, 0u);
  const FlatMesh sphereFlat(sphere, 0u);
  for (Vertex* v : sphereFlat.vertex) {
    Vertex* f = fieldById.vertexOfId(v->id);
    if (!f) continue;
    const Point x = v->point;
    f->point = f->point - x * (x * f->point);
  }
}

void SP_LM_warp::print_field(const char* path, int step, double width) {
  if (step < 1) step = 1;
  Solid arrows;
  const FlatMesh sphereById(sphere, 0u);
  const int columns = 2 * sphereBw_;
  const FlatMesh fieldFlat(field, 0u);
  for (Vertex* v : fieldFlat.vertex) {
    const int k = v->id - 1;
    if (k < 0) continue;
    const int row = k / columns, column = k % columns;
    if (row % step != 0 || column % step != 0) continue;
    const Vertex* base = sphereById.vertexOfId(v->id);
    if (base) arrows.add_arrow(v->point, base->point, width, -1, -1, -1);
  }
  arrows.write(path);
}

}  // namespace Tessary
