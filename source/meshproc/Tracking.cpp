/*
 * Runs three separate operations on meshes held in files: adding vertices from a list, finding a
 * face around a vertex whose far corners lie on either side of a direction, and measuring a
 * direction against a face's edge. Each call loads its mesh into a local Solid, so nothing carries
 * over between calls. Results leave through a written mesh file or the reference arguments.
 */
#include "meshproc/Tracking.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "LandmarkSupport.h"
#include "meshproc/AnchorLocating.h"

namespace Tessary {

namespace {

Vertex* vertexOrThrow(const Solid& mesh, int id) {
  Vertex* v = mesh.idVertex(id);
  if (!v) throw std::out_of_range("Tracking: no vertex " + std::to_string(id));
  return v;
}

void corners(const Face* f, Vertex* (&w)[3]) {
  HalfEdge* h = f->halfedge();
  w[0] = h->target();
  w[1] = h->next()->target();
  w[2] = h->next()->next()->target();
}

}  // namespace

void Tracking::AddVertexList(const char* list, const char* meshIn, const char* meshOut) {
  struct Record {
    int a, b;
    double t;
  };
  std::vector<Record> records;
  {
    landmarks::NumberFile file(list);
    while (!file.atEnd()) {
      // Still has to be read, or a, b and t would each be taken one number too early.
      file.integer();  // not used
      const int a = file.integer();
      const int b = file.integer();
      records.push_back({a, b, file.real()});
    }
  }
  Solid m;
  landmarks::readMesh(m, meshIn);
  AnchorLocating anchor(&m);
  for (const Record& r : records) anchor.AddVertexTracking(r.a, r.b, r.t);
  landmarks::TextOut out(meshOut);
  m.write(out.stream());
  out.close();
}

void Tracking::locatetridirection(const char* meshFile, int v, const double* d, int& face) {
  Solid m;
  landmarks::readMesh(m, meshFile);
  Vertex* centre = vertexOrThrow(m, v);
  const Point P = centre->point;
  const Point D(d[0], d[1], d[2]);
  HalfEdge* const first = centre->most_clw_out_halfedge();
  HalfEdge* const last = centre->most_ccw_out_halfedge();
  for (HalfEdge* h = first; h;) {
    Face* f = h->face();
    Vertex* w[3];
    corners(f, w);
    int k = 0;
    while (k < 3 && w[k] != centre) ++k;
    if (k < 3) {
      const Point A = w[(k + 1) % 3]->point, B = w[(k + 2) % 3]->point;
      // Negative when A and B lie on either side of the line through P along D: with P at the
      // origin, D = (1,0,0), A = (1,-1,0) and B = (1,1,0) it is -1. A direction along an edge
      // gives 0 and does not match.
      if (((B - P) ^ D) * ((A - P) ^ D) < 0) {
        face = f->id;
        return;
      }
    }
    // Ends an open fan at its last spoke; the test below ends a closed ring on its return to the
    // first.
    if (h == last) break;
    h = h->ccw_rotate_about_source();
    if (h == first) break;
  }
}

void Tracking::directiontoratio(const char* meshFile, int v, const double* d, int, int& i1, int& i2,
                                double& r) {
  Solid m;
  landmarks::readMesh(m, meshFile);
  const Face* f = nullptr;
  for (AVL::TreeIterator<Face> it(m.faces); !it.end(); ++it) f = it.value();
  if (!f || !f->halfedge()) return;
  Vertex* w[3];
  corners(f, w);
  int k = 0;
  while (k < 3 && w[k]->id != v) ++k;
  if (k == 3) return;
  i1 = (k + 1) % 3;
  i2 = (k + 2) % 3;
  const Point Q = w[i1]->point, P = w[k]->point;
  r = (P.y - Q.y) * d[0] - (P.x - Q.x) * d[1];
}

}  // namespace Tessary
