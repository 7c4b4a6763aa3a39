#include "spheremap/ConformalPositions.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/TextFields.h"
#include "mesh/Trait.h"

namespace Tessary {

namespace {

// The item's three numbers; false for anything else (missing, fewer or more
// fields, a field that is not wholly a number, a number that is not finite).
bool conformalPoint(const std::string& string, Point& p) {
  std::istringstream fields(Trait::getTraitValue(string, "conformal"));
  double c[3];
  std::string field;
  for (double& x : c) {
    if (!(fields >> field) || !wholeNumber(field, x) || !std::isfinite(x)) return false;
  }
  if (fields >> field) return false;
  p = Point(c[0], c[1], c[2]);
  return true;
}

}  // namespace

int conformalToPositions(Solid& mesh) {
  // Read whole before any vertex moves, so that a refusal leaves the mesh as
  // it was.
  std::vector<Point> map;
  map.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point p;
    if (!conformalPoint(it.value()->string, p)) return it.value()->id;
    map.push_back(p);
  }
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) it.value()->point = map[k++];
  return 0;
}

}  // namespace Tessary
