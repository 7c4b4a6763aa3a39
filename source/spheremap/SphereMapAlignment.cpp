// Turning the progressive spherical map into line with the input shape: the
// directions of the input's six extreme vertices (seen from its centre of
// mass) are matched with the same vertices on the sphere by a spherical
// cross-correlation of their distance maps, summed over the six.

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Constants.h"
#include "core/DenseArrays.h"
#include "core/Vector4.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SphereGridSignals.h"
#include "spheremap/SphereMap.h"

namespace Tessary {

namespace {

constexpr int kAlignBw = 16;
constexpr int kAlignGrid = 64;

// Ids of the vertices with the largest x, smallest x, largest y, smallest y,
// largest z and smallest z; each search starts from the centre and takes a
// vertex only when strictly beyond the best so far (lowest id wins ties).
// 0 where no vertex lies beyond the centre.
void extremeVertices(const Solid& mesh, const Point& centre, int* ids) {
  double best[6];
  for (int k = 0; k < 6; ++k) {
    best[k] = centre[k / 2];
    ids[k] = 0;
  }
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    for (int axis = 0; axis < 3; ++axis) {
      const double x = v->point[axis];
      if (x > best[2 * axis]) {
        best[2 * axis] = x;
        ids[2 * axis] = v->id;
      }
      if (x < best[2 * axis + 1]) {
        best[2 * axis + 1] = x;
        ids[2 * axis + 1] = v->id;
      }
    }
  }
}

}  // namespace

void SphereMap::prepareAlignment() {
  const Point centre = sphere.center_mass();
  extremeVertices(sphere, centre, alignIds_);
  for (int k = 0; k < 6; ++k) {
    const Point* p = alignIds_[k] ? spherePoint(alignIds_[k]) : nullptr;
    alignFrom_[k] = p ? *p - centre : Point();
  }
}

void SphereMap::align() {
  CrossCor correlator(kAlignBw, kAlignGrid);
  correlator.local = false;
  DoubleArray3D sum(kAlignGrid, kAlignGrid, kAlignGrid);
  const int samples = 4 * kAlignBw * kAlignBw;
  for (int k = 0; k < 6; ++k) {
    Vertex* s = alignIds_[k] ? sphereVertex(alignIds_[k]) : nullptr;
    if (!s) continue;
    std::vector<double> a(samples, 0.0), b(samples, 0.0);
    Point d = alignFrom_[k];
    VertexDistMap(d, kAlignBw, a.data());
    Point q = s->point;
    VertexDistMap(q, kAlignBw, b.data());
    FST A(a.data(), kAlignBw, false);
    FST B(b.data(), kAlignBw, false);
    auto grid = correlator.general_correlate(&A, &B, false);
    const long cells = static_cast<long>(kAlignGrid) * kAlignGrid * kAlignGrid;
    for (long i = 0; i < cells; ++i) sum.data[i] += grid->data[i];
  }
  const Vector4 best = correlator.FindMax2(sum);
  const double alpha = best[0], beta = best[1], gamma = best[2];
  std::printf("rotation = %lf %lf %lf\n", alpha / kPi, beta / kPi, gamma / kPi);
  sphere.EulerRotate(alpha, beta, gamma, 0);
}

}  // namespace Tessary
