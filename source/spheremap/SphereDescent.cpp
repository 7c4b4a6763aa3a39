/*
 * Moves the vertices of a mesh over the unit sphere by gradient descent on an energy summed over
 * its faces. Each pass gathers the face gradients per vertex, keeps their tangential part, takes
 * one common step and scales the moved vertices back to unit length. DescentMesh supplies the
 * rank-indexed arrays for this loop and is built after BrumeRoutines::Initialize has run. An
 * optional second round goes on from the positions reached, with its own step ratio and Dirichlet
 * weight.
 */
#include "spheremap/SphereDescent.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/RunEnd.h"
#include "mesh/FlatMesh.h"
#include "mesh/PartnerVertex.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/CM_CG0.h"
#include "spheremap/MapChecks.h"

namespace Tessary {

namespace {

// What the descent sweeps: the mesh's flat view (faces with their corners,
// each vertex's neighbours over its outgoing halfedges) and the traits by rank.
struct DescentMesh {
  FlatMesh flat;
  // Entry k belongs to flat.vertex[k], so one rank addresses a vertex's point, gradient and trait
  // alike.
  std::vector<CM_CG0VertexTrait*> vertexTrait;
  std::vector<CM_CG0FaceTrait*> faceTrait;

  explicit DescentMesh(Solid& mesh) : flat(mesh, FlatMesh::kFaces | FlatMesh::kVertexFaces) {
    vertexTrait.reserve(flat.vertex.size());
    for (Vertex* v : flat.vertex) vertexTrait.push_back(&trait<CM_CG0VertexTrait>(v));
    faceTrait.reserve(flat.face.size());
    for (Face* f : flat.face) faceTrait.push_back(&trait<CM_CG0FaceTrait>(f));
  }
};

}  // namespace

void sphereDescent(Solid& mesh, const SphereDescentSettings& settings) {
  // Measured before the init positions replace the mesh's points, so both rounds divide their
  // Dirichlet weight by the area of the mesh as passed in.
  const double area = mesh.surfaceArea();
  double ratio = settings.stepRatio;
  const int maxIters = settings.maxIters;
  bool secondPending = settings.secondRound;

  BrumeRoutines::Initialize(&mesh, settings.starOnly);
  if (settings.init != nullptr) {
    Solid& init = *settings.init;
    // Only its positions are taken, onto the mesh's own faces.
    const SphereMapCheck check = readAsUnitSphereMap(init, SphereMapUse::kDirections);
    if (!check.accepted()) Tessary::refuseInput("%s", check.refusal(settings.initPath).c_str());
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      it.value()->point =
          partnerVertex(init, *it.value(), settings.inputPath, settings.initPath)->point;
  }

  DescentMesh d(mesh);
  const std::size_t n = d.flat.vertex.size();
  std::vector<Point> gradient(n);
  BrumeRoutines energy;
  Point P[10];
  double g[10];
  double c = settings.dirichletWeight / area;
  double previous = 0.0;
  int i = 0;
  if (maxIters > 0) {
    for (;;) {
      for (std::size_t v = 0; v < n; ++v) gradient[v] = Point(0, 0, 0);
      double F = 0.0, areaSum = 0.0, dirichletSum = 0.0;
      for (std::size_t f = 0; f < d.flat.face.size(); ++f) {
        const int* k = &d.flat.corner[3 * f];
        P[0] = d.flat.vertex[k[0]]->point;
        P[1] = d.flat.vertex[k[1]]->point;
        P[2] = d.flat.vertex[k[2]]->point;
        P[3] = d.faceTrait[f]->cot;
        P[4] = Point(d.faceTrait[f]->area, 1.0, c);
        // g[0] receives the face's energy and g[1] to g[9] its derivatives, three per corner:
        // corner 2 uses g[7], g[8] and g[9].
        energy.EvalRad(P, g, false);
        F += g[0];
        dirichletSum += energy.last_dirichlet;
        areaSum += energy.last_area;
        for (int corner = 0; corner < 3; ++corner)
          gradient[k[corner]] += Point(g[1 + 3 * corner], g[2 + 3 * corner], g[3 + 3 * corner]);
      }
      // The step: the smallest over the vertices of ratio * (shortest edge) /
      // |tangential gradient|; a vertex without gradient sets no bound.
      double s = std::numeric_limits<double>::infinity();
      for (std::size_t v = 0; v < n; ++v) {
        const Point& p = d.flat.vertex[v]->point;
        Point& G = gradient[v];
        // Removing the radial part relies on p having unit length: for p = (0, 0, 1), a gradient
        // (1, 2, 3) becomes (1, 2, 0).
        G = G - p * (p * G);
        d.vertexTrait[v]->rhs = G;
        double shortest = std::numeric_limits<double>::infinity();
        for (int e = d.flat.faceFirst[v]; e < d.flat.faceFirst[v + 1]; ++e)
          shortest = std::fmin(shortest, (d.flat.vertex[d.flat.faceAfter[e]]->point - p).norm());
        // With ratio 0.1, shortest edge 0.02 and gradient length 4 the bound is 0.0005, which
        // moves this vertex by 0.002, a tenth of that edge.
        const double candidate = ratio * shortest / G.norm();
        if (candidate < s) s = candidate;
      }
      // Every gradient zero (or not a number): nothing moves.
      if (std::isfinite(s)) {
        // Points can be overwritten in place because the gradients and s are already fixed for
        // this pass.
        for (std::size_t v = 0; v < n; ++v) {
          Point& p = d.flat.vertex[v]->point;
          Point q = p - gradient[v] * s;
          const double len = q.norm();
          if (len > 0.0 && std::isfinite(len)) p = q / len;
        }
      }
      if (i % 100 == 0) {
        std::printf("ratio = %lf\n", s);
        std::printf("ff = %lf, iter %i\n", F, i);
        std::printf("area = %lf\n", areaSum);
        std::printf("dirichlet = %lf\n", dirichletSum);
      }
      // F was measured before this pass's move, and previous is the F of the pass before. Passes 0
      // to 100 cannot end a round this way.
      if (i > 100 && (F > previous || s < 1e-5 || i == maxIters - 1)) {
        if (!secondPending) break;
        std::printf("%i iterations, starting second round\n", i);
        secondPending = false;
        // The increment below makes the new round start at 1, so the final count covers the last
        // round only.
        i = 0;
        ratio = settings.secondStepRatio;
        c = settings.secondDirichletWeight / area;
      }
      ++i;
      if (i >= maxIters) break;
      previous = F;
    }
  }
  std::printf("%i iterations\n", i);
}

}  // namespace Tessary
