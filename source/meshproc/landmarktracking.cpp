/*
 * Bends landmark curves towards the direction field stored on a mesh, and writes meshes with
 * landmark vertices coloured or landmark edges split. The constructor hangs a trait on every
 * vertex and fills pd from the vertex text; the destructor takes the traits off again, so the mesh
 * must outlive the object. The uv, rgb and pdmin fields are loaded only by the methods that use
 * them, and writeLandmarkMesh prints whatever the traits then hold.
 */
#include "meshproc/landmarktracking.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "LandmarkSupport.h"
#include "core/RunEnd.h"
#include "meshproc/pointlocator_2d.h"

namespace Tessary {

namespace {

// d / |d| into u; false, u untouched, when d has no direction.
bool unitVector(const Point& d, Point& u) {
  const double len = std::sqrt(d * d);
  // Tiny and huge vectors fail too: a length of 1e-200 squares to 0, and 1e200 squares to
  // infinity.
  if (!(len > 0) || !std::isfinite(len)) return false;
  u = d / len;
  return true;
}

// Hands field the first count numbers stored under key, vertex by vertex. A vertex whose text does
// not yield them keeps its trait as it was. The buffer limits count to 3.
template <class Field>
void readField(Solid* mesh, const char* key, int count, Field field) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    double x[3];
    if (landmarks::readFloats(v, key, x, count)) field(trait<landmarktrackingVertexTrait>(v), x);
  }
}

}  // namespace

landmarktracking::landmarktracking(Solid* m) : mesh(m) {
  // The traits must be attached before readField, which writes into them.
  landmarks::attachToEveryVertex<landmarktrackingVertexTrait>(mesh);
  readField(mesh, "pd", 3, [](landmarktrackingVertexTrait& t, const double* x) {
    t.pd = Point(x[0], x[1], x[2]);
  });
}

landmarktracking::~landmarktracking() {
  landmarks::detachFromEveryVertex<landmarktrackingVertexTrait>(mesh);
}

landmarktrackingVertexTrait& landmarktracking::at(Vertex* v) const {
  return trait<landmarktrackingVertexTrait>(v);
}

void landmarktracking::readuv() {
  readField(mesh, "uv", 2, [](landmarktrackingVertexTrait& t, const double* x) {
    t.uv[0] = x[0];
    t.uv[1] = x[1];
  });
}

void landmarktracking::read_rgb() {
  readField(mesh, "rgb", 3, [](landmarktrackingVertexTrait& t, const double* x) {
    t.rgb = Point(x[0], x[1], x[2]);
  });
}

void landmarktracking::reading_pd() {
  readField(mesh, "pdmin", 3, [](landmarktrackingVertexTrait& t, const double* x) {
    t.pdmin = Point(x[0], x[1], x[2]);
  });
}

// Mean squared difference between each segment's unit direction and the direction at its starting
// point. A unit direction gives 0 when aligned, 2 at a right angle and 4 when opposed. Segments
// without length count in neither the sum nor the divisor, and dirs[n - 1] is not read.
double landmarktracking::Energy_tracking(int n, const Point* curve, const Point* dirs) {
  double sum = 0.0;
  int segments = 0;
  for (int i = 0; i + 1 < n; ++i) {
    Point u;
    if (!unitVector(curve[i + 1] - curve[i], u)) continue;
    const Point d = dirs[i] - u;
    sum += d * d;
    ++segments;
  }
  return segments > 0 ? sum / segments : 0.0;
}

void landmarktracking::tracking_fast(const char* in, const char* out) {
  std::vector<Vertex*> ids;
  {
    landmarks::NumberFile list(in);
    const int n = list.integer();
    // The code below uses C[1] and B[n - 1], so a shorter curve cannot be handled.
    if (n < 2) Tessary::refuseInput("%s lists a curve of %d points; it needs 2 or more\n", in, n);
    for (int i = 0; i < n; ++i) ids.push_back(landmarks::vertexFromFile(mesh, list.integer(), in));
  }
  const int n = static_cast<int>(ids.size());
  std::vector<Point> C(ids.size()), B(ids.size()), D(ids.size());
  for (int i = 0; i < n; ++i) {
    C[static_cast<size_t>(i)] = ids[static_cast<size_t>(i)]->point;
    // The curve starts on mesh vertices, so their own pd serves and nothing has to be
    // interpolated.
    D[static_cast<size_t>(i)] = at(ids[static_cast<size_t>(i)]).pd;
  }
  double oldEnergy = Energy_tracking(n, C.data(), D.data());

  for (int iteration = 1; iteration <= 100; ++iteration) {
    B[0] = C[0];
    B[static_cast<size_t>(n - 1)] = C[static_cast<size_t>(n - 1)];
    // Moves the last point of a two-point curve; a longer curve's B[1] is
    // recomputed below.
    Point t0;
    if (unitVector(C[1] - C[0], t0)) B[1] = C[1] + (at(ids[0]).pd - t0) * 0.1;
    pointlocator_2d locator(mesh);
    D[0] = locator.pdsample(B[0]);
    for (std::size_t i = 1; i + 1 < C.size(); ++i) {
      Point u;
      B[i] = C[i];
      // Shifts the point by a tenth of the gap between the direction sampled at its predecessor
      // and the segment's own direction. With D[i - 1] = (0,1,0) and u = (1,0,0) it moves by
      // (-0.1, 0.1, 0).
      if (unitVector(C[i] - B[i - 1], u)) B[i] = C[i] + (D[i - 1] - u) * 0.1;
      // Has to follow the move of B[i], since the next point is steered by this sample. pdsample
      // throws if the moved point has left the mesh.
      D[i] = locator.pdsample(B[i]);
    }
    const double newEnergy = Energy_tracking(n, B.data(), D.data());
    if (oldEnergy - newEnergy < 0.5) break;
    oldEnergy = newEnergy;
  }

  // Opened only after the passes, so an exception from pdsample leaves the output file untouched.
  landmarks::TextOut file(out);
  std::ostream& os = file.stream();
  os << n << "\n";
  for (const Point& p : B) os << p.x << " " << p.y << " " << p.z << "\n";
  file.close();
}

void landmarktracking::variational(const char* in, const char* out, const int*, const int*, int n) {
  reading_pd();
  if (n < 2) tracking_fast(in, out);
}

void landmarktracking::splitLandmarkEdges(Solid* mesh, const char* in) {
  std::vector<std::pair<int, int>> pairs;
  {
    landmarks::NumberFile list(in);
    // The first list still has to be read to bring the reader to the second.
    list.pairList();  // replaced by the second list
    pairs = list.pairList();
  }
  landmarks::splitMidpoints(mesh, pairs);
  landmarks::TextOut file("brain_landmarksplit.m");
  mesh->write(file.stream());
  file.close();
}

void landmarktracking::edgesplitvariational(const char* in) { splitLandmarkEdges(mesh, in); }

void landmarktracking::addinitiallandmark1(const char* in, const char* out) {
  // Loaded before the marking, because reading the colours afterwards would overwrite the blue of
  // the landmark vertices.
  read_rgb();
  std::vector<std::pair<int, int>> pairs;
  {
    landmarks::NumberFile list(in);
    pairs = list.pairList();
  }
  for (const auto& pq : pairs) {
    at(landmarks::vertexFromFile(mesh, pq.first, in)).rgb = Point(0, 0, 1);
    at(landmarks::vertexFromFile(mesh, pq.second, in)).rgb = Point(0, 0, 1);
  }
  writeLandmarkMesh(out, false);
}

void landmarktracking::addlandmark_blue(const char*, const int* a, const int* b, int n,
                                        const char* out) {
  read_rgb();
  for (int i = 0; i < n; ++i) {
    for (int id : {a[i], b[i]}) {
      Vertex* v = mesh->idVertex(id);
      // Thrown before the output is opened, though vertices handled earlier in the loop stay blue
      // in their traits.
      if (!v) throw std::out_of_range("addlandmark_blue: no vertex " + std::to_string(id));
      at(v).rgb = Point(0, 0, 1);
    }
  }
  writeLandmarkMesh(out, false);
}

void landmarktracking::meshtouv(const char* out) {
  readuv();
  read_rgb();
  writeLandmarkMesh(out, true);
}

// Writes vertices first, then faces that refer to them by id. With flat set, uv takes the place of
// x and y, and z is 0, which lays the same triangles out in the parameter plane.
void landmarktracking::writeLandmarkMesh(const char* out, bool flat) {
  landmarks::TextOut file(out);
  std::ostream& os = file.stream();
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const landmarktrackingVertexTrait& t = at(v);
    os << "Vertex " << v->id << " ";
    if (flat)
      os << t.uv[0] << " " << t.uv[1] << " 0";
    else
      os << v->point.x << " " << v->point.y << " " << v->point.z;
    os << " {rgb=(" << t.rgb.x << " " << t.rgb.y << " " << t.rgb.z << ")}\n";
  }
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h = f->halfedge();
    if (!h) continue;
    os << "Face  " << f->id << " " << h->target()->id << " " << h->next()->target()->id << " "
       << h->next()->next()->target()->id << "\n";
  }
  file.close();
}

}  // namespace Tessary
