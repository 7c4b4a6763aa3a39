/*
 * Checks that the vertices of a grid mesh have been located in faces of a sphere mesh, and smooths
 * values on that grid. The search leaves a plane trait on grid vertices, and a missing trait, a
 * failed search or a face id of 0 all count as unlocated. One entry point refuses the input when
 * the count is above zero, while the other prints it and carries on.
 */
#include "spheremap/GridLocation.h"

#include <cstdio>

#include "core/RunEnd.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

int locatedFaceId(Vertex* v) {
  const vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v);
  if (t == nullptr || !t->m_found) return 0;
  return t->m_face_id;
}

int unlocatedCount(const Solid& query) {
  int count = 0;
  for (AVL::TreeIterator<Vertex> it(query.vertices); !it.end(); ++it)
    if (locatedFaceId(it.value()) == 0) ++count;
  return count;
}

void reportUnlocated(int count) {
  if (count > 0) std::printf("%i points lie in no face\n", count);
  std::fflush(stdout);
}

std::string unlocatedRefusal(const std::string& path, int count) {
  return path + ": " + std::to_string(count) +
         " points lie in no face\n"
         "likely causes: a surface or map with a hole, a surface or map facing inward, a map not "
         "on the unit sphere\n";
}

void locateGridOrRefuse(int bw, Solid& regular, Solid& sphere, const std::string& path) {
  BrumeRoutines::find_spherical_uv(bw, &regular, &sphere, false);
  const int count = unlocatedCount(regular);
  // The message goes through "%s" so that a percent sign in the path is not read as a format
  // directive.
  if (count > 0) Tessary::refuseInput("%s", unlocatedRefusal(path, count).c_str());
}

void locateGridIn(int bw, Solid& regular, Solid& sphere) {
  BrumeRoutines::find_spherical_uv(bw, &regular, &sphere, false);
  reportUnlocated(unlocatedCount(regular));
}

std::vector<double> smoothOnGrid(std::vector<float>& values, int bw, Solid& regular, Solid& sphere,
                                 double sigma) {
  std::vector<double> grid(static_cast<std::size_t>(gridEntries(bw)), 0.0);
  BrumeRoutines::smooth_regular_attribute(values.data(), grid.data(), bw, bw, &regular, &sphere,
                                          sigma);
  // The poles are reset last, since smoothing writes into the same array.
  reset_pole_vals(grid.data(), bw);
  return grid;
}

}  // namespace Tessary
