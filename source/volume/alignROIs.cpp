#include "volume/alignROIs.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/DenseArrays.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SphereGridSignals.h"

namespace Tessary {

namespace {

// Adds the correlation grid of the distance maps of q and p into sum.
void accumulate(CrossCor& engine, Point q, Point p, DoubleArray3D& sum, long cells) {
  // A point at the origin has no direction; its map would be arbitrary.
  if (q.norm() == 0.0 || p.norm() == 0.0) return;
  std::vector<double> qMap(1024), pMap(1024);
  VertexDistMap(q, 16, qMap.data());
  VertexDistMap(p, 16, pMap.data());
  FST qt(qMap.data(), 16, false);
  FST pt(pMap.data(), 16, false);
  std::unique_ptr<DoubleArray3D> grid = engine.general_correlate(&qt, &pt, false);
  for (long c = 0; c < cells; ++c) sum.data[c] += grid->data[c];
}

}  // namespace

Point alignROIs::align_point_sets(Point* P, Point* Q, int N, int n) {
  const int size = n > 32 ? n : 32;
  const long cells = static_cast<long>(size) * size * size;
  DoubleArray3D A(size, size, size), Aflip(size, size, size);
  for (long c = 0; c < cells; ++c) A.data[c] = Aflip.data[c] = 0.0;
  CrossCor engine(16, n);
  for (int i = 0; i < N; ++i) {
    if (i % 100 == 0) std::printf("on point pair %i\n", i);
    accumulate(engine, Q[i], P[i], A, cells);
  }
  for (int i = 0; i < N; ++i) accumulate(engine, Q[i], Point(-P[i].x, P[i].y, P[i].z), Aflip, cells);
  const Vector4 plain = engine.FindMax2(A);
  const Vector4 mirrored = engine.FindMax2(Aflip);
  Vector4 chosen = plain;
  m_flipped = false;
  if (!(plain[3] > mirrored[3]) && m_allow_flip) {
    std::printf("x FLIPPED\n");
    chosen = mirrored;
    m_flipped = true;
  }
  Matrix4x4 F;
  F.identity();
  if (m_flipped) F[0][0] = -1.0f;
  m_transform = F;
  Matrix4x4 t = Matrix4x4("z", chosen[2]);
  t *= m_transform;
  m_transform = t;
  t = Matrix4x4("y", chosen[1]);
  t *= m_transform;
  m_transform = t;
  t = Matrix4x4("z", chosen[0]);
  t *= m_transform;
  m_transform = t;
  std::printf("rotation, cor = %lf %lf %lf \t %lf\n", plain[0] / M_PI, plain[1] / M_PI,
              plain[2] / M_PI, static_cast<double>(plain[3]));
  std::printf("rotation flipped = %lf %lf %lf \t %lf\n", mirrored[0] / M_PI, mirrored[1] / M_PI,
              mirrored[2] / M_PI, static_cast<double>(mirrored[3]));
  std::printf("Matrix transform:\n");
  m_transform.output();
  return Point(chosen[0], chosen[1], chosen[2]);
}

}  // namespace Tessary
