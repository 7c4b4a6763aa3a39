#include "mesh/io/MeshReading.h"

#include <cmath>
#include <cstdio>

#include "core/WholeFile.h"
#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"

namespace Tessary {

void Solid::finishReading(bool closed) {
  if (!closed) labelBoundaryEdges();
  // One walk numbers id2 and looks for dangling vertices; only when there are
  // some do they go and the numbering run again.
  bool dangling = false;
  int next = 1;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    it.value()->id2 = next++;
    dangling = dangling || !it.value()->halfedge();
  }
  if (dangling) {
    removeDanglingVertices();
    reset_id2s();
  }
}

bool readMeshFile(const char* path, std::string& contents, const char* banner) {
  if (banner) {
    std::printf("%s\n", banner);
    std::fflush(stdout);
  }
  if (readWholeFile(path, contents)) return true;
  std::fprintf(stderr, "Error is opening file %s\n", path);
  return false;
}

void DroppedFaces::report(const char* source) const {
  if (malformed > 0)
    std::fprintf(stderr,
                 "%s: %d faces dropped: fewer than three corners, or a corner that is not a "
                 "number\n",
                 source, malformed);
  if (degenerate > 0)
    std::fprintf(stderr, "%s: %d faces dropped: a repeated corner\n", source, degenerate);
  if (sameWay > 0)
    std::fprintf(stderr,
                 "%s: %d faces dropped: a side that runs the same way as the face already on it\n",
                 source, sameWay);
}

bool runsAlongABuiltSide(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c) {
  Vertex* const from[3] = {a, b, c};
  Vertex* const to[3] = {b, c, a};
  for (int i = 0; i < 3; ++i) {
    const Edge* e = builder.findEdge(from[i], to[i]);
    if (!e || e->halfedge(1)) continue;
    const HalfEdge* h = e->halfedge(0);
    if (h && h->target() == to[i] && h->source() == from[i]) return true;
  }
  return false;
}

bool sameFaceBuilt(MeshBuilder& builder, Vertex* a, Vertex* b, Vertex* c) {
  const Edge* e = builder.findEdge(a, b);
  if (!e) return false;
  for (int i = 0; i < 2; ++i) {
    const HalfEdge* h = e->halfedge(i);
    if (h && h->source() == a && h->target() == b && h->next() && h->next()->target() == c)
      return true;
  }
  return false;
}

void refuseLine(const char* source, long line, const char* what) {
  std::fprintf(stderr, "%s:%ld: %s; file refused\n", source, line, what);
}

void refuseCornerOutside(const char* source, long line, long long vertexCount) {
  std::fprintf(stderr,
               "%s:%ld: a face with a corner outside the %lld vertices read; file refused\n",
               source, line, vertexCount);
}

bool finitePosition(const char* source, long line, const double* xyz) {
  if (std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2])) return true;
  std::fprintf(stderr, "mesh file %s holds a number that is not finite (line %ld)\n", source, line);
  return false;
}

void reportForeignFile(const char* source, long unrecognised) {
  std::fprintf(stderr,
               "%s: not a mesh file of this format: no vertex, and %ld lines this reader does "
               "not recognise\n",
               source, unrecognised);
}

void buildFan(MeshBuilder& builder, const std::vector<Vertex*>& polygon, int& lastId,
              DroppedFaces& dropped) {
  fanTriangles(polygon, dropped, [&](size_t i, size_t j, size_t k) {
    if (runsAlongABuiltSide(builder, polygon[i], polygon[j], polygon[k])) {
      ++dropped.sameWay;
      return;
    }
    builder.face(polygon[i], polygon[j], polygon[k], ++lastId);
  });
}

Face* buildTriple(MeshBuilder& builder, const std::vector<Vertex*>& made, const Point& triple,
                  int id) {
  const auto at = [&made](double position) { return made[static_cast<size_t>(position) - 1]; };
  return builder.face(at(triple.x), at(triple.y), at(triple.z), id);
}

void reportShortFile(const char* source, long long got, long long announced, const char* what) {
  std::fprintf(stderr, "%s: the file ends after %lld of %lld %s; file refused\n", source, got,
               announced, what);
}

}  // namespace Tessary
