// Heat diffusion of per-vertex values over a mesh, checked against the heat
// equation's own laws: it keeps constants and the area-weighted mean, and an
// impulse on a plane spreads with a second moment of 4 t (2 t along each
// axis), whatever the mesh's resolution.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/FlatMesh.h"
#include "meshproc/HeatSmoothing.h"
#include "support/SmallMeshes.h"

namespace heatSmoothingTest {

namespace {

using Tessary::Point;
using Tessary::Solid;

// A third of the area of each face at each of its corners, by vertex rank.
std::vector<double> lumpedMass(Solid& mesh) {
  const Tessary::FlatMesh flat(mesh, Tessary::FlatMesh::kFaces);
  std::vector<double> mass(static_cast<size_t>(flat.size()), 0.0);
  for (int f = 0; f < flat.faceCount(); ++f) {
    const int c[3] = {flat.corner[3 * f], flat.corner[3 * f + 1], flat.corner[3 * f + 2]};
    const Point a = flat.vertex[c[1]]->point - flat.vertex[c[0]]->point;
    const Point b = flat.vertex[c[2]]->point - flat.vertex[c[0]]->point;
    for (int k : c) mass[static_cast<size_t>(k)] += (a ^ b).norm() / 6.0;
  }
  return mass;
}

TEST(HeatSmooth, KeepsConstantsAndTheAreaWeightedMean) {
  Solid mesh;
  support::buildTorus(mesh, 12, 8);
  std::vector<double> values(static_cast<size_t>(mesh.numVertices()), 2.5);
  Tessary::heatSmooth(mesh, values, 0.7);
  for (double v : values) EXPECT_NEAR(v, 2.5, 1e-9);
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::sin(1.7 * static_cast<double>(i));
  const std::vector<double> mass = lumpedMass(mesh);
  double before = 0.0, after = 0.0, spreadBefore = 0.0, spreadAfter = 0.0;
  for (size_t i = 0; i < values.size(); ++i) before += mass[i] * values[i];
  for (double v : values) spreadBefore += v * v;
  Tessary::heatSmooth(mesh, values, 0.7);
  for (size_t i = 0; i < values.size(); ++i) after += mass[i] * values[i];
  for (double v : values) spreadAfter += v * v;
  EXPECT_NEAR(after, before, 1e-9 * std::fabs(before) + 1e-9);
  EXPECT_LT(spreadAfter, 0.5 * spreadBefore);
}

TEST(HeatSmooth, AnImpulseSpreadsAsTheHeatKernelOnAnyGrid) {
  // On grids of unit and half-unit squares, an impulse at the centre far
  // from the edges: second moment sum m u |x - c|^2 / sum m u = 4 t.
  const double t = 4.0;
  for (int n : {40, 80}) {
    SCOPED_TRACE(n);
    Solid mesh;
    support::buildGrid(mesh, n);
    const double h = 40.0 / n;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
      it.value()->point = it.value()->point * h;
    const Tessary::FlatMesh flat(mesh, 0u);
    const Point centre(20, 20, 0);
    std::vector<double> values(static_cast<size_t>(flat.size()), 0.0);
    for (int r = 0; r < flat.size(); ++r)
      if ((flat.vertex[r]->point - centre).norm() < 1e-9) values[static_cast<size_t>(r)] = 1.0;
    Tessary::heatSmooth(mesh, values, t);
    const std::vector<double> mass = lumpedMass(mesh);
    double total = 0.0, moment = 0.0;
    for (int r = 0; r < flat.size(); ++r) {
      const Point d = flat.vertex[r]->point - centre;
      total += mass[static_cast<size_t>(r)] * values[static_cast<size_t>(r)];
      moment += mass[static_cast<size_t>(r)] * values[static_cast<size_t>(r)] * (d * d);
    }
    EXPECT_NEAR(moment / total, 4.0 * t, 0.04 * 4.0 * t);
  }
}

}  // namespace

}  // namespace heatSmoothingTest
