#include "cli/MeshEditCommands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MeasureText.h"
#include "core/MemoryBudget.h"
#include "core/MessageText.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "mesh/FaceOrientation.h"
#include "mesh/Trait.h"
#include "meshproc/AnchorLocating.h"
#include "meshproc/Mesh2Obj.h"
#include "meshproc/PM.h"
#include "meshproc/Subdivision.h"

namespace gyrant {

using Tessary::Edge;
using Tessary::endRun;
using Tessary::Face;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// Reads argument i into working mesh 1, lets `edit` change it and writes it
// to argument o.
template <class Edit>
int readEditWrite(CommandContext& context, int i, int o, Edit edit) {
  Args& args = context.args;
  args.require(o);
  Solid& mesh = context.readMesh(1, i);
  edit(mesh);
  writeMesh(mesh, args.str(o));
  return 0;
}

// Mask values, one per vertex in increasing id order, of the raw file at `path`.
std::vector<float> readMask(const Solid& mesh, const char* path) {
  return readRawFile(path, static_cast<std::size_t>(mesh.numVertices()));
}

// A threshold that no mask value exceeds would write an empty mesh.
void requireSomethingAbove(const std::vector<float>& mask, double t, const Args& args,
                           int threshold, int maskFile) {
  for (const float m : mask)
    if (static_cast<double>(m) > t) return;
  refuseInput("threshold %s leaves nothing: no value of %s is above it\n", args.str(threshold),
              args.str(maskFile));
}

int runResetOrigFromSubdivision(CommandContext& context) {
  Args& args = context.args;
  Solid& coarse = context.readMesh(1, 2);
  const Solid& fine = context.readMesh(2, 3);
  // A subdivision splits every edge at its midpoint and every face in four:
  // V + E vertices, 2E + 3F edges and 4F faces from V, E and F. A mesh of
  // counts no number of them gives is no subdivision of the coarse one, and
  // its ids name other points.
  long long v = coarse.numVertices(), e = coarse.numEdges(), f = coarse.numFaces();
  while (f < fine.numFaces() && f > 0) {
    v += e;
    e = 2 * e + 3 * f;
    f *= 4;
  }
  if (v != fine.numVertices() || f != fine.numFaces())
    Tessary::refuseInput(
        "argument 2 (subdivided mesh) '%s' has %s vertices and %s faces, which no subdivision of "
        "argument 1 (coarse mesh) '%s', of %s vertices and %s faces, gives\n",
        args.str(3), Tessary::groupedDigits(fine.numVertices()).c_str(),
        Tessary::groupedDigits(fine.numFaces()).c_str(), args.str(2),
        Tessary::groupedDigits(coarse.numVertices()).c_str(),
        Tessary::groupedDigits(coarse.numFaces()).c_str());
  // The k-th coarse vertex takes the place of the fine vertex with id k.
  int k = 1;
  for (AVL::TreeIterator<Vertex> it(coarse.vertices); !it.end(); ++it, ++k)
    it.value()->point = vertexWithId(fine, k, args.str(3))->point;
  writeMesh(coarse, args.str(4));
  return 0;
}

int runAddTexture(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  if (!mesh.add_texture(args.str(3))) {
    // A file that opens but is refused is no image this reader takes.
    std::FILE* image = Tessary::openInputFile(args.str(3));
    if (image == nullptr)
      Tessary::refuseInput("can't open file %s\n", Tessary::openCause(args.str(3), errno).c_str());
    std::fclose(image);
    Tessary::refuseInput("can't open file %s: not a BMP image\n", args.str(3));
  }
  // The colours are read at the vertices' texture coordinates: a mesh
  // without any would be written back uncoloured.
  bool textured = false;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end() && !textured; ++it) {
    const Vertex* v = it.value();
    textured = !Tessary::Trait::getTraitValue(v->string, "u_text").empty() &&
               !Tessary::Trait::getTraitValue(v->string, "v_text").empty();
  }
  if (!textured)
    Tessary::refuseInput(
        "%s has no texture coordinates: no vertex carries both u_text and v_text, the "
        "coordinates the image is read at\n",
        args.str(2));
  writeMesh(mesh, args.str(4));
  return 0;
}

int runKeepBiggestPiece(CommandContext& context) {
  return readEditWrite(context, 2, 3,
                       [](Solid& mesh) { mesh.keep_largest_connected_piece(false); });
}

int runEnforceManifoldTopology(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.mesh(1);
  if (!mesh.read_NM(args.str(2), nullptr, 0)) endRun(1);
  writeMesh(mesh, args.str(3));
  return 0;
}

int runEraseAttributes(CommandContext& context) {
  return readEditWrite(context, 2, 3, [](Solid& mesh) {
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) it.value()->string.clear();
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) it.value()->string.clear();
    for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) it.value()->string.clear();
  });
}

int runSetFillerVerts(CommandContext& context) {
  Args& args = context.args;
  const int last = args.count() - 1;
  Solid& mesh = context.readMesh(1, 2);
  const double threshold = args.real(last - 1);
  const std::size_t n = static_cast<std::size_t>(mesh.numVertices());
  // The union of the thresholded masks.
  std::vector<float> mask(n, 0.0f);
  for (int i = 3; i <= last - 2; ++i) {
    const std::vector<float> values = readMask(mesh, args.str(i));
    for (std::size_t k = 0; k < n; ++k)
      if (static_cast<double>(values[k]) > threshold) mask[k] = 1.0f;
  }
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++k) {
    std::string& s = it.value()->string;
    if (mask[k] > 0.5f && s.find("fill") == std::string::npos)
      s += s.empty() ? "fill()" : " fill()";
  }
  writeMesh(mesh, args.str(last));
  return 0;
}

int runByu2Mesh(CommandContext& context) {
  Args& args = context.args;
  const char* path = args.str(2);
  args.require(3);
  std::ifstream in;
  if (!Tessary::openInputStream(in, path, std::ios::binary))
    Tessary::refuseInput("can't open file %s\n", Tessary::openCause(path, errno).c_str());
  Solid& mesh = context.mesh(1);
  if (!mesh.readBYU(in, path)) endRun(1);
  writeMesh(mesh, args.str(3));
  return 0;
}

int runMesh2Byu(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  // The input is read whole before the output is opened, so that a file can
  // be converted onto itself.
  Solid& mesh = context.readMesh(1, 2);
  const char* path = args.str(3);
  Tessary::OutputStream out(path, true);
  if (!out) refuseInput("can't open file %s\n", path);
  mesh.writeBYU(out);
  if (!out.commit()) Tessary::outputFailed(path);
  return 0;
}

int runCombineMeshes(CommandContext& context) {
  Args& args = context.args;
  const int last = args.count() - 1;
  Solid& combined = context.readMesh(1, 2, true, 0, 0);
  for (int i = 3; i < last; ++i) {
    // Each mesh's ids continue after the largest in use: the reader drops
    // vertices of no face, so the counts alone could hand out an id twice.
    Solid piece;
    if (!piece.read(args.str(i), true, combined.nextVertexId() - 1, combined.nextFaceId() - 1))
      endRun(1);
    combined.add(piece);
  }
  writeMesh(combined, args.str(last));
  return 0;
}

int runCloseSphericalShape(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  Solid& mesh = context.readMesh(1, 3);
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Open, wordWorks(args));
  // The poles join the first and the last ring, found by their ids.
  const int n = 2 * bw;
  for (int k = 1; k <= n; ++k) {
    vertexWithId(mesh, k, args.str(3), bw);
    vertexWithId(mesh, n * (n - 1) + k, args.str(3), bw);
  }
  mesh.close_std_shape(bw, 0, 0);
  writeMesh(mesh, args.str(4));
  return 0;
}

int runCloseBoundaries(CommandContext& context) {
  const bool fill = commandIs(context, "-close_boundaries_fill");
  return readEditWrite(context, 2, 3, [fill](Solid& mesh) { mesh.close_boundaries(fill); });
}

int runSculptOutFiller(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  const std::size_t n = static_cast<std::size_t>(mesh.numVertices());
  std::vector<float> mask = readMask(mesh, args.str(3));
  const double t = args.real(4);
  requireSomethingAbove(mask, t, args, 4, 3);

  struct Crossing {
    Point point;
    int a, b;
  };
  std::vector<Crossing> crossings;
  mesh.reset_id2s();
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    Vertex* a;
    Vertex* b;
    it.value()->get_vertices(a, b);
    const double ma = mask[static_cast<std::size_t>(a->id2 - 1)];
    const double mb = mask[static_cast<std::size_t>(b->id2 - 1)];
    if (ma == mb) continue;
    const double s = (t - ma) / (mb - ma);
    if (!(s > 0.0 && s < 1.0)) continue;
    const Point d = b->point - a->point;
    crossings.push_back(
        {Point(a->point.x + s * d.x, a->point.y + s * d.y, a->point.z + s * d.z), a->id, b->id});
  }
  std::printf("total level set edges = %i\n", static_cast<int>(crossings.size()));

  for (std::size_t i = 0; i < crossings.size(); ++i) {
    Crossing& c = crossings[i];
    // Splitting one edge leaves every other edge of the mesh in place.
    Edge* e = mesh.idEdge(c.a, c.b);
    GYRANT_CHECK(e != nullptr);
    mesh.add_point_edge(c.point, e);
    if (i % 100 == 0) std::printf("added %i verts\n", static_cast<int>(i));
  }
  std::puts("done with verts");

  // The new vertices follow all earlier ones in id order and always stay:
  // their value is above the threshold also where floats are too coarse
  // to tell t + 0.0001 from t.
  const float threshold = static_cast<float>(t);
  const float onCut = std::max(static_cast<float>(t + 0.0001),
                               std::nextafter(threshold, std::numeric_limits<float>::infinity()));
  mask.resize(n + crossings.size(), onCut);
  try {
    mesh.write(args.str(5), mask.data(), threshold);
  } catch (const Tessary::FException&) {
    Tessary::outputFailed(args.str(5));
  }
  return 0;
}

int runSculptOutFiller2(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  std::vector<float> mask = readMask(mesh, args.str(3));
  const float t = static_cast<float>(args.real(4));
  requireSomethingAbove(mask, t, args, 4, 3);
  try {
    mesh.write(args.str(5), mask.data(), t);
  } catch (const Tessary::FException&) {
    Tessary::outputFailed(args.str(5));
  }
  return 0;
}

int runFlipVertexOrder(CommandContext& context) {
  return readEditWrite(context, 2, 3, [](Solid& mesh) { mesh.reverse_vertex_order(); });
}

int runResetIds(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2, true, 0, 0);
  writeMesh(mesh, args.str(3));
  return 0;
}

int runFixNormals(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Solid& mesh = context.readMesh(1, 2);
  const Tessary::FaceOrientationPlan plan = Tessary::planOutwardOrientation(mesh);
  if (plan.disagreeingFaces > 0)
    Tessary::refuseInput(
        "%s\n",
        Tessary::fileCause(args.str(2), std::to_string(plan.disagreeingFaces) +
                                            " faces disagree with a neighbour whichever way "
                                            "they are turned: the surface is one-sided")
            .c_str());
  // Faces that disagree with their neighbours, or pieces that face different
  // ways, are turned face by face; a mesh that faces one way throughout is
  // judged as a whole by pushing it along its normals.
  if (Tessary::oppositeOrientationEdges(mesh) > 0 ||
      (plan.inwardPieces > 0 && plan.inwardPieces < plan.pieces)) {
    Tessary::reverseFaces(plan.toTurn);
    std::printf("%zu of %d faces turned to agree with their neighbours and face outward\n",
                plan.toTurn.size(), mesh.numFaces());
    mesh.UpdateNormals();
    mesh.UpdateNormalTrait();
    writeMesh(mesh, args.str(3));
    return 0;
  }
  Solid& probe = context.readMesh(2, 2);
  probe.UpdateNormals();
  const double v0 = probe.volume();
  const double area = probe.surfaceArea();
  double v1 = v0;
  // Without area there is no step to take (V0 / A would be 0/0).
  if (area > 0.0) {
    const double s = v0 / area / 10.0;
    for (AVL::TreeIterator<Vertex> it(probe.vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      v->point += v->normal * s;
    }
    v1 = probe.volume();
  }
  std::printf("original volume = %s\nperturbed volume = %s\n", Tessary::measureText(v0).c_str(),
              Tessary::measureText(v1).c_str());
  if (v0 > v1) {
    std::puts("reversed");
    mesh.reverse_vertex_order();
    mesh.UpdateNormals();
    mesh.UpdateNormalTrait();
  }
  writeMesh(mesh, args.str(3));
  return 0;
}

// The settings -simplify hands to the progressive mesh; unset ones keep the
// progressive mesh's own defaults.
struct SimplifyOptions {
  bool theta = false;
  double thetaValue = 0.0;
  bool angleWeight = false;
  double angleWeightValue = 0.0;
  bool inversion = false;
};

// The last of each option given counts.
SimplifyOptions readSimplifyOptions(const Args& args) {
  SimplifyOptions options;
  if (const int at = args.lastOption("-theta"); at >= 0) {
    options.theta = true;
    options.thetaValue = args.real(at + 1);
  }
  if (const int at = args.lastOption("-angle_wt"); at >= 0) {
    options.angleWeight = true;
    options.angleWeightValue = args.real(at + 1);
  }
  options.inversion = args.given("-inv");
  return options;
}

int runSimplify(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  // Wide enough that no target read by atoi overflows the collapse count.
  const long long target = args.integer(3);
  const long long faces = mesh.numFaces();
  if (target >= faces) {
    std::printf("already at %i faces\n", mesh.numFaces());
    writeMesh(mesh, args.str(4));
    return 0;
  }
  // Read before the progressive mesh prints anything, so that an option
  // without its value ends the run at once.
  const SimplifyOptions options = readSimplifyOptions(args);
  // The input is not used again: the progressive mesh takes its elements
  // rather than holding a copy beside them.
  auto pm = std::make_unique<Tessary::PM>(&mesh, Tessary::PM::TakeOver{});
  if (options.theta) pm->m_theta = options.thetaValue;
  if (options.angleWeight) pm->m_angle_wt = options.angleWeightValue;
  if (options.inversion) pm->m_hard_inversion = true;
  // C++ division and remainder truncate toward zero, as the count asks.
  const long asked = static_cast<long>((faces - target - target % 2) / 2);
  pm->Simplify(asked);
  const long done = pm->m_records.size();
  if (done < asked)
    std::fprintf(stderr,
                 "gyrant -simplify: stopped at %i faces after %ld of the %ld edge collapses asked "
                 "for: %s\n",
                 pm->numFaces(), done, asked,
                 pm->numFaces() <= 4 ? "a mesh of four faces is simplified no further"
                                     : "no edge is left whose collapse passes the checks");
  std::printf("about to print\n");
  writeMesh(*pm, args.str(4));
  return 0;
}

int runSubdivision(CommandContext& context) {
  Args& args = context.args;
  const int passes = args.count() > 4 ? args.integer(4) : 3;
  Solid mesh;
  if (!mesh.read(args.str(2), false, 0, 0)) Tessary::endRun(1);
  std::printf("thru reading\n");
  mesh.removeDegenerateComponents();
  std::printf("thru degen components\n");
  // The result has a vertex per vertex and per edge of the input.
  Tessary::requireMemory(
      (static_cast<double>(mesh.numVertices()) + mesh.numEdges()) * Tessary::kMeshBytesPerVertex,
      "subdivision of " + std::string(args.str(2)));
  if (args.count() > 4)
    requireCountTime(args, 4,
                     (static_cast<double>(mesh.numVertices()) + mesh.numEdges()) *
                         Tessary::kPositionPassSecondsPerVertex);
  Tessary::Subdivision subdivision;
  subdivision.weight = 1.0f;
  subdivision.fixed_vertex1 = -1;
  subdivision.fixed_vertex2 = -1;
  subdivision.scalar_passes = 100;
  std::unique_ptr<Solid> subdivided = subdivision.Process(mesh, passes);
  std::printf("thru smoothing\n");
  writeMesh(*subdivided, args.str(3));
  return 0;
}

// Cuts short lines of "sharp" edges at constant y through three anchors: the
// lowest and the highest vertex in z, and the top of the climb from the
// vertex of largest x.
int runAnchors(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Solid& mesh = context.readMesh(1, 2);
  const int verticesBefore = mesh.numVertices();
  try {
    Tessary::AnchorLocating(&mesh).Process();
  } catch (const std::exception& error) {
    // A line that runs round the surface onto its own path, or a mesh with
    // no edge across an anchor's height.
    Tessary::refuseInput("%s: the anchor lines cannot be cut: %s\n", args.str(2), error.what());
  }
  // Where no edge crosses an anchor's height (a surface on a grid aligned
  // with the axes) nothing is cut: the count says so.
  long sharp = 0;
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    sharp += it.value()->string == "sharp";
  std::printf("%ld edges marked sharp, %d vertices added\n", sharp,
              mesh.numVertices() - verticesBefore);
  writeMesh(mesh, args.str(3));
  return 0;
}

int runMesh2Obj(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Tessary::Mesh2Obj converter;
  if (commandIs(context, "-mesh2obj")) context.readMesh(1, 2);
  // The converter reports its own failures (unopenable files, a malformed
  // object file) and ends the run with status 1.
  converter.Convert(args.str(1), args.str(2), args.str(3), &context.mesh(1));
  std::printf("finished\n");
  return 0;
}

}  // namespace

// ---- Reading a mesh, optionally through the face filter of a curve ----
namespace {

bool endsWithDotM(const char* path) {
  const std::size_t n = std::strlen(path);
  return n >= 2 && (std::strcmp(path + n - 2, ".m") == 0 || std::strcmp(path + n - 2, ".M") == 0);
}

int runReadtest(CommandContext& context) {
  Args& args = context.args;
  const char* output = args.str(args.count() - 1);
  if (args.count() == 3 && !endsWithDotM(output)) {
    // Rewriting in place writes .m text: any other input would lose its
    // own format, so the output must be named.
    args.refuseShortLine(
        "gyrant -readtest: argument 2 (output mesh) is missing: " + Tessary::printableText(output) +
        " is rewritten in place only when it is a .m mesh\n");
  }
  if (args.count() <= 4) {
    Solid& mesh = context.readMesh(1, 2);
    writeMesh(mesh, output);
    return 0;
  }
  std::vector<Point> points;
  int total = 0;
  {
    Tessary::ucfmesh curves;
    curves.Read_contours(args.str(3), false);
    points = curves.all_points();
    total = curves.total_points;
  }
  Solid& mesh = context.mesh(1);
  if (!mesh.read_NM(args.str(2), points.data(), total)) Tessary::endRun(1);
  writeMesh(mesh, output);
  return 0;
}

}  // namespace

GroupWords meshEditWords() {
  // Usage texts shared by the words of a family.
  const UsageText closeBoundariesUsage = {fmt("usage: %s %s [input].(m,off,ply) [output].m\n")};

  GroupWords w(CommandGroup::MeshEdit);
  w.checked(1, "-reset_orig_from_subdivision", 4,
            {fmt("usage: %s -reset_orig_from_subdivision [original].m [4X mesh].m "
                 "[output].m\n")},
            runResetOrigFromSubdivision)
      .args({input(FileKind::Mesh, "coarse mesh"), input(FileKind::Mesh, "subdivided mesh"),
             output(FileKind::Mesh, "output mesh")});
  w.checked(2, "-add_texture", 4,
            {fmt("usage: %s -add_texture [mesh].m [texture].bmp [output].m\n")}, runAddTexture)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::BmpImage, "BMP image"),
             output(FileKind::Mesh, "output mesh")});
  w.unchecked(3, "-keep_biggest_piece", runKeepBiggestPiece)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(4, "-enforce_manifold_topology", 3,
            {fmt("usage: %s -enforce_manifold_topology [input].m [manifold output].m\n")},
            runEnforceManifoldTopology)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.unchecked(5, "-readtest", runReadtest)
      .args({input(FileKind::Mesh, "input mesh"), optional(input(FileKind::CurveSet, "curve file")),
             output(FileKind::Mesh, "output mesh")})
      .fewest(1);
  w.unchecked(7, "-erase_attributes", runEraseAttributes)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(25, "-set_filler_verts", 5,
            {fmt("usage: %s -set_filler_verts [mesh].(m,ply,off) [mask1].raw ... "
                 "[mask_n].raw [thresh] [output mesh].m\n")},
            runSetFillerVerts)
      .args({input(FileKind::Mesh, "mesh"), list(input(FileKind::VertexArray, "mask file"), 1),
             real("threshold"), output(FileKind::Mesh, "output mesh")});
  w.unchecked(50, "-mesh2obj", runMesh2Obj)
      .args({input(FileKind::Mesh, "input mesh"),
             output(FileKind::PolygonObject, "output polygon obj")});
  w.unchecked(51, "-obj2mesh", runMesh2Obj)
      .family("-mesh2obj")
      .args({input(FileKind::PolygonObject, "input polygon obj"),
             output(FileKind::Mesh, "output mesh")});
  w.unchecked(52, "-byu2mesh", runByu2Mesh)
      .args({input(FileKind::ByuMesh, "input byu file"), output(FileKind::Mesh, "output mesh")});
  w.unchecked(53, "-mesh2byu", runMesh2Byu)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::ByuMesh, "output byu file")});
  w.checked(56, "-simplify", 4,
            {fmt("usage: %s -simplify [input mesh].m [output number of faces] [output mesh].m "
                 "(options)\n"),
             line("\noptions: "), line("-angle_wt - [double] angle weight (default=3e-5)"),
             line("-theta - [double] max allowed angle in face norm at collapse (default=pi/2)"),
             line("-inv - [flag, no args] hard inversion check (default = off)")},
            runSimplify)
      .args({input(FileKind::Mesh, "input mesh"), integer("target face count").atLeast(0),
             output(FileKind::Mesh, "output mesh")})
      // A turn of a face normal is no less than 0: a negative limit is no limit.
      .options(5, {option("-theta", {real("max angle").atLeast(0)}),
                   option("-angle_wt", {real("angle weight").atLeast(0)}), flag("-inv")});
  w.unchecked(258, "-anchors", runAnchors)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(57, "-subdivision", 3,
            {fmt("usage: %s -subdivision [input].(m,off,ply) [output].m (iterations)\n")},
            runSubdivision)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh"),
             optional(integer("smoothing iterations").atLeast(0))});
  w.checked(93, "-combine_meshes", 4,
            {fmt("usage: %s %s [input1].m ... [input_n].m [composed mesh].m\n")}, runCombineMeshes)
      .args({list(input(FileKind::Mesh, "input mesh"), 2), output(FileKind::Mesh, "output mesh")});
  w.checked(96, "-close_spherical_shape", 4,
            {fmt("usage: %s -close_spherical_shape bw [input].(m,off,ply) [output].m\n")},
            runCloseSphericalShape)
      .args({gridBandwidth("bandwidth"), input(FileKind::Mesh, "input mesh"),
             output(FileKind::Mesh, "output mesh")});
  w.checked(97, "-close_boundaries", 3, closeBoundariesUsage, runCloseBoundaries)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(98, "-close_boundaries_fill", 3, closeBoundariesUsage, runCloseBoundaries)
      .family("-close_boundaries")
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(106, "-sculpt_out_filler", 5,
            {fmt("usage: %s -sculpt_out_filler [mesh].m [mask].raw [thresh] "
                 "[output mesh].m\n")},
            runSculptOutFiller)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "mask file"),
             real("threshold"), output(FileKind::Mesh, "output mesh")});
  w.checked(107, "-sculpt_out_filler2", 5,
            {fmt("usage: %s -sculpt_out_filler2 [mesh].m [mask].raw [thresh] "
                 "[output].m\n")},
            runSculptOutFiller2)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "mask file"),
             real("threshold"), output(FileKind::Mesh, "output mesh")});
  w.unchecked(161, "-flipvertexorder", runFlipVertexOrder)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(165, "-reset_ids", 3, {fmt("usage: %s -reset_ids [input].m [output].m\n")}, runResetIds)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.unchecked(166, "-fix_normals", runFixNormals)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  return w;
}

}  // namespace gyrant
