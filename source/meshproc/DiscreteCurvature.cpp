/*
 * Computes area, Gaussian, mean and principal curvature at the vertices of a triangle mesh from
 * corner angles and cotangents. The constructor stores one cotangent per half-edge and then the
 * vertex areas, which the curvature steps divide by. Each later step checks the done flags and
 * runs the steps it depends on, so Compute_Principal can be called on its own. Results are kept in
 * the vertex traits. The cotangents are taken once, so the vertices must not move between
 * construction and the last step.
 */
#include "meshproc/DiscreteCurvature.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

CurvatureMatrixVertexTrait& vertexData(Vertex* v) { return trait<CurvatureMatrixVertexTrait>(v); }

double cotOf(HalfEdge* h) { return trait<CurvatureMatrixHalfEdgeTrait>(h).cot; }

// Cotangent of the angle at c in the triangle (a, b, c); a near-degenerate
// corner gives a large value rather than a division by zero (its sine is
// held at 1e-12), and a corner with a side of no length gives 0.
double cotangent(const Point& a, const Point& b, const Point& c) {
  const Point u = a - c, w = b - c;
  const double lengths = std::sqrt((u * u) * (w * w));
  if (!(lengths > 0.0)) return 0.0;
  // The cross product and the dot product both carry the factor |u||w|, so it cancels in the
  // quotient and leaves cosine over sine.
  const double s = std::max((u ^ w).norm(), 1e-12 * lengths);
  return (u * w) / s;
}

}  // namespace

DiscreteCurvature::DiscreteCurvature(Solid* m) : mesh(m) {
  // 1e-12 of the square of a mean edge, so that the same surface in other
  // units has the same vertices below it.
  const double edge = mesh->average_edge_length();
  smallArea = 1e-12 * edge * edge;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new CurvatureMatrixVertexTrait());
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it) {
    for (int slot = 0; slot < 2; ++slot) {
      HalfEdge* h = it.value()->halfedge(slot);
      // A boundary edge has a half-edge on one side only.
      if (!h) continue;
      auto* t = new CurvatureMatrixHalfEdgeTrait();
      // The stored angle is the one opposite the half-edge, at the third corner of its face.
      t->cot = cotangent(h->source()->point, h->target()->point, h->next()->target()->point);
      attachTrait(h->trait(), t);
    }
  }
  Compute_area();
}

// Gives each vertex its share of the surrounding triangles. Without an obtuse angle the share is
// bounded by the perpendicular bisectors of the edges; an obtuse triangle gives half its area to
// the obtuse corner and a quarter to each other one.
void DiscreteCurvature::Compute_area() {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point& P = v->point;
    double area = 0.0;
    for (VertexOutHalfedgeIterator h(mesh, v); !h.end(); ++h) {
      HalfEdge* out = h.value();
      const Point& B = out->target()->point;
      const Point& C = out->next()->target()->point;
      const double bc = (B - C) * (B - C), pb = (P - B) * (P - B), pc = (P - C) * (P - C);
      const double T = out->face()->area();
      // A right angle falls through to the cotangent formula and agrees with this branch: with
      // legs of 1 at P both cotangents are 1, so the share is (1 + 1) / 8 = 0.25, half of T = 0.5.
      if (bc > pb + pc)
        area += T / 2.0;
      else if (pb > bc + pc || pc > bc + pb)
        area += T / 4.0;
      else
        area += (cotOf(out) * pb + cotOf(out->prev()) * pc) / 8.0;
    }
    vertexData(v).area = area;
  }
  area_done = true;
  std::printf("area done\n");
}

void DiscreteCurvature::Compute_Gaussian() {
  if (!area_done) Compute_area();
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point& P = v->point;
    double angles = 0.0;
    for (VertexOutHalfedgeIterator h(mesh, v); !h.end(); ++h) {
      const Point b = h.value()->target()->point - P;
      const Point c = h.value()->next()->target()->point - P;
      // atan2 of sine and cosine parts needs no normalised sides and stays accurate near 0 and pi,
      // where acos does not.
      angles += std::atan2((b ^ c).norm(), b * c);
    }
    CurvatureMatrixVertexTrait& d = vertexData(v);
    // The angle missing from a full turn, per area: at a cube's corner the angles sum to 3 pi / 2,
    // which leaves pi / 2. The negated test also sends a NaN area to 0.
    d.gauss = !(d.area > smallArea) ? 0.0 : (2.0 * M_PI - angles) / d.area;
  }
  gauss_done = true;
  std::printf("gauss done\n");
}

void DiscreteCurvature::Compute_Mean() {
  if (!area_done) Compute_area();
  // The sign of the mean curvature is taken from v->normal below, so the normals must match the
  // present positions.
  mesh->UpdateNormals();
  int bad = 0;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point& P = v->point;
    Point M;
    for (VertexOutHalfedgeIterator h(mesh, v); !h.end(); ++h) {
      HalfEdge* out = h.value();
      // On a boundary edge the missing side contributes no cotangent.
      HalfEdge* twin = out->twin();
      const double weight = cotOf(out) + (twin ? cotOf(twin) : 0.0);
      M += (P - out->target()->point) * weight;
    }
    CurvatureMatrixVertexTrait& d = vertexData(v);
    if (!(d.area > smallArea)) {
      d.mean = 0.0;
      ++bad;
    } else {
      d.mean = M.norm() / (4.0 * d.area);
    }
    // M points away from the neighbours; the value is positive where that agrees with the normal,
    // as on a convex surface with outward normals.
    if (M * v->normal < 0.0) d.mean = -d.mean;
  }
  mean_done = true;
  std::printf("mean done, %i bad verts\n", bad);
}

void DiscreteCurvature::Compute_Principal() {
  if (!area_done) Compute_area();
  if (!gauss_done) Compute_Gaussian();
  if (!mean_done) Compute_Mean();
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    CurvatureMatrixVertexTrait& d = vertexData(it.value());
    // k1 and k2 have the sum 2 * mean and the product gauss. For mean 1 and gauss 0.75, disc is
    // 0.25 and they are 1.5 and 0.5. The estimates can make disc negative; both then equal the
    // mean, and k1 >= k2 still holds.
    const double disc = d.mean * d.mean - d.gauss;
    const double half = disc < 0.0 ? 0.0 : std::sqrt(disc);
    d.k1 = d.mean + half;
    d.k2 = d.mean - half;
  }
  principal_done = true;
}

}  // namespace Tessary
