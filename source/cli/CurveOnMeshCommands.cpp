#include "cli/CurveOnMeshCommands.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/InputFile.h"
#include "core/MeasureText.h"
#include "core/MemoryBudget.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "curves/ucfmesh.h"
#include "mesh/NearestVertexIndex.h"
#include "meshproc/DiscreteCurvature.h"

namespace gyrant {

using Tessary::CurvatureMatrixVertexTrait;
using Tessary::NearestVertexIndex;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::ucfmesh;
using Tessary::Vertex;

namespace {

// The points of "the curve" of a curve set: contour 0 of level 0; none when
// the set holds no such contour.
std::vector<Point> curvePoints(const ucfmesh& set) {
  std::vector<Point> points;
  if (set.levels < 1 || set.contour_num[0] < 1) return points;
  const int n = set.point_num[0][0];
  points.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) points.push_back(set.point(0, 0, i));
  return points;
}

// A one-contour curve of the given points, made the way these commands make
// the curves they fill themselves: initialize_line between two origins (so
// that the header ranges are zero), then the points set one by one.
void fillLine(ucfmesh& curve, int n, const std::vector<Point>& points) {
  curve.initialize_line(n, Point(), Point());
  const int given = std::min(n, static_cast<int>(points.size()));
  for (int i = 0; i < given; ++i) curve.set_point(0, 0, i, points[static_cast<std::size_t>(i)]);
}

// The vertex nearest to p (lowest id on a tie, as closest_vert_to_point); a
// mesh without vertices has none to give and ends the run.
const Vertex* nearestVertex(const NearestVertexIndex& index, const Point& p, const char* meshPath) {
  const Vertex* v = index.nearest(p);
  if (v == nullptr) Tessary::refuseInput("mesh %s has no vertices\n", meshPath);
  return v;
}

int runUcf2Landmarks(CommandContext& context) {
  Args& args = context.args;
  // The count check lets argc 5 through, but the landmark list is required.
  args.require(5);
  Solid& mesh = context.readMesh(1, 2);
  ucfmesh curve;
  curve.read_ucf(args.str(3));
  OpenFile radii = openFile(args.str(4), "r");
  OpenFile out = openFile(args.str(5), "w");
  const NearestVertexIndex index(mesh);
  Tessary::FieldReader fields(radii.get());
  // The whole set in file order: a file of several contours gives one
  // landmark per point of all of them.
  for (const Point& p : curve.all_points()) {
    // In double precision, so that a small radius prints as it was given.
    double radius = 0.0;
    const Tessary::FieldReader::Result got = fields.number(radius);
    if (got == Tessary::FieldReader::NotNumber) {
      out.close();
      Tessary::refuseInput("%s", fields.notNumberMessage(args.str(4)).c_str());
    }
    if (got != Tessary::FieldReader::Read) {
      out.close();
      Tessary::refuseInput("list of radii %s is too short for UCF file %s\n", args.str(4),
                           args.str(3));
    }
    const int id = nearestVertex(index, p, args.str(2))->id;
    const std::string radiusText = Tessary::measureText(radius);
    std::fprintf(out.get(), "%i %s\n", id, radiusText.c_str());
    std::printf("%i %s\n", id, radiusText.c_str());
  }
  out.close();
  return 0;
}

// Solid::read chooses its reader by the end of the name (in either case), but Solid::write
// always writes .m text: an output named like a PLY, OFF or OBJ file is read
// back as the .m text it holds.
void readWrittenMesh(Solid& mesh, const char* output) {
  const std::size_t length = std::strlen(output);
  const char* last3 = length >= 3 ? output + length - 3 : "";
  const bool foreignName = strcasecmp(last3, "ply") == 0 || strcasecmp(last3, "off") == 0 ||
                           strcasecmp(last3, "obj") == 0;
  // Outputs wait beside their targets, under another name, until the command
  // ends: a held file is read as the .m text it holds.
  const std::string held = Tessary::writtenPath(output);
  if (!foreignName && held == output) {
    if (!mesh.read(output, false, 0, 0)) Tessary::endRun(1);
    return;
  }
  std::ifstream in;
  if (!Tessary::openInputStream(in, held.c_str(), std::ios::binary) || !mesh.read(in, output))
    refuseInput("can't open file %s\n", output);
}

int runProjectCurve(CommandContext& context) {
  Args& args = context.args;
  const bool closed = commandIs(context, "-project_curve2");
  Solid& mesh = context.readMesh(1, 2);
  ucfmesh curve;
  curve.read_ucf(args.str(3));
  const char* output = args.str(4);
  writeMesh(mesh, output);

  const bool resampled = args.count() > 5;
  const double ratio = resampled ? args.real(5) : 1.0;
  // The whole set as one curve, closed by repeating its first point for
  // -project_curve2.
  std::vector<Point> points = curve.all_points();
  const int c = static_cast<int>(points.size());
  if (closed && c > 0) points.push_back(points.front());
  ucfmesh line;
  fillLine(line, static_cast<int>(points.size()), points);
  if (resampled) line.resample(static_cast<float>(ratio));

  const std::vector<Point> inserted = curvePoints(line);
  int m = static_cast<int>(inserted.size());
  // The closing point repeats the first and is not inserted.
  if (closed) m = std::max(m - 1, 0);
  for (int i = 0; i < m; ++i) {
    std::printf("\npoint  %i\n\n", i);
    // Each point goes into the mesh as written after the previous one.
    Solid step;
    readWrittenMesh(step, output);
    if (step.numVertices() == 0) refuseInput("mesh %s has no vertices\n", output);
    step.project_point(inserted[static_cast<std::size_t>(i)], true);
    writeMesh(step, output);
  }
  return 0;
}

int runAnchors2Curve(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  Solid& mesh = context.readMesh(1, 3);
  // In 64 bits unsigned: 4 bw^2 of any int bandwidth from 1 fits.
  const unsigned long long grid = 4ULL * static_cast<unsigned long long>(bw) * bw;
  const int n = mesh.numVertices();
  if (static_cast<unsigned long long>(n) <= grid)
    Tessary::refuseInput(
        "mesh %s has %i vertices, no more than the %llu of the regular grid of "
        "bandwidth %i: it holds no anchors\n",
        args.str(3), n, grid, bw);
  const int first = static_cast<int>(grid);
  ucfmesh curve;
  curve.initialize_line(n - first, Point(), Point());
  int w = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++w) {
    if (w < first) continue;
    const Point& p = it.value()->point;
    p.print();
    curve.set_point(0, 0, w - first, p);
  }
  curve.print(args.str(4));
  return 0;
}

// The vertex, edge or face of `mesh` that a location on another mesh names
// by its ids ("vertex 257", "edge 3-4", "face 12"), or "" when `mesh` has it.
std::string missingElement(const Solid& mesh, const Tessary::Vector4& location) {
  const int a = static_cast<int>(std::lround(location[1]));
  const int b = static_cast<int>(std::lround(location[2]));
  switch (static_cast<int>(std::lround(location[0]))) {
    case 1: return mesh.idVertex(a) != nullptr ? "" : "vertex " + std::to_string(a);
    case 2:
      return mesh.idEdge(a, b) != nullptr ? ""
                                          : "edge " + std::to_string(a) + "-" + std::to_string(b);
    default: return mesh.idFace(a) != nullptr ? "" : "face " + std::to_string(a);
  }
}

int runProjectLandmarks(CommandContext& context) {
  Args& args = context.args;
  ucfmesh landmarks;
  landmarks.readAsWritten(args.str(2));
  Solid& standard = context.readMesh(8, 3);
  const Solid& target = context.readMesh(1, 4);
  if (landmarks.total_points > 0 && standard.numVertices() == 0)
    Tessary::refuseInput("mesh %s has no vertices\n", args.str(3));
  const NearestVertexIndex index(standard);
  for (int l = 0; l < landmarks.levels; ++l)
    for (int c = 0; c < landmarks.contour_num[l]; ++c)
      for (int i = 0; i < landmarks.point_num[l][c]; ++i) {
        const Tessary::Vector4 location =
            standard.project_point(landmarks.point(l, c, i), false, index);
        // The location is carried over by its ids: the new mesh must have them.
        const std::string lacking = missingElement(target, location);
        if (!lacking.empty()) {
          refuseInput(
              "%s has no %s (point %d of level %d of %s lies on %s of %s): the new mesh "
              "must be numbered as the standard mesh\n",
              args.str(4), lacking.c_str(), i, l, args.str(2), lacking.c_str(), args.str(3));
        }
        landmarks.set_point(l, c, i, target.apply_coords(location, nullptr));
      }
  landmarks.print(args.str(5));
  return 0;
}

// The eight curvature extremes, in the order the landmark file lists them.
struct Extremes {
  enum { MaxK1, MaxK2, MaxK, MaxH, MinK1, MinK2, MinK, MinH, Count };
  double value[Count] = {};
  const Vertex* vertex[Count] = {};

  // Strictly larger (smaller) values replace, so ties keep the lower id.
  void take(const Vertex* v, const CurvatureMatrixVertexTrait& c, bool first) {
    const double q[4] = {c.k1, c.k2, c.gauss, c.mean};
    for (int k = 0; k < 4; ++k) {
      if (first || q[k] > value[k]) {
        value[k] = q[k];
        vertex[k] = v;
      }
      if (first || q[k] < value[4 + k]) {
        value[4 + k] = q[k];
        vertex[4 + k] = v;
      }
    }
  }
};

int runSeedRandomLandmarks(CommandContext& context) {
  Args& args = context.args;
  // The eight extremes come first: the scan keeps the count at least 8.
  const int n = args.count() > 4 ? args.integer(4) : 8;
  Tessary::requireMemory(Tessary::kCurveBytesPerPoint * n, "landmark count " + std::to_string(n));
  Solid& mesh = context.readMesh(1, 2);
  if (mesh.numVertices() == 0) Tessary::refuseInput("mesh %s has no vertices\n", args.str(2));
  Tessary::DiscreteCurvature curvature(&mesh);
  ucfmesh landmarks;
  landmarks.initialize_line(n, Point(), Point());
  curvature.Compute_Principal();

  Extremes extremes;
  std::vector<const Vertex*> walk;
  walk.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    extremes.take(v, Tessary::trait<CurvatureMatrixVertexTrait>(it.value()), walk.empty());
    walk.push_back(v);
  }
  for (int k = 0; k < Extremes::Count; ++k) landmarks.set_point(0, 0, k, extremes.vertex[k]->point);

  if (n > 8) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int count = static_cast<int>(walk.size());
    for (int j = 0; j < n - 8; ++j) {
      const int r = std::rand() % 2147483647;
      const float u = static_cast<float>(r) * 4.656612873077392578125e-10f;  // 2^-31
      int d = static_cast<int>(std::floor(static_cast<float>(count) * u));
      // u rounds up to 1 now and then, which would name no vertex.
      d = std::min(std::max(d, 0), count - 1);
      landmarks.set_point(0, 0, 8 + j, walk[static_cast<std::size_t>(d)]->point);
    }
  }
  landmarks.print(args.str(3));
  return 0;
}

int runSegmentByCurve(CommandContext& context) {
  Args& args = context.args;
  // The segmentation works on the regular spheres of bandwidths 2 .. 16383.
  const int bw = bandwidthArgument(args, 2);
  Solid& mesh = context.readMesh(1, 3);
  // Curve points located on the mesh are carried to the regular sphere by
  // element id.
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Either, wordWorks(args));
  ucfmesh curve;
  curve.Read_contours(args.str(4), false);
  const char* output = args.str(5);
  std::vector<float> labels(static_cast<std::size_t>(4LL * bw * bw + 2), 0.0f);
  curve.smoothing_iters(50, 0.1, Tessary::CurveEnds::Fixed);
  std::vector<Point> points = curvePoints(curve);
  mesh.segment_regular_by_curve(bw, points.data(), static_cast<int>(points.size()), labels.data(),
                                commandIs(context, "-segment_by_curve2"));
  writeRawFile(output, labels);
  return 0;
}

int runClosestVertsToCurve(CommandContext& context) {
  Args& args = context.args;
  const Solid& mesh = context.readMesh(1, 2);
  ucfmesh curve;
  curve.Read_contours(args.str(3), false);
  OpenFile out = openFile(args.str(4), "w");
  const NearestVertexIndex index(mesh);
  for (const Point& p : curvePoints(curve))
    std::fprintf(out.get(), "%i\n", nearestVertex(index, p, args.str(2))->id);
  out.close();
  return 0;
}

}  // namespace

GroupWords curveOnMeshWords() {
  // Usage texts shared by the words of a family.
  const UsageText projectCurveUsage = {
      fmt("usage: %s %s [mesh].m [ucf].ucf [output mesh].m (resample ratio)\n")};

  const UsageText segmentByCurveUsage = {
      fmt("usage: %s %s [bandwidth] [mesh].(m,ply,off) [curve].ucf [mask].raw\n")};

  const std::vector<Param> projectCurveArgs = {
      input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
      output(FileKind::Mesh, "output mesh file"), optional(real("resample ratio").above(0))};
  const std::vector<Param> segmentByCurveArgs = {
      gridBandwidth("bw"), input(FileKind::Mesh, "mesh file"),
      input(FileKind::CurveSet, "curve file"), output(FileKind::GridArray, "output label mask")};

  GroupWords w(CommandGroup::CurveOnMesh);
  w.checked(31, "-ucf2landmarks", 4,
            {fmt("usage: %s -ucf2landmarks [mesh].m [ucf].ucf [patch radii].txt "
                 "[output].txt\n")},
            runUcf2Landmarks)
      .args({input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
             input(FileKind::NumberList, "radius list"),
             output(FileKind::LandmarkList, "output landmark list")});
  w.checked(32, "-project_curve", 4, projectCurveUsage, runProjectCurve).args(projectCurveArgs);
  w.checked(33, "-project_curve2", 4, projectCurveUsage, runProjectCurve)
      .family("-project_curve")
      .args(projectCurveArgs);
  w.checked(36, "-anchors2curve", 4,
            {fmt("usage: %s -anchors2curve [bw] [mesh w/anchors].m "
                 "[curve w anchors].ucf\n")},
            runAnchors2Curve)
      .args({integer("bw").atLeast(1), input(FileKind::Mesh, "mesh file with anchors"),
             output(FileKind::CurveSet, "output curve file")});
  w.checked(37, "-project_landmarks", 5,
            {fmt("usage: %s -project_landmarks [standard landmarks].ucf "
                 "[standard mesh].m [new mesh].m [output].ucf\n")},
            runProjectLandmarks)
      .args({input(FileKind::CurveSet, "standard landmark curve file"),
             input(FileKind::Mesh, "standard mesh file"), input(FileKind::Mesh, "new mesh file"),
             output(FileKind::CurveSet, "output curve file")})
      .comparedByVertex("standard mesh file", "new mesh file");
  w.checked(40, "-seed_random_landmarks", 3,
            {fmt("usage: %s -seed_random_landmarks [mesh].m [landmarks].ucf "
                 "(landmark number, min = 8)\n")},
            runSeedRandomLandmarks)
      .args({input(FileKind::Mesh, "mesh file"),
             output(FileKind::CurveSet, "output landmark curve file"),
             optional(integer("landmark count").atLeast(8))});
  w.checked(42, "-segment_by_curve", 5, segmentByCurveUsage, runSegmentByCurve)
      .args(segmentByCurveArgs);
  w.checked(43, "-segment_by_curve2", 5, segmentByCurveUsage, runSegmentByCurve)
      .family("-segment_by_curve")
      .args(segmentByCurveArgs);
  w.checked(203, "-closest_verts_to_curve", 4,
            {fmt("usage: %s -closest_verts_to_curve [mesh].m [ucf].ucf "
                 "[index output].txt\n")},
            runClosestVertsToCurve)
      .args({input(FileKind::Mesh, "mesh file"), input(FileKind::CurveSet, "curve file"),
             output(FileKind::VertexList, "output vertex index list")});
  return w;
}

}  // namespace gyrant
