// The start of the spherical triangle-energy descent: per-element traits with
// the input's face areas and clamped corner cotangents, and a first map onto
// the unit sphere (the progressive map, or the star map from the mesh's
// deepest interior point).

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/Solid.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/ConformalTraits.h"
#include "spheremap/SphereMap.h"
#include "volume/Volume.h"

namespace Tessary {

namespace {

constexpr double kMinCornerAngle = 0.08726646259971647;  // 5 degrees
constexpr double kMaxCornerAngle = 0.6981317007977318;   // 40 degrees
constexpr double kTwoPi = 6.283185307179586;

// Cotangent of the angle between u and v, the angle clamped to [5, 40]
// degrees and taken as 40 when it is not a number (a zero side). The cosine
// of parallel sides is kept within [-1, 1] against rounding.
double clampedCot(const Point& u, const Point& v) {
  const double cosine = (u * v) / (std::sqrt(u * u) * std::sqrt(v * v));
  double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
  if (std::isnan(angle) || angle > kMaxCornerAngle) angle = kMaxCornerAngle;
  if (angle < kMinCornerAngle) angle = kMinCornerAngle;
  return 1.0 / std::tan(angle);
}

}  // namespace

void BrumeRoutines::Initialize(Solid* mesh, bool star_only) {
  std::printf("in Initialize\n");
  int rank = 0;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    auto* t = new CM_CG0VertexTrait;
    t->index = rank++;
    attachTrait(it.value()->trait(), t);
  }
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it)
    attachTrait(it.value()->trait(), new CM_CG0EdgeTrait);
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    Face* f = it.value();
    auto* t = new CM_CG0FaceTrait;
    attachTrait(f->trait(), t);
    HalfEdge* h = f->halfedge();
    if (!h) continue;
    const Point V0 = h->target()->point;
    const Point V1 = h->next()->target()->point;
    const Point V2 = h->next()->next()->target()->point;
    t->cot = Point(clampedCot(V1 - V0, V2 - V0), clampedCot(V2 - V1, V0 - V1),
                   clampedCot(V1 - V2, V0 - V2));
    const Point n = (V1 - V0) ^ (V2 - V0);
    t->area = 0.5 * std::sqrt(n * n);
  }
  std::printf("doing edge atts\n");

  if (!star_only) {
    SphereMap map(mesh);
    map.angle_wt = 0.0;
    Solid* sphere = map.Process();
    // A map whose area is not a number counts as collapsed.
    if (sphere->surfaceArea() >= kTwoPi) {
      for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
        Vertex* v = it.value();
        Vertex* s = sphere->idVertex(v->id);
        if (!s) continue;
        if (auto* t = findTrait<CM_CG0VertexTrait>(v)) t->saved_point = v->point;
        v->point = s->point;
      }
      return;
    }
    std::printf("\n\n\ncollapsed initialization, switching to star map\n\n");
  }
  star_map(mesh, star_centre(mesh));
}

void BrumeRoutines::star_map(Solid* mesh, const Point& centre) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (auto* t = findTrait<CM_CG0VertexTrait>(v)) t->saved_point = v->point;
    const Point d = v->point - centre;
    const double len = std::sqrt(d * d);
    // A vertex at the centre has no direction of its own.
    v->point = (len > 0.0 && std::isfinite(len)) ? d / len : Point(0, 0, 1);
  }
}

Point BrumeRoutines::star_centre(Solid* mesh) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool first = true;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    for (int a = 0; a < 3; ++a) {
      const float x = static_cast<float>(p[a]);
      if (first || x < lo[a]) lo[a] = x;
      if (first || x > hi[a]) hi[a] = x;
    }
    first = false;
  }
  float total = 0.0f;
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it)
    total += static_cast<float>(it.value()->length());
  float extent = hi[0] - lo[0];
  if (hi[1] - lo[1] < extent) extent = hi[1] - lo[1];
  if (hi[2] - lo[2] < extent) extent = hi[2] - lo[2];
  const float ratio = 30.0f * (total / static_cast<float>(mesh->numEdges())) / extent;
  std::printf("cur_sd_ratio = %f\n", static_cast<double>(ratio));
  Volume volume(mesh, ratio);
  return volume.findMaxSD(false);
}

}  // namespace Tessary
