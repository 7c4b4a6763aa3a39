/*
 * Averages corresponding meshes vertex by vertex, each weighted by the image gradient found along
 * its surface normals. A first pass over the inputs measures a raw weight per mesh and vertex,
 * which is then normalised or put to a vote across the meshes. A second pass reads each mesh
 * again, smooths its weights over the surface and adds its weighted positions into the result. The
 * passes share the weight table by position in the vertex tree, so both must visit vertices in the
 * same order.
 */
#include "curves/EdgeWeightedAverage.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/ArrayFiles.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "mesh/PartnerVertex.h"
#include "meshproc/Subdivision.h"
#include "volume/INIT_img3D.h"
#include "volume/VoxelOperations.h"
#include "volume/WeightedMeshAverage.h"

namespace Tessary {

namespace {

// The gradient line integral of one normal line from p to q, 40 samples;
// a line that leaves the image's grid has nothing to say and gives 0 (the
// box is convex: both ends inside keep the whole line inside).
double normalLineWeight(const floatArray3D& gradient, const Grid3D& grid, const Point& p,
                        const Point& q) {
  for (const Point* end : {&p, &q}) {
    const float at[3] = {static_cast<float>(end->x), static_cast<float>(end->y),
                         static_cast<float>(end->z)};
    if (INIT_img3D::interpolate_point(at, gradient, &grid, false, false) > kOutsideTest) return 0.0;
  }
  ucfmesh line;
  line.initialize_line(40, p, q);
  return line.line_integral(gradient, grid, 5.0, -2.0);
}

}  // namespace

void edgeWeightedAverage(floatArray3D& image, Grid3D& grid, Solid& result,
                         const EdgeWeightedAverageSettings& settings) {
  scale_intensity(image, grid, 255.0);
  const std::size_t n = settings.inputs.size();
  std::printf("N = %i\n", static_cast<int>(n));
  if (!result.read(settings.resultPath)) endRun(1);
  if (settings.numbering != nullptr) numberLike(result, *settings.numbering);
  const int nV = result.numVertices();
  const std::size_t count = static_cast<std::size_t>(nV);
  std::vector<std::vector<float>> w(n, std::vector<float>(count, 0.0f));
  std::vector<double> totals(count, 0.0);
  // The probe length follows the coarsest grid direction: spacings 0.5, 0.5 and 2 give 10 units
  // each way for a unit normal.
  const double step = 5.0 * std::max({grid.dx, grid.dy, grid.dz});
  floatArray3D gradient = grad_norm(image, grid);
  for (std::size_t s = 0; s < n; ++s) {
    auto mesh = readCorrespondingMesh(settings.inputs[s].c_str(), nV, settings.numbering);
    mesh->UpdateNormals();
    std::vector<float>& ws = w[s];
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++i) {
      const Point& p = it.value()->point;
      const Point& normal = it.value()->normal;
      // The two sides are integrated separately, so a side that leaves the grid gives 0 without
      // discarding the other.
      const double e = normalLineWeight(gradient, grid, p, p + normal * step) +
                       normalLineWeight(gradient, grid, p, p - normal * step);
      ws[i] = static_cast<float>(e);
      totals[i] += e;
    }
  }
  if (settings.soft)
    divideByTotals(w, totals);
  else
    voteForLargest(w, count);

  std::vector<Point> start = takePositions(result, count);
  // The first totals served the raw weights. Smoothing each mesh on its own changes the sum at a
  // vertex, so the divisor is gathered afresh from the smoothed weights.
  std::fill(totals.begin(), totals.end(), 0.0);
  for (std::size_t s = 0; s < n; ++s) {
    const char* path = settings.inputs[s].c_str();
    auto mesh = readCorrespondingMesh(path, nV, settings.numbering);
    std::vector<float>& ws = w[s];
    Subdivision smoother;
    smoother.weight = 2.0f;
    smoother.fixed_vertex1 = -1;
    smoother.fixed_vertex2 = -1;
    smoother.scalar_passes = 300;
    smoother.Process_scalar(*mesh, ws.data(), true);
    std::size_t i = 0;
    int c = 1;
    const int subject = static_cast<int>(s) + 1;
    for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++i, ++c) {
      const float weight = ws[i];
      totals[i] += weight;
      Vertex* r = partnerVertex(result, *it.value(), path, settings.resultPath);
      // The point holds a weighted sum until divideSums runs after the last mesh.
      r->point += it.value()->point * static_cast<double>(weight);
      if (c % 100 == 0)
        std::printf("vertex %i, subj %i, Edge_wt = %lf\n", c, subject, static_cast<double>(weight));
    }
    writeRawValues(("Edge_wt" + std::to_string(subject + 1) + ".raw").c_str(), ws);
  }
  divideSums(result, totals, start);
}

}  // namespace Tessary
