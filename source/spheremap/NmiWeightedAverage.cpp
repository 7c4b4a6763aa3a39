/*
 * Averages the deformed meshes of several subjects into one result mesh, with a weight per subject
 * and vertex taken from the NMI of that subject's two images near the vertex. The weights pass
 * through fixed stages: measuring, an optional cut by distance from a best position, normalising
 * or voting, smoothing, and the final weighted sum. They are stored as w[subject][rank], where
 * rank is the place of a vertex in the tree order, so the meshes must agree in vertex count.
 * Deformed meshes are read again for each stage instead of being held in memory together.
 */
#include "spheremap/NmiWeightedAverage.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/ArrayFiles.h"
#include "core/ColorMap.h"
#include "core/RunEnd.h"
#include "core/TimeBudget.h"
#include "mesh/PartnerVertex.h"
#include "meshproc/Subdivision.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/GridLocation.h"
#include "spheremap/MapChecks.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"
#include "volume/VoxelOperations.h"
#include "volume/WeightedMeshAverage.h"

namespace Tessary {

namespace {

constexpr int kWeightSphereBandwidth = 128;

floatArray3D readImage(const char* name, Grid3D& grid) {
  return INIT_img3D::readImageNamed(name, &grid, false);
}

// The voxel index of coordinate x on an axis, clamped into 0 .. count - 1.
int voxelIndex(double x, float lo, float step, long count) {
  // Rounds to the nearest sample, then clamps, so a vertex outside the image uses the border
  // voxel. With lo = -10, step = 2 and count = 5, x = -3.6 gives 3.2 and so index 3, while x = 4
  // gives 7 and is clamped to 4.
  const int i = ::round_to_int(static_cast<float>((x - lo) / step));
  if (i < 0) return 0;
  if (i > count - 1) return static_cast<int>(count - 1);
  return i;
}

}  // namespace

void nmiWeightedAverage(Solid& result, Solid& sphere, Solid& grid,
                        const NmiWeightedAverageSettings& settings) {
  const bool sphereWord = settings.spherePath != nullptr;
  const int n = static_cast<int>(settings.deformedMeshes.size());
  if (sphereWord) {
    std::puts("sphere used");
    if (!sphere.read(settings.spherePath)) endRun(1);
    if (settings.numbering != nullptr) numberLike(sphere, *settings.numbering);
    const SphereMapCheck check = readAsUnitSphereMap(sphere, SphereMapUse::kFaces);
    if (!check.accepted()) Tessary::refuseInput("%s", check.refusal(settings.spherePath).c_str());
    grid.generate_regular_sphere(kWeightSphereBandwidth, 0, 0);
    locateGridOrRefuse(kWeightSphereBandwidth, grid, sphere, settings.spherePath);
  } else {
    std::puts("NO sphere used");
  }

  std::printf("N = %i\n", n);
  if (!result.read(settings.resultPath)) endRun(1);
  if (settings.numbering != nullptr) numberLike(result, *settings.numbering);
  const int nV = result.numVertices();
  // The weights are indexed by the result's vertex ranks and later smoothed through the sphere, so
  // both must have the same number of vertices.
  if (sphereWord && sphere.numVertices() != nV)
    Tessary::refuseInput("%s has %d vertices, not %d\n", settings.spherePath, sphere.numVertices(),
                         nV);
  const std::size_t count = static_cast<std::size_t>(nV);
  // Each subject's weights are smoothed on the subdivided result (V + E
  // vertices), before any image is read.
  if (!sphereWord)
    requireRunTime(static_cast<double>(settings.steps) * n *
                       (static_cast<double>(nV) + result.numEdges()) * kScalarPassSecondsPerVertex,
                   "-steps " + std::to_string(settings.steps));
  std::vector<std::vector<float>> w(static_cast<std::size_t>(n), std::vector<float>(count, 0.0f));
  std::vector<double> totals(count, 0.0);
  std::vector<int> best(count, 0);
  std::vector<Point> bestPoint(count);
  std::puts("coumputing NMI weights");

  auto deformed = [&settings](int s) {
    return settings.deformedMeshes[static_cast<std::size_t>(s)].c_str();
  };
  for (int s = 0; s < n; ++s) {
    const std::size_t k = static_cast<std::size_t>(s);
    // The number of deformed meshes sets n; at() throws std::out_of_range if one of the other
    // three lists is shorter.
    const char* targetPath = settings.targetImages.at(k).c_str();
    const char* templatePath = settings.templateImages.at(k).c_str();
    const char* originalPath = settings.originalMeshes.at(k).c_str();
    Grid3D imageGrid;
    floatArray3D target = readImage(targetPath, imageGrid);
    floatArray3D templ = readImage(templatePath, imageGrid);
    // One voxel index is used for both images, so their extents must match on all three axes.
    for (int a = 0; a < 3; ++a)
      if (target.extent[a] != templ.extent[a])
        Tessary::refuseInput("%s and %s differ in size: %ld x %ld x %ld and %ld x %ld x %ld\n",
                             targetPath, templatePath, target.extent[0], target.extent[1],
                             target.extent[2], templ.extent[0], templ.extent[1], templ.extent[2]);
    std::printf("original mesh: %s\ndeformed mesh: %s\n", originalPath, deformed(s));
    auto original = readCorrespondingMesh(originalPath, nV, settings.numbering);
    auto moved = readCorrespondingMesh(deformed(s), nV, settings.numbering);
    std::printf("meshes %i read\n", s);
    std::vector<float>& ws = w[k];
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(original->vertices); !it.end(); ++it, ++i) {
      // The images are compared where the vertex lies on the original mesh; the position kept for
      // it comes from its partner on the deformed mesh.
      const Point& p = it.value()->point;
      const int ix = voxelIndex(p.x, imageGrid.xMin, imageGrid.dx, imageGrid.m);
      const int iy = voxelIndex(p.y, imageGrid.yMin, imageGrid.dy, imageGrid.n);
      const int iz = voxelIndex(p.z, imageGrid.zMin, imageGrid.dz, imageGrid.p);
      const float e = static_cast<float>(NMI(target, templ, imageGrid, ix, iy, iz, 4));
      ws[i] = e;
      totals[i] += e;
      const Vertex* partner = partnerVertex(*moved, *it.value(), originalPath, deformed(s));
      // Subject 0 seeds the best entry, and the strict comparison below keeps the earlier subject
      // on a tie: weights 1.2, 1.3, 1.3 leave best at 1.
      if (s == 0) {
        best[i] = 0;
        bestPoint[i] = partner->point;
      } else if (e > w[static_cast<std::size_t>(best[i])][i]) {
        best[i] = s;
        bestPoint[i] = partner->point;
      }
    }
  }
  std::puts("done coumputing NMI weights");

  // Replaces the best position of each vertex by that of one subject, the one that wins at the
  // most vertices; wins of 40, 70 and 70 choose subject 1. This matters only to the threshold
  // step, the sole reader of bestPoint.
  if (settings.singleBest) {
    std::vector<int> wins(static_cast<std::size_t>(n), 0);
    for (int b : best) ++wins[static_cast<std::size_t>(b)];
    int chosen = 0;
    for (int s = 1; s < n; ++s)
      if (wins[static_cast<std::size_t>(s)] > wins[static_cast<std::size_t>(chosen)]) chosen = s;
    auto moved = readCorrespondingMesh(deformed(chosen), nV, settings.numbering);
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i)
      bestPoint[i] = it.value()->point;
  }
  std::puts("done single best");

  if (settings.thresholdFromBest) {
    // The sums from the measuring loop still include weights that are about to be zeroed, so they
    // are built again from what survives.
    std::fill(totals.begin(), totals.end(), 0.0);
    for (int s = 0; s < n; ++s) {
      auto moved = readCorrespondingMesh(deformed(s), nV, settings.numbering);
      std::vector<float>& ws = w[static_cast<std::size_t>(s)];
      std::size_t i = 0;
      for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i) {
        // After singleBest the chosen subject is at distance 0 from bestPoint, so it keeps its
        // weights for any threshold that is not negative.
        if ((it.value()->point - bestPoint[i]).norm() > settings.threshold) ws[i] = 0.0f;
        totals[i] += ws[i];
      }
    }
  }

  if (settings.soft) divideByTotals(w, totals);
  std::puts("done normalizing for average");
  if (!settings.soft) voteForLargest(w, count);
  std::puts("done for vote");

  for (int s = 0; s < n; ++s) {
    auto moved = readCorrespondingMesh(deformed(s), nV, settings.numbering);
    std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    if (sphereWord) {
      std::vector<double> smoothed =
          smoothOnGrid(ws, kWeightSphereBandwidth, grid, sphere, settings.sigma);
      // The smoothed values are on the regular grid, not on the mesh. They are interpolated back
      // at the sphere vertex that partners each mesh vertex, and only when sigma is positive.
      if (settings.sigma > 0) {
        std::size_t i = 0;
        for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i) {
          const Point& q =
              partnerVertex(sphere, *it.value(), deformed(s), settings.spherePath)->point;
          ws[i] = static_cast<float>(BrumeRoutines::sphere_interpolate(
              smoothed.data(), q.phi(), q.theta(), kWeightSphereBandwidth, true));
        }
      }
    } else {
      Subdivision smoother;
      smoother.weight = 2.0f;
      smoother.fixed_vertex1 = -1;
      smoother.fixed_vertex2 = -1;
      smoother.scalar_passes = settings.steps;
      smoother.Process_scalar(*moved, ws.data(), true);
    }
  }
  std::puts("done smoothing");

  // Until divideSums runs, the points of result are running sums and not positions.
  std::vector<Point> start = takePositions(result, count);
  // Smoothing treats each subject separately, so the weights at a vertex need not add up to one
  // any more; their sums are taken afresh.
  std::fill(totals.begin(), totals.end(), 0.0);
  for (int s = 0; s < n; ++s) {
    auto moved = readCorrespondingMesh(deformed(s), nV, settings.numbering);
    const std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i) {
      const float weight = ws[i];
      totals[i] += weight;
      Vertex* r = partnerVertex(result, *it.value(), deformed(s), settings.resultPath);
      // With weights 0.6 and 0.2 on x = 1 and x = 5, the sum is 1.6 and the total 0.8, which makes
      // the average 2.
      r->point += it.value()->point * static_cast<double>(weight);
    }
    // File numbers start at 1, so subject 0 goes to NMI1.raw. The values are the final weights
    // after voting or normalising and smoothing, not the measured NMI.
    writeRawValues(("NMI" + std::to_string(s + 1) + ".raw").c_str(), ws);
  }
  std::puts("done setting verts");
  divideSums(result, totals, start);
  std::puts("done normalizing final verts");
}

}  // namespace Tessary
