// Turning the progressive spherical map into the surface's own frame: the
// map is fitted, by the rotation of least squares, to the directions of the
// vertices from the surface's area centre in that frame (spheremap/
// SurfaceFrame.h), each weighted by its share of the area. The fit is a
// smooth function of the map and of the surface, so a re-rounded copy is
// not turned by a step of a search grid, and it reads no one vertex (the
// extreme vertices of a marching-cubes surface lie on flat plateaus, where
// rounding alone picks another).

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Constants.h"
#include "mesh/FlatMesh.h"
#include "spheremap/MapRelaxation.h"
#include "spheremap/SamplingMetric.h"
#include "spheremap/SphereMap.h"
#include "spheremap/SurfaceFrame.h"

namespace Tessary {

void SphereMap::prepareAlignment() {
  // `sphere` holds the framed working pose: its origin is the area centre.
  alignTo_.clear();
  std::vector<Point> pose;
  pose.reserve(static_cast<std::size_t>(sphere.numVertices()));
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    pose.push_back(p);
    const double n = p.norm();
    alignTo_.push_back(n > 0.0 ? p / n : Point(0, 0, 1));
  }
  const FlatMesh flat(sphere, FlatMesh::kFaces);
  alignWeight_ = vertexAreas(pose, flat.corner);
  if (relaxMap) {
    relaxCorners_ = flat.corner;
    relaxPose_.swap(pose);
  }
}

void SphereMap::relax() {
  std::vector<Point> map;
  map.reserve(static_cast<std::size_t>(sphere.numVertices()));
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
    map.push_back(it.value()->point);
  if (map.size() == relaxPose_.size()) {
    // First with every face's room the same, then with the room for
    // curvature from there: relaxed at once, the progressive maps of two
    // copies of a surface (which differ wherever the collapses went
    // otherwise) can settle the parts of more room differently; the evenly
    // relaxed map is one map of the surface, and the second relaxation
    // carries it to the nearest minimum.
    // (A map the second cannot relax stays as the first left it.)
    if (MapRelaxation(relaxPose_, relaxCorners_).relax(map).relaxed) {
      MapRelaxation(relaxPose_, relaxCorners_, MapRelaxation::kDirichletWeight,
                    curvatureRoom(relaxPose_, relaxCorners_))
          .relax(map);
      std::size_t r = 0;
      for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
        it.value()->point = map[r++];
    }
  }
  std::vector<Point>().swap(relaxPose_);
  std::vector<int>().swap(relaxCorners_);
}

void SphereMap::align() {
  std::vector<Point> map;
  map.reserve(static_cast<std::size_t>(sphere.numVertices()));
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
    map.push_back(it.value()->point);
  const Point turn = turnMapOnto(map, alignTo_, alignWeight_);
  std::printf("rotation = %lf %lf %lf\n", turn.x / kPi, turn.y / kPi, turn.z / kPi);
  std::size_t r = 0;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end() && r < map.size(); ++it)
    it.value()->point = map[r++];
  std::vector<Point>().swap(alignTo_);
  std::vector<double>().swap(alignWeight_);
}

}  // namespace Tessary
