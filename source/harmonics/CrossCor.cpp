// Construction of the correlation engine and of the two-mesh alignment.

#include "harmonics/CrossCor.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoefficientLayout.h"
#include "GridGuides.h"
#include "harmonics/FST.h"
#include "harmonics/GridTurn.h"
#include "mesh/Solid.h"

namespace Tessary {

CrossCor::CrossCor(int bandwidth, int n) {
  std::printf("starting cross cor\n");
  initTables(bandwidth);
  cutoff = bandwidth;
  grid_size = n >= 33 ? n : 32;
  Compute_dlmns3();
  std::printf("dlmns computed\n");
}

CrossCor::CrossCor(Solid* m1, Solid* m2, int bandwidth, char const* out, int mode,
                   int degreeCutoff) {
  std::printf("starting cross cor\n");
  // The alignments read no degree from the cutoff up (CLI: 64 by default),
  // which at bw 128 spares most of the table and its recursion.
  initTables(bandwidth, degreeCutoff);
  cutoff = degreeCutoff;
  grid_size = 200;  // the alignments use their own grid of 200
  mesh1 = m1;
  mesh2 = m2;
  outname = out;
  first_order = (mode == 1 || mode == 4);
  local = (mode == 3 || mode == 4);
  Compute_dlmns3();
  std::printf("dlmns computed\n");

  const bool shapeMode = (mode == 2);
  auto F1 = std::make_unique<FST>(mesh1, bw, !shapeMode, shapeMode);
  // Nothing is rebuilt from it: its copy of the mesh goes once sampled.
  F1->sphere.reset();
  F1->Process_FST();
  if (shapeMode)
    SHREC(F1.get());
  else
    Correlate_rad_conf(F1.get());
}

CrossCor::~CrossCor() = default;

void CrossCor::requireEngineBandwidth(const FST* f, const char* operation) const {
  if (!f) throw std::invalid_argument(std::string(operation) + ": no transform given");
  if (f->bw != bw)
    throw std::invalid_argument(std::string(operation) + ": transform of bandwidth " +
                                std::to_string(f->bw) + " given to an engine of bandwidth " +
                                std::to_string(bw));
}

void CrossCor::writeTurnedSamples(const Solid& shape, double a, double b, double g) const {
  if (!outname) throw std::invalid_argument("writeTurnedSamples: no output mesh name set");
  const std::vector<Point> turned = turnedGridSamples(gridSamplesOf(shape, bw), a, b, g);
  Solid out;
  out.generate_regular_sphere(bw, 0, 0);
  for (AVL::TreeIterator<Vertex> it(out.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int e = v->id - 1;
    v->point = turned[static_cast<std::size_t>(e)];
    v->string = guideString(guideOf(gridSampleOfVertex(e, bw), bw));
  }
  out.write(outname);
}

}  // namespace Tessary
