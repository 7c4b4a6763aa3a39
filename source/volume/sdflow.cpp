/*
 * Pulls a template mesh onto a target surface through the target's signed distance field. The
 * field and its gradient are sampled once, in the frame of the target's main axes, and the vertex
 * rings are listed once. Each step then works in passes: a pull for every vertex, a smoothed move
 * from the pulls and positions of its ring, and only then the update of the points. The template
 * is turned back at the end.
 */
#include "volume/sdflow.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "mesh/VertexIterators.h"
#include "volume/INIT_img3D.h"
#include "volume/Volume.h"
#include "volume/VoxelOperations.h"

namespace Tessary {

void SDflow::process(double grid_ratio, int iters, double step_size, double reg_weight,
                     double lap_weight) {
  std::printf("grid ratio: %lf\n", grid_ratio);
  std::printf("iters: %i\n", iters);
  std::printf("step_size: %lf\n", step_size);
  std::printf("reg_weight: %lf\n", reg_weight);
  std::printf("lap_weight: %lf\n", lap_weight);

  const Point angles = m_target->align_main_axes();
  m_template->EulerRotate(angles.x, angles.y, angles.z, 0);
  const double meanEdge = m_template->average_edge_length();

  Volume sd(m_target, m_template, grid_ratio);
  sd.grid.print();
  sd.SDalloc(sd.grid);
  sd.Signed_distance(sd.SD, sd.grid);
  // The pull is the distance along its gradient: it needs the distance in
  // 3-D, not within the slice.
  sd.Signed_distance_3D(sd.SD, sd.grid);
  sd.SDrelease();
  const Grid3D& grid = sd.grid;
  floatArray3D gx(grid.m, grid.n, grid.p), gy(grid.m, grid.n, grid.p), gz(grid.m, grid.n, grid.p);
  grad_3D(sd.SD, gx, gy, gz, sd.grid);

  // Vertices in ascending id order with their one-rings (indices into the
  // same order), built once: the flow moves vertices, never the topology.
  std::vector<Vertex*> verts;
  verts.reserve(static_cast<std::size_t>(m_template->numVertices()));
  // The ring indices below are id2 - 1, so id2 must be renumbered first and follow the order in
  // which verts is filled.
  m_template->reset_id2s();
  for (AVL::TreeIterator<Vertex> it(m_template->vertices); !it.end(); ++it)
    verts.push_back(it.value());
  const std::size_t V = verts.size();
  // The ring of v is ring[ringStart[v]] up to, but not including, ring[ringStart[v + 1]]: rings of
  // 3 and 5 give starts 0, 3, 8.
  std::vector<std::size_t> ringStart(V + 1, 0);
  std::vector<std::size_t> ring;
  for (std::size_t v = 0; v < V; ++v) {
    if (verts[v]->halfedge() != nullptr)
      for (VertexVertexIterator it(verts[v]); !it.end(); ++it)
        ring.push_back(static_cast<std::size_t>(it.value()->id2 - 1));
    ringStart[v + 1] = ring.size();
  }

  std::vector<Point> F(V, Point(0, 0, 0)), G(V, Point(0, 0, 0));
  // The small term avoids a division by zero when reg_weight is 0. With reg_weight 0.5, a
  // neighbour one mean edge away weighs exp(-2), about 0.135.
  const double spread = 1e-12 + std::fabs(reg_weight);
  for (int step = 0; step < iters; ++step) {
    m_template->UpdateNormals();
    double E = 0;
    for (std::size_t v = 0; v < V; ++v) {
      const Point& p = verts[v]->point;
      const float q[3] = {static_cast<float>(p.x), static_cast<float>(p.y),
                          static_cast<float>(p.z)};
      const float d = INIT_img3D::interpolate_point(q, sd.SD, &grid, false, false);
      // No pull here, but the second pass can still move this vertex by its neighbours' pulls and
      // the smoothing.
      if (d > kOutsideTest) {
        F[v] = G[v] = Point(0, 0, 0);
        continue;
      }
      Point g(INIT_img3D::interpolate_point(q, gx, &grid, false, false),
              INIT_img3D::interpolate_point(q, gy, &grid, false, false),
              INIT_img3D::interpolate_point(q, gz, &grid, false, false));
      const double len = g.norm();
      if (len > 0) g = g / len;
      // With the gradient at unit length the pull is as long as the distance: d = 2 and gradient
      // (0, 0, 4) give (0, 0, -2). G keeps the pulls for neighbours to read while F is overwritten
      // with moves.
      F[v] = G[v] = g * (-static_cast<double>(d));
      E += static_cast<double>(d) * d;
    }
    for (std::size_t v = 0; v < V; ++v) {
      const Point& pv = verts[v]->point;
      const Point& nv = verts[v]->normal;
      double W = 1;
      Point S = F[v];
      Point sum(0, 0, 0);
      const std::size_t count = ringStart[v + 1] - ringStart[v];
      for (std::size_t r = ringStart[v]; r < ringStart[v + 1]; ++r) {
        const std::size_t u = ring[r];
        const Point& pu = verts[u]->point;
        const double w = std::exp(-((pv - pu).norm() / meanEdge) / spread);
        W += w;
        S += G[u].PT(nv, verts[u]->normal, false) * w;
        sum += pu;
      }
      Point L(0, 0, 0);
      if (count > 0) {
        const Point delta = sum / static_cast<double>(count) - pv;
        // Removing the normal part lets the smoothing slide a vertex along the surface without
        // flattening it: normal (0, 0, 1) and delta (1, 0, 2) give L = (1, 0, 0).
        L = delta - nv * (nv * delta);
      }
      const Point move = S / W + L * lap_weight;
      // A degenerate neighbourhood (NaN normal or weight) gives no move.
      if (std::isfinite(move.x) && std::isfinite(move.y) && std::isfinite(move.z))
        F[v] = move * step_size;
      else
        F[v] = Point(0, 0, 0);
      const double l2 = L * L;
      if (std::isfinite(l2)) E += lap_weight * l2;
    }
    // Points change only after all moves are known, so the result does not depend on vertex order.
    // The energy printed next belongs to the positions before this update.
    for (std::size_t v = 0; v < V; ++v) verts[v]->point += F[v];
    std::printf("energy = %g at step %i\n", E, step);
  }

  // The inverse of the first turn: the angles are negated and taken in reverse order.
  m_template->EulerRotate(-angles.z, -angles.y, -angles.x, 0);
}

}  // namespace Tessary
