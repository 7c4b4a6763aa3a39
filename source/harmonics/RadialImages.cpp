// Rescaling of a template radial mesh to a standard one over a polar cap,
// and the cap parts of both written as vertex and face lines.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CoefficientLayout.h"
#include "core/Constants.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "harmonics/CrossCor.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// A slot that no vertex maps to keeps radius 0 and mask 0, so it counts as unset.
struct RadialMesh {
  Point centre;
  double r0 = 0.0;
  std::vector<double> radius, mask;  // grid order, 4bw^2 slots
};

// Grid slot of a vertex id of the regular sphere, or -1 outside 1..4bw^2.
int slotOf(int id, int bw) {
  const int e = id - 1;
  if (e < 0 || e >= 4 * bw * bw) return -1;
  return gridSampleOfVertex(e, bw);
}

// Reads the centre from the first vertex and fills radius and mask; ends the
// run with `message` when the first vertex names no centre.
RadialMesh readRadialMesh(Solid* mesh, int bw, const char* message) {
  // The trait must hold four numbers: the centre's x, y and z, then r0. The vertex carrying them
  // is also an ordinary grid vertex, so the loop below starts with it.
  RadialMesh r;
  const int n = 4 * bw * bw;
  r.radius.assign(n, 0.0);
  r.mask.assign(n, 0.0);
  AVL::TreeIterator<Vertex> it(mesh->vertices);
  if (it.end() || it.value()->string.find("center") == std::string::npos)
    Tessary::refuseInput("%s\n", message);
  const std::string value = Trait::getTraitValue(it.value()->string, "center");
  if (std::sscanf(value.c_str(), "%lf %lf %lf %lf", &r.centre.x, &r.centre.y, &r.centre.z, &r.r0) !=
      4)
    Tessary::refuseInput("%s\n", message);
  for (; !it.end(); ++it) {
    const Vertex* v = it.value();
    const int s = slotOf(v->id, bw);
    if (s < 0) continue;
    // A vertex marked "fill" carries no measured radius and is masked out.
    r.mask[s] = (v->string.find("fill") != std::string::npos) ? 0.0 : 1.0;
    const Point d = v->point - r.centre;
    r.radius[s] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return r;
}

// Masks here are 0 or 1, so the threshold only has to separate the two.
bool isSet(double m) { return m > 0.6; }

// Selection goes by vertex id and the same two masks for either mesh, so both outputs cover the
// same grid slots. A face needs all three corners to pass, so it names no vertex that was left
// out.
void writeCap(std::FILE* out, Solid* mesh, int bw, const std::vector<double>& cap,
              const std::vector<double>& stdMask) {
  const auto passes = [&](int id) {
    const int s = slotOf(id, bw);
    return s >= 0 && isSet(cap[s]) && isSet(stdMask[s]);
  };
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (passes(v->id))
      std::fprintf(out, "Vertex %i %lf %lf %lf\n", v->id, v->point.x, v->point.y, v->point.z);
  }
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    const Face* f = it.value();
    HalfEdge* h = f->halfedge();
    if (!h) continue;
    const int a = h->target()->id, b = h->next()->target()->id, c = h->next()->next()->target()->id;
    if (passes(a) && passes(b) && passes(c))
      std::fprintf(out, "Face %i %i %i %i\n", f->id, a, b, c);
  }
}

}  // namespace

// Works in a fixed order: choose the cap, restore the template's radii while summing the size
// ratio, scale the template, then write both caps. tmp_mesh is changed in place; std_mesh is only
// read.
void CrossCor::correlate_radial_images(Solid* std_mesh, Solid* tmp_mesh, char const* std_out,
                                       char const* tmp_out, bool clear_strings) {
  local = true;
  const int n = 4 * bw * bw;
  const RadialMesh standard = readRadialMesh(
      std_mesh, bw, "invalid std radial mesh file:\nno 'center' key found in 1st vert's string");
  const RadialMesh tmpl = readRadialMesh(
      tmp_mesh, bw, "invalid tmp radial mesh file:\nno 'center' key found in 1st vert's string");
  std::vector<double> cap(n, 0.0);
  for (AVL::TreeIterator<Vertex> it(tmp_mesh->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    const int s = slotOf(v->id, bw);
    if (s < 0) continue;
    // Ids run row by row from the pole, so a fraction of them is a polar cap. With bw = 64 and
    // id_fraction 0.25, ids 1 to 4096 pass, which are rows 0 to 31 of 128.
    const bool inCap = static_cast<double>(v->id - 1) / n < id_fraction;
    cap[s] = (isSet(tmpl.mask[s]) && inCap) ? 1.0 : 0.0;
  }

  // The ratio is a weighted mean of standard over template radius. Ratios 1.2 and 1.0 with weights
  // 1 and 3 give 4.2 / 4 = 1.05.
  double sumW = 0.0, sumR = 0.0;
  for (AVL::TreeIterator<Vertex> it(tmp_mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int s = slotOf(v->id, bw);
    if (s < 0) continue;
    const Point d = v->point - tmpl.centre;
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Filled vertices go onto the sphere of radius r0; the others keep their recorded distance.
    const double r = isSet(tmpl.mask[s]) ? tmpl.radius[s] : tmpl.r0;
    // A vertex at the centre has no direction to be pushed along.
    if (len > 0.0) v->point = tmpl.centre + d * (r / len);
    // Both meshes need a measured radius here, and the template's must be positive because it is
    // the divisor.
    if (isSet(cap[s]) && isSet(standard.mask[s]) && tmpl.radius[s] > 0.0) {
      const int row = (v->id - 1) / (2 * bw);
      // Rows near the poles have smaller cells, so they weigh less in the mean.
      const double w = std::sin((2 * row + 1) * kPi / (4.0 * bw));
      sumW += w;
      sumR += w * standard.radius[s] / tmpl.radius[s];
    }
  }
  // An empty cap gives no ratio: the template keeps its size.
  const double ratio = sumW > 0.0 ? sumR / sumW : 1.0;
  std::printf("done rotating template\n");
  std::printf("resize ratio: %lf\n", ratio);
  for (AVL::TreeIterator<Vertex> it(tmp_mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    // Scales about the template's own centre and moves every vertex, including those outside the
    // cap.
    v->point = tmpl.centre + (v->point - tmpl.centre) * ratio;
    // This drops the "center" and "fill" marks too, so a cleared mesh can't go through
    // readRadialMesh again.
    if (clear_strings) v->string.clear();
  }
  std::printf("done resizing template\n");

  std::FILE* stdFile = openOutput(std_out, "w");
  std::FILE* tmpFile = openOutput(tmp_out, "w");
  // Both files are opened before anything is written, so a failure on one abandons the other and
  // leaves no half of the pair.
  if (!stdFile || !tmpFile) {
    if (stdFile) abandonOutput(stdFile);
    if (tmpFile) abandonOutput(tmpFile);
    refuseInput("error opening %s\n", !stdFile ? std_out : tmp_out);
  }
  // setvbuf has to precede any other operation on the stream. Failure costs only the larger
  // buffer, so the run goes on.
  if (std::setvbuf(stdFile, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 1418);
  if (std::setvbuf(tmpFile, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 1422);
  writeCap(stdFile, std_mesh, bw, cap, standard.mask);
  // Buffered lines may reach the disk only at closing, so a write error can first show up here.
  if (!closeOutput(stdFile)) Tessary::outputFailed(std_out);
  writeCap(tmpFile, tmp_mesh, bw, cap, standard.mask);
  if (!closeOutput(tmpFile)) Tessary::outputFailed(tmp_out);
}

}  // namespace Tessary
