// Mesh locations: a vertex, a point on an edge or a point in a face, turned
// back into a position on the current mesh.

#include <cstdio>

#include "core/ColorMap.h"
#include "core/RunEnd.h"
#include "mesh/Solid.h"

namespace Tessary {

Point Solid::apply_coords(Vector4 location, int* nearest) const {
  const int type = round_to_int(location[0]);
  switch (type) {
    case 1: {
      const int a = round_to_int(location[1]);
      if (a == 0) refuseInput("in Solid:: apply_coords vertex id = 0, impossible\n");
      const Vertex* v = idVertex(a);
      if (!v) refuseInput("bad vertex %i\n", a);
      if (nearest) *nearest = a;
      return v->point;
    }
    case 2: {
      const int a = round_to_int(location[1]);
      const int b = round_to_int(location[2]);
      if (a == 0 || b == 0) refuseInput("in Solid:: apply_coords edge id = 0, impossible\n");
      const Vertex* va = idVertex(a);
      const Vertex* vb = idVertex(b);
      if (!idEdge(a, b) || !va || !vb) refuseInput("bad edge %i %i\n", a, b);
      const double t = location[3];
      if (nearest) *nearest = location[3] < 0.5f ? a : b;
      return va->point + (vb->point - va->point) * t;
    }
    case 3: {
      const int a = round_to_int(location[1]);
      if (a == 0) refuseInput("in Solid:: apply_coords face id = 0, impossible\n");
      const Face* f = idFace(a);
      if (!f) refuseInput("bad face %i\n", a);
      const double st[2] = {location[2], location[3]};
      const Point p = f->apply_coords(st);
      if (nearest) {
        // Ties go to the lower corner (c0, then c1, then c2).
        int best = 0;
        double bestDistance = (f->cornerPoint(0) - p).norm();
        for (int i = 1; i < 3; ++i) {
          const double d = (f->cornerPoint(i) - p).norm();
          if (d < bestDistance) {
            best = i;
            bestDistance = d;
          }
        }
        *nearest = f->cornerVertex(best)->id;
      }
      return p;
    }
    default: refuseInput("in Solid:: apply_coords unknown projection type %i\n", type);
  }
}

}  // namespace Tessary
