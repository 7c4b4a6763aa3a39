/*
 * Smooths one-float-per-vertex arrays over a mesh and writes cotangent edge weights as matrix
 * triples. Both smoothing handlers load the array, pass its buffer to Subdivision::Process_scalar
 * and write that same buffer out, so the result travels in the array and not in the returned mesh.
 * One leaves every vertex free; the other pins two vertices at 0 and 1 and stretches the result to
 * that range. The matrix handler relies on the curvature pass having filled the halfedge
 * cotangents before any weight is taken. Argument numbers in the handlers must agree with the
 * lists declared in attributeSmoothingWords.
 */
#include "cli/AttributeSmoothingCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "curves/MedialCurve.h"
#include "mesh/VertexIterators.h"
#include "meshproc/DiscreteCurvature.h"
#include "meshproc/Subdivision.h"

namespace gyrant {

using Tessary::Edge;
using Tessary::HalfEdge;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// Keeps a cotangent within [0.1, 10]. An obtuse angle has a negative cotangent and a sliver a huge
// one; clamping keeps the weight positive and stops one thin face from dominating. So -0.5 becomes
// 0.1 and 57 becomes 10.
double clampCotangent(double x) {
  if (x <= 0.1) return 0.1;
  if (x >= 10.0) return 10.0;
  return x;
}

// The sum of the clamped cotangents opposite the edge in its faces. A
// boundary edge has one face and so one term.
double edgeWeight(const Edge* e) {
  // With cotangents 0.05 and 1.5 the terms are 0.1 and 1.5 and the weight is 1.6. An edge with two
  // faces thus weighs from 0.2 to 20.
  double weight = 0.0;
  for (int slot = 0; slot < 2; ++slot) {
    const HalfEdge* h = e->halfedge(slot);
    if (h != nullptr)
      weight += clampCotangent(Tessary::trait<Tessary::CurvatureMatrixHalfEdgeTrait>(h).cot);
  }
  return weight;
}

int runLaplacianSmoothAttribute(CommandContext& context) {
  Args& args = context.args;
  Solid mesh;
  if (!mesh.read(args.str(2), false, 0, 0)) Tessary::endRun(1);
  std::vector<float> values =
      readRawFile(args.str(3), static_cast<std::size_t>(mesh.numVertices()));
  std::printf("read array\n");
  // The passes run on the subdivided mesh, of V + E vertices.
  if (args.count() != 5)
    requireCountTime(args, 5,
                     (static_cast<double>(mesh.numVertices()) + mesh.numEdges()) *
                         Tessary::kScalarPassSecondsPerVertex);
  // Vertex numbers count from 1 where anchors are used, so -1 names no vertex and nothing is
  // pinned.
  Tessary::Subdivision smoothing;
  smoothing.weight = 1.0f;
  smoothing.fixed_vertex1 = -1;
  smoothing.fixed_vertex2 = -1;
  // The count includes the program and the word: 5 means three files and no steps, which gives 100
  // passes.
  smoothing.scalar_passes = args.count() != 5 ? args.integer(5) : 100;
  const std::unique_ptr<Solid> subdivided = smoothing.Process_scalar(mesh, values.data(), true);
  std::printf("processed\n");
  writeRawFile(args.str(4), values);
  return 0;
}

int runLaplacianSmoothAttributeAnchors(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  Solid& mesh2 = context.readMesh(2, 2);
  Tessary::MedialCurve curve(&mesh, &mesh2);
  std::FILE* input = Tessary::openInputFile(args.str(3));
  if (input == nullptr)
    Tessary::refuseInput("error opening %s\n", Tessary::openCause(args.str(3), errno).c_str());
  OpenFile in(input, args.str(3));
  OpenFile out = openFile(args.str(5), "wb");
  const int passes = args.count() != 6 ? args.integer(6) : 100;
  curve.m_medial.Read_contours(args.str(4), false);
  if (curve.curvePointCount() < 1)
    Tessary::refuseInput("curve file %s holds no points\n", args.str(4));
  curve.m_medial.resample(2.0f);
  const int nV = mesh.numVertices();
  // The anchors index into the values and values[0] is read below, so there must be at least one
  // vertex.
  if (nV < 1) Tessary::refuseInput("mesh %s has no vertices\n", args.str(2));
  // The passes run on the subdivided mesh, of V + E vertices.
  if (args.count() != 6)
    requireCountTime(
        args, 6,
        (static_cast<double>(nV) + mesh.numEdges()) * Tessary::kScalarPassSecondsPerVertex);
  // Anchors are vertex numbers from 1, hence the -1 wherever they index the array.
  int anchors[2] = {1, 1};
  curve.closest_vert_to_ends(anchors);
  std::vector<float> values = readFloats(in, static_cast<std::size_t>(nV));
  // The pinned values go into the array as well as into the settings below, and the two must
  // agree. If both ends of the curve fall on one vertex, the second write wins and the array
  // starts with 1 there.
  values[static_cast<std::size_t>(anchors[0] - 1)] = 0.0f;
  values[static_cast<std::size_t>(anchors[1] - 1)] = 1.0f;
  Tessary::Subdivision smoothing;
  smoothing.weight = 1.0f;
  smoothing.fixed_vertex1 = anchors[0];
  smoothing.fixed_vertex2 = anchors[1];
  smoothing.fixed_value1 = 0.0f;
  smoothing.fixed_value2 = 1.0f;
  smoothing.scalar_passes = passes;
  const std::unique_ptr<Solid> subdivided = smoothing.Process_scalar(mesh, values.data(), true);
  // Smoothed values are stretched so that the smallest becomes 0 and the largest 1: over a range
  // of 0.2 to 0.7, 0.45 becomes 0.5.
  float mn = values[0], mx = values[0];
  for (float v : values) {
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  // A constant array has no range: 0 everywhere rather than 0/0.
  for (float& v : values) v = mx > mn ? (v - mn) / (mx - mn) : 0.0f;
  writeFloats(out, values.data(), values.size());
  out.close();
  return 0;
}

// Writes row id, column id and weight as consecutive floats. Diagonal entries are not written, so
// a reader has to form them from the row sums.
int runLaplacianMatrix(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Solid& mesh = context.readMesh(1, 2);
  // The triples use id2 as row and column, so it is reset before the loop reads it.
  mesh.reset_id2s();
  // Fills the cotangent of every halfedge.
  Tessary::DiscreteCurvature curvature(&mesh);
  // One triple per neighbour of every vertex, neighbours in fan order from
  // the most clockwise; a boundary vertex's last neighbour is reached through
  // its incoming boundary edge, so that each edge appears once from each end.
  std::vector<float> triples;
  // Six floats per edge: three for each of its two directions. A lone triangle has 3 edges and so
  // 18 floats.
  triples.reserve(static_cast<std::size_t>(mesh.numEdges()) * 6);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    for (Tessary::VertexEdgeIterator e(v); !e.end(); ++e) {
      const Vertex* w = e.value()->other_vertex(v);
      // An edge without another end, or one that returns to the same id, would give no
      // off-diagonal entry.
      if (w == nullptr || w->id2 == v->id2) continue;
      triples.push_back(static_cast<float>(v->id2));
      triples.push_back(static_cast<float>(w->id2));
      triples.push_back(static_cast<float>(edgeWeight(e.value())));
    }
  }
  writeRawFile(args.str(3), triples);
  return 0;
}

}  // namespace

GroupWords attributeSmoothingWords() {
  GroupWords w(CommandGroup::AttributeSmoothing);
  w.checked(58, "-laplacian_smooth_attribute", 4,
            {fmt("usage: %s -laplacian_smooth_attribute [input mesh].m "
                 "[input attribute].raw [output].raw (steps)\n")},
            runLaplacianSmoothAttribute)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "input raw"),
             output(FileKind::VertexArray, "output raw"), optional(integer("steps").atLeast(0))});
  // The anchors curve takes place 4, which moves the output to 5 and the optional steps to 6, one
  // further than in the command above.
  w.checked(59, "-laplacian_smooth_attribute_anchors", 5,
            {fmt("usage: %s -laplacian_smooth_attribute_anchors [input mesh].m "
                 "[input attribute].raw [anchors curve].ucf [output].raw (steps)\n")},
            runLaplacianSmoothAttributeAnchors)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "input raw"),
             input(FileKind::CurveSet, "anchors curve"),
             output(FileKind::VertexArray, "output raw"), optional(integer("steps").atLeast(0))});
  w.unchecked(141, "-laplacian_matrix", runLaplacianMatrix)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::SparseMatrix, "output raw")});
  return w;
}

}  // namespace gyrant
