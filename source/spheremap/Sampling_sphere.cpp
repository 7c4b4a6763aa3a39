#include "spheremap/Sampling_sphere.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/InputFile.h"

namespace Tessary {

namespace {

// The three corners of a face in creation order: the targets of its
// halfedge, of the next and of the one after.
bool corners(const Face* f, Vertex* c[3]) {
  HalfEdge* h = f->halfedge();
  if (!h) return false;
  for (int k = 0; k < 3; ++k, h = h->next()) c[k] = h->target();
  return true;
}

// Whether spherical position p (its x and z) lies in the region of a portion
// (1..4): each quadrant of the (x, z) plane widened by 0.2 beyond the axes.
bool inRegion(int portion, const Point& p) {
  const bool xOk = portion == 1 || portion == 3 ? p.x >= -0.2 : p.x <= 0.2;
  const bool zOk = portion <= 2 ? p.z >= -0.2 : p.z <= 0.2;
  return xOk && zOk;
}

// The portion that searches a target direction: its quadrant, 0 counting as
// non-negative.
int quadrant(const Point& p) {
  if (p.z >= 0) return p.x >= 0 ? 1 : 2;
  return p.x >= 0 ? 3 : 4;
}

bool isZero(const Point& p) { return p.x == 0.0 && p.y == 0.0 && p.z == 0.0; }

std::unique_ptr<char[]> streamBuffer() { return std::unique_ptr<char[]>(new char[65536]); }

// A face of a portion, as the search reads it: positions X from the portion
// file, spherical positions C of the mapped vertices with the same ids.
struct PortionFace {
  int id;
  Point X[3], C[3];
};

enum class Hit { None, Found };

// Signed ratio of Q along the edge from A to B (0 at A, 1 at B), for a Q on
// that edge's line.
double along(const Point& Q, const Point& A, const Point& B) {
  return ((Q - A) * (B - A)) / ((B - A) * (B - A));
}

// The located-point tests of one face for direction P; on a hit, `out` is the
// interpolated position.
Hit testFace(const PortionFace& f, const Point& P, bool echo, int vertexId, Point& out) {
  const Point &C0 = f.C[0], &C1 = f.C[1], &C2 = f.C[2];
  const Point &X0 = f.X[0], &X1 = f.X[1], &X2 = f.X[2];
  const Point n = (C1 - C0) ^ (C2 - C0);
  const double nP = n * P;
  if (nP == 0.0) return Hit::None;
  const Point Q = P * ((n * C0) / nP);
  const Point a = C0 - Q, b = C1 - Q, c = C2 - Q;
  const Point Kab = b ^ a, Kbc = c ^ b, Kca = a ^ c;
  if (Kab * Kbc > 0 && Kbc * Kca > 0 && Kca * Kab > 0) {
    const Point e1 = C1 - C0, e2 = C2 - C0, q = Q - C0;
    const double d00 = e1 * e1, d01 = e1 * e2, d11 = e2 * e2, d20 = q * e1, d21 = q * e2;
    const double D = d00 * d11 - d01 * d01;
    if (D == 0.0) {
      out = X0;
      return Hit::Found;
    }
    // The plane's hit on the far side of the origin.
    if ((P - Q) * (P - Q) > 1.0) return Hit::None;
    double v = (d11 * d20 - d01 * d21) / D, w = (d00 * d21 - d01 * d20) / D;
    if (v * v > 1.0 || w * w > 1.0) v = w = 0.5;
    out = X0 + (X1 - X0) * v + (X2 - X0) * w;
    return Hit::Found;
  }
  // On the line through two corners: the ratio along that edge, when it
  // falls within the edge. The far-side hit is refused here too, else a
  // direction would take the antipodal face's position.
  const bool farSide = (P - Q) * (P - Q) > 1.0;
  if (isZero(Kab)) {
    if (farSide) return Hit::None;
    const double s = along(Q, C0, C1);
    if (!(s >= 0.0 && s <= 1.0)) return Hit::None;
    out = X0 + (X1 - X0) * s;
    return Hit::Found;
  }
  if (isZero(Kbc)) {
    if (farSide) return Hit::None;
    if (echo) std::cout << " Triangle located! ";
    const double s = along(Q, C1, C2);
    if (!(s >= 0.0 && s <= 1.0)) return Hit::None;
    out = X1 + (X2 - X1) * s;
    if (echo)
      std::cout << "Vertex " << vertexId << ' ' << f.id << ' ' << out.x << ' ' << out.y << ' '
                << out.z << '\n';
    return Hit::Found;
  }
  if (isZero(Kca)) {
    if (farSide) return Hit::None;
    const double s = along(Q, C0, C2);
    if (!(s >= 0.0 && s <= 1.0)) return Hit::None;
    out = X0 + (X2 - X0) * s;
    return Hit::Found;
  }
  return Hit::None;
}

// Placement of a direction that no face holds (it lies on an edge up to
// rounding, or in a gap of the map): among the faces on its side of the
// origin, the one whose barycentric weights of the central projection are
// least negative, its weights clamped to the triangle.
bool nearestFace(const std::vector<PortionFace>& faces, const Point& P, Point& out) {
  const PortionFace* best = nullptr;
  double bestScore = -std::numeric_limits<double>::infinity(), bestV = 0, bestW = 0;
  for (const PortionFace& f : faces) {
    const Point &C0 = f.C[0], &C1 = f.C[1], &C2 = f.C[2];
    const Point n = (C1 - C0) ^ (C2 - C0);
    const double nP = n * P;
    if (nP == 0.0) continue;
    const double t = (n * C0) / nP;
    if (!(t > 0.0) || !std::isfinite(t)) continue;
    const Point e1 = C1 - C0, e2 = C2 - C0, q = P * t - C0;
    const double d00 = e1 * e1, d01 = e1 * e2, d11 = e2 * e2, d20 = q * e1, d21 = q * e2;
    const double D = d00 * d11 - d01 * d01;
    if (D == 0.0 || !std::isfinite(D)) continue;
    const double v = (d11 * d20 - d01 * d21) / D, w = (d00 * d21 - d01 * d20) / D;
    const double score = std::min(1.0 - v - w, std::min(v, w));
    if (score > bestScore) {
      bestScore = score;
      best = &f;
      bestV = v;
      bestW = w;
    }
  }
  if (!best) return false;
  double u = std::max(0.0, 1.0 - bestV - bestW), v = std::max(0.0, bestV), w = std::max(0.0, bestW);
  const double sum = u + v + w;
  v /= sum;
  w /= sum;
  out = best->X[0] + (best->X[1] - best->X[0]) * v + (best->X[2] - best->X[0]) * w;
  return true;
}

}  // namespace

Sampling_sphere::Sampling_sphere(Solid* m, Solid* t, const char* dir)
    : mapped(m), target(t), directory(dir) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  for (AVL::TreeIterator<Vertex> it(mapped->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new SamplingSphereVertexTrait);
  for (AVL::TreeIterator<Vertex> it(mapped->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    float c[3] = {0.0f, 0.0f, 0.0f};
    std::sscanf(Trait::getTraitValue(v->string, "conformal").c_str(), "%f %f %f", &c[0], &c[1],
                &c[2]);
    trait<SamplingSphereVertexTrait>(v).conformal = Point(c[0], c[1], c[2]);
  }
}

Sampling_sphere::~Sampling_sphere() {
  for (AVL::TreeIterator<Vertex> it(mapped->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    for (Trait* t = v->trait(); t; t = t->next) {
      if (dynamic_cast<SamplingSphereVertexTrait*>(t)) {
        detachTrait(v->trait(), t);
        break;
      }
    }
  }
}

void Sampling_sphere::dividingmesh() {
  // An existing directory is fine; any other failure shows when the files
  // are written.
  ::mkdir(directory.c_str(), 0777);
  portion1_path = directory + "portion1.m";
  portion2_path = directory + "portion2.m";
  portion3_path = directory + "portion3.m";
  portion4_path = directory + "portion4.m";
  const std::string* paths[4] = {&portion1_path, &portion2_path, &portion3_path, &portion4_path};
  for (int p = 1; p <= 4; ++p) {
    auto buffer = streamBuffer();
    std::ofstream out;
    out.rdbuf()->pubsetbuf(buffer.get(), 65536);
    out.open(*paths[p - 1], std::ios::out | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create portion file " + *paths[p - 1]);
    for (AVL::TreeIterator<Vertex> it(mapped->vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      const Point& c = trait<SamplingSphereVertexTrait>(v).conformal;
      out << "Vertex " << v->id << ' ' << v->point.x << ' ' << v->point.y << ' ' << v->point.z
          << " {conformal=(" << c.x << ' ' << c.y << ' ' << c.z << ")}\n";
    }
    for (AVL::TreeIterator<Face> it(mapped->faces); !it.end(); ++it) {
      Vertex* c[3];
      if (!corners(it.value(), c)) continue;
      bool any = false;
      for (Vertex* v : c) any = any || inRegion(p, trait<SamplingSphereVertexTrait>(v).conformal);
      if (!any) continue;
      out << "Face " << it.value()->id << ' ' << c[0]->id << ' ' << c[1]->id << ' ' << c[2]->id
          << '\n';
    }
    out.close();
    if (!out) throw std::runtime_error("cannot write portion file " + *paths[p - 1]);
  }
}

void Sampling_sphere::findtriangle_cross(const char* path) {
  const std::string* paths[4] = {&portion1_path, &portion2_path, &portion3_path, &portion4_path};
  // The portion files and the directory go whatever happens below.
  struct Cleanup {
    const std::string* const* paths;
    const std::string& dir;
    ~Cleanup() {
      for (int p = 0; p < 4; ++p) ::unlink(paths[p]->c_str());
      ::rmdir(dir.c_str());
    }
  } cleanup{paths, directory};
  auto buffer = streamBuffer();
  std::ofstream out;
  out.rdbuf()->pubsetbuf(buffer.get(), 65536);
  out.open(path, std::ios::out | std::ios::trunc);
  if (!out) throw std::runtime_error(std::string("cannot create ") + path);
  std::cout << "Okay\n";

  std::vector<PortionFace> portions[4];
  for (int p = 0; p < 4; ++p) {
    std::ifstream in;
    const bool opened = openInputStream(in, paths[p]->c_str());
    Solid part;
    if (!opened || !part.read(in))
      throw std::runtime_error("cannot read portion file " + *paths[p]);
    std::cout << "Okay\n";
    for (AVL::TreeIterator<Face> it(part.faces); !it.end(); ++it) {
      Vertex* c[3];
      if (!corners(it.value(), c)) continue;
      PortionFace f;
      f.id = it.value()->id;
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        Vertex* m = mapped->idVertex(c[k]->id);
        if (!m) {
          ok = false;
          break;
        }
        f.X[k] = c[k]->point;
        f.C[k] = trait<SamplingSphereVertexTrait>(m).conformal;
      }
      if (ok) portions[p].push_back(f);
    }
  }
  for (AVL::TreeIterator<Vertex> it(target->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point P = v->point;
    const int q = quadrant(P);
    Point result;
    bool found = false;
    for (const PortionFace& f : portions[q - 1]) {
      if (testFace(f, P, q == 4, v->id, result) == Hit::Found) {
        found = true;
        break;
      }
    }
    // A face of a coarse mesh can hold a direction while none of its corners
    // lies in the direction's portion: the other portions are searched next.
    for (int p = 0; !found && p < 4; ++p)
      for (size_t k = 0; !found && p != q - 1 && k < portions[p].size(); ++k)
        found = testFace(portions[p][k], P, false, v->id, result) == Hit::Found;
    // A direction in no face (a gap of the map, or rounding on an edge) is
    // placed through its nearest face, so that every face record names a
    // written vertex.
    if (!found) found = nearestFace(portions[q - 1], P, result);
    for (int p = 0; !found && p < 4; ++p) found = nearestFace(portions[p], P, result);
    if (!found) throw std::runtime_error("no face of the mapped mesh to place a target vertex in");
    out << "Vertex " << v->id << ' ' << result.x << ' ' << result.y << ' ' << result.z << '\n';
  }
  for (AVL::TreeIterator<Face> it(target->faces); !it.end(); ++it) {
    Vertex* c[3];
    if (!corners(it.value(), c)) continue;
    out << "Face " << it.value()->id << ' ' << c[0]->id << ' ' << c[1]->id << ' ' << c[2]->id
        << '\n';
  }
  out.close();
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace Tessary
