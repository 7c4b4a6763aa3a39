/*
 * Builds small meshes and grid arrays for looking at data: arrows, a coloured patch of a sphere,
 * recoloured vertices, balls along a curve, and test shapes on a spherical grid. markingWords ties
 * each command word to a handler and declares its arguments, in the order in which the handler
 * reads them by position from index 2. A handler reads its inputs, works through grid samples,
 * listed ids or curve points, and writes its results last. The handlers share no state of their
 * own; meshes live in numbered slots of the CommandContext. Grid samples count from 0 while vertex
 * ids count from 1, so sample i is vertex i + 1.
 */
#include "cli/MarkingCommands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "curves/ucfmesh.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SphereGridSignals.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

int runRegularDispArrows(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  // The first number is the mesh slot and the second the argument holding the path. The two inputs
  // and the arrows use slots 8, 1 and 2, so none replaces another.
  const Solid& standard = context.readMesh(8, 3);
  const Solid& displaced = context.readMesh(1, 4);
  const double magnification = args.real(5);
  const double scale = args.real(6);
  // The scale divides every arrow and is its width: the declaration keeps it above 0.
  const int spacing = args.integer(7);
  Solid& arrows = context.mesh(2);
  for (int i = 0; i < gridSamples(bw); ++i) {
    if (!passesArrowThinning(i, bw, spacing)) continue;
    const Vertex* s = standard.idVertex(i + 1);
    const Vertex* p = displaced.idVertex(i + 1);
    if (s == nullptr || p == nullptr) continue;
    // The mark is looked for on the standard mesh only. Each skipped vertex that survived the
    // thinning prints its own line.
    if (s->string.find("fill") != std::string::npos) {
      std::puts("fill");
      continue;
    }
    // The vector runs from the displaced position back to the standard one, and the arrow is
    // placed at the displaced position.
    const Point d = s->point - p->point;
    // The threshold applies to the raw displacement, before magnification, so a large
    // magnification does not bring back vertices that barely moved.
    if (d.norm() <= 1e-6) continue;
    // A displacement of length 0.02 with magnification 5 and scale 0.1 is passed as a vector of
    // length 1.
    arrows.add_arrow(d * magnification / scale, p->point, scale, 0.1, 0.5, 0.5);
  }
  writeMesh(arrows, args.str(8));
  return 0;
}

// The vertex ids of a vertex list: one a line, as -closest_verts_to_curve
// writes them, or followed by one number on the line (an id and a value),
// which is read and not used. Ids are read as "%i" reads them ("0x1f"
// hexadecimal, "010" octal); blank lines name nothing.
std::vector<int> readVertexList(const char* path) {
  OpenFile list = openFile(path, "r");
  Tessary::FieldReader fields(list.get());
  const std::string notText = fields.textProblem(path);
  if (!notText.empty()) refuseInput("%s\n", notText.c_str());
  // The line number is kept with each field because the list is grouped by line later, and because
  // refusals name the line.
  struct Field {
    std::string text;
    long line;
  };
  std::vector<Field> all;
  // The whole file is collected before any field is judged. The loop ends on a read error as well
  // as at the end of the file, so the stream is checked afterwards; otherwise a partly read list
  // would pass as complete.
  for (std::string field; fields.next(field);) all.push_back({field, fields.line()});
  if (std::ferror(list.get())) refuseInput("%s: could not be read to its end\n", path);
  list.close();

  // An id written as a real is told it is no whole number.
  auto notNumber = [path](const Field& f, bool id) {
    // As an id, "2.5" is reported as not a whole number and "abc" as not a number; a bad second
    // field gets the plain wording. Callers go straight on after this, so they rely on refuseInput
    // not returning.
    double real = 0;
    refuseInput("%s:%ld: '%s' is not a %snumber\n", Tessary::printableText(path).c_str(), f.line,
                Tessary::printableText(Tessary::fieldText(f.text)).c_str(),
                id && Tessary::wholeNumber(f.text, real) ? "whole " : "");
  };
  std::vector<int> ids;
  for (std::size_t k = 0; k < all.size();) {
    // Fields k up to but not including end share one line. For the lines "12 0.5" and "7", the
    // first pass has k = 0 and end = 2 and keeps 12, the second has k = 2 and end = 3 and keeps 7.
    std::size_t end = k;
    while (end < all.size() && all[end].line == all[k].line) ++end;
    // The id is parsed into a wider type and then held to the range of int, so the cast further
    // down cannot change its value.
    long long id = 0;
    if (!Tessary::wholeInteger(all[k].text, id, 0) || id < INT_MIN || id > INT_MAX)
      notNumber(all[k], true);
    double unused = 0.0;
    // The second field must be a number even though it is dropped. This test precedes the count,
    // so "5 x 3" is refused for the x and not for having three fields.
    if (end - k >= 2 && !Tessary::wholeNumber(all[k + 1].text, unused))
      notNumber(all[k + 1], false);
    if (end - k > 2)
      refuseInput(
          "%s:%ld: %zu fields on a line: a vertex list holds one vertex id a line, optionally "
          "followed by one number\n",
          path, all[k].line, end - k);
    ids.push_back(static_cast<int>(id));
    k = end;
  }
  return ids;
}

int runMarkVerts(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  Solid& mesh = context.readMesh(1, 2);
  const std::vector<int> ids = readVertexList(args.str(3));
  // Every id is found before any vertex is marked.
  std::vector<Vertex*> marked;
  marked.reserve(ids.size());
  for (const int id : ids) marked.push_back(vertexWithId(mesh, id, args.str(2)));
  // A repeated id stays in the list twice, which only sets the same colour again. An empty list
  // leaves the mesh unmarked, and it is still written.
  for (Vertex* v : marked) Tessary::Trait::updateTraitString(v->string, "rgb", "1.0 1.0 1.0");
  writeMesh(mesh, args.str(4));
  return 0;
}

// The field mesh stores a vector in the position of each vertex, so point is read here as a
// direction and length, while the arrow's place comes from the grid index.
int runPrintSphericalField(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const double r = args.real(3);
  const double g = args.real(4);
  const double b = args.real(5);
  const Solid& field = context.readMesh(1, 6);
  // The vectors are read by grid id: a field of another bandwidth would be
  // drawn at the wrong places.
  requireRegularSphereMesh(field, args.str(6), bw, RegularSphereForm::Either, wordWorks(args));
  // Below bandwidth 8 every grid vertex gets its arrow.
  const int spacing = std::max(1, bw / 8);
  Solid& arrows = context.mesh(2);
  for (int i = 0; i < gridSamples(bw); ++i) {
    // The lookup comes before the thinning, so every grid id is asked for, even where no arrow
    // will be drawn.
    const Point v = vertexWithId(field, i + 1, args.str(6), bw)->point;
    // For bw 64 the spacing is 8; for bw 4 the integer division gives 0 and the lower bound raises
    // it to 1.
    if (v.norm() <= 1e-6 || !passesArrowThinning(i, bw, spacing)) continue;
    arrows.add_arrow(v * 10.0, Solid::point_on_sphere(i, bw), 0.1, r, g, b);
  }
  writeMesh(arrows, args.str(7));
  return 0;
}

// Cuts a patch around one grid vertex out of a scalar grid array, colours a generated sphere with
// it and rotates that sphere by angles taken from the centre.
int runShowSphericalPatch(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  const int n = gridSamples(bw);
  requireClosedGridArray(args.str(3), bw);
  Solid& sphere = context.mesh(8);
  sphere.generate_regular_sphere(bw, 0, 0);
  // The centre is copied by value and its angles are taken now, so rotating the sphere at the end
  // does not alter what was passed to the patch selection.
  const Point centre = vertexWithId(sphere, args.integer(4), "the regular sphere")->point;
  const double theta = centre.theta();
  const double phi = centre.phi();
  const double radius = args.real(5);
  const char* outPath = args.str(6);
  const bool hasCutoff = args.count() > 7;
  // Without the optional argument the limit is so large that ordinary values pass unchanged.
  const double cutoff = hasCutoff ? args.real(7) : 1e20;
  const std::vector<float> input = readRawFile(args.str(3), static_cast<std::size_t>(n) + 2);

  std::vector<double> samples(n);
  for (int s = 0; s < n; ++s) {
    const double x = input[transformIndex(s, bw)];
    // Clamping keeps the sign: with a cutoff of 5, -7.5 becomes -5 and 3 stays 3.
    samples[s] = std::fabs(x) > cutoff ? std::copysign(cutoff, x) : x;
  }
  // The patch selection gets two separate buffers, and the values to colour are read from this one
  // afterwards.
  std::vector<double> signal = samples;
  {
    Tessary::CrossCor cc(bw, 2 * bw);
    cc.select_patch(signal.data(), samples.data(), theta, phi, radius * M_PI, 0);
  }
  std::vector<float> values(n);
  // The same index map serves on the way in and on the way out, so a sample returns to its place
  // only if applying the map twice gives back the index. Changing one use means changing the
  // other.
  for (int i = 0; i < n; ++i) values[i] = static_cast<float>(signal[transformIndex(i, bw)]);
  // With a cutoff the colour range is given explicitly and symmetric about zero, matching the
  // clamp above.
  if (hasCutoff)
    sphere.color_solid(values.data(), -cutoff, cutoff, false);
  else
    sphere.color_solid(values.data(), false);
  sphere.EulerRotate(phi, -theta, 0, 0);
  writeMesh(sphere, outPath);
  return 0;
}

// Makes a circle and a C shape on the grid, turns both by the same three angles and writes them as
// float arrays. The radii and the mouth angle arrive in units of pi, so 0.25 means pi/4.
int runMakeCircleC(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  const double circleRadius = args.real(3) * M_PI;
  const double inner = args.real(4) * M_PI;
  const double outer = args.real(5) * M_PI;
  const double mouth = args.real(6) * M_PI;
  const double alpha = args.real(7), beta = args.real(8), gamma = args.real(9);
  OpenFile circleOut = openFile(args.str(10), "wb");
  OpenFile cOut = openFile(args.str(11), "wb");
  const std::size_t length = static_cast<std::size_t>(gridSamples(bw)) + 2;
  // The returned arrays are owned here and must outlive the transforms below, which are built on
  // the raw pointers.
  std::unique_ptr<double[]> circle(make_sphere_circle(bw, circleRadius));
  std::unique_ptr<double[]> c(make_sphere_C(bw, inner, outer, mouth));
  {
    Tessary::CrossCor cc(bw, 32);
    Tessary::FST circleFst(circle.get(), bw, true);
    Tessary::FST cFst(c.get(), bw, true);
    circleFst.Process_FST();
    cFst.Process_FST();
    // Nothing is copied out of the transforms, so the code below counts on the rotated samples
    // being back in the two arrays when this block ends.
    cc.general_rotate(&cFst, alpha, beta, gamma);
    cc.general_rotate(&circleFst, alpha, beta, gamma);
  }
  // The poles are reset after the rotation and before the narrowing to float, so the files hold
  // the reset values.
  reset_pole_vals(circle.get(), bw);
  reset_pole_vals(c.get(), bw);
  const std::vector<float> circleValues(circle.get(), circle.get() + length);
  const std::vector<float> cValues(c.get(), c.get() + length);
  writeFloats(circleOut, circleValues.data(), length);
  writeFloats(cOut, cValues.data(), length);
  circleOut.close();
  cOut.close();
  return 0;
}

// Contrasts two ways of smoothing one spike: as a vector field, and as a scalar whose result is
// then turned into tangent vectors. The first mesh shows the input, the second the vector result,
// the third the projected scalar result.
int runVSHIllustrate(CommandContext& context) {
  Args& args = context.args;
  args.require(8);
  const int bw = args.integer(2);
  const float spike = static_cast<float>(args.real(3));
  const float sigma = static_cast<float>(args.real(4));
  const float length = static_cast<float>(args.real(5));
  const int n = gridSamples(bw);
  // Below bandwidth 8 every grid vertex may get its arrow.
  const int spacing = std::max(1, bw / 8);

  // The vector-field transform holds the two pole entries as well.
  std::vector<Point> field(static_cast<std::size_t>(n) + 2);
  std::vector<double> scalar(static_cast<std::size_t>(n), 0.0);
  const int spikeAt = 2 * bw * bw;
  // The same value goes in at the same index, once as a vector along z and once as a plain number,
  // so that the two results can be compared.
  field[spikeAt] = Point(0, 0, spike);
  scalar[spikeAt] = spike;

  // Only one entry is nonzero, so at most one arrow is added here, and none when the thinning
  // drops that index or the spike is tiny.
  Solid& spikes = context.mesh(1);
  for (int i = 0; i < n; ++i)
    if (field[i].norm() > 1e-6 && passesArrowThinning(i, bw, spacing))
      spikes.add_arrow(field[i] * length, Solid::point_on_sphere(i, bw), 0.3, 1.0, 0.2, 1.0);

  {
    // Both transforms use the same sigma, and the loops below read field and scalar directly,
    // relying on the smoothed values having been put back there.
    Tessary::FST vectors(field.data(), bw, true);
    vectors.Process_FST();
    vectors.convolve_gaussian2(sigma);
    vectors.inverse_general(bw);
    Tessary::FST values(scalar.data(), bw, true);
    values.Process_FST();
    values.convolve_gaussian2(sigma);
    values.inverse_general(bw);
  }

  Solid& smoothed = context.mesh(2);
  Solid& projected = context.mesh(4);
  for (int i = 0; i < n; ++i) {
    if (!passesArrowThinning(i, bw, spacing)) continue;
    const Point p = Solid::point_on_sphere(i, bw);
    if (field[i].norm() > 1e-6) smoothed.add_arrow(field[i] * length, p, 0.1, 0.5, 1.0, 0.2);
    // The part of (0, 0, r) tangent to the sphere at p.
    const double r = scalar[i];
    // Subtracting the part along p leaves a tangent vector provided p has length 1. For r = 1 and
    // p = (0.6, 0, 0.8) this gives (-0.48, 0, 0.36), whose dot product with p is 0. At a pole the
    // result is zero and no arrow is drawn.
    const Point v = Point(0, 0, r) - p * (r * p.z);
    if (v.norm() > 1e-6) projected.add_arrow(v * length, p, 0.1, 0.5, 1.0, 0.2);
  }
  writeMesh(spikes, args.str(6));
  writeMesh(smoothed, args.str(7));
  writeMesh(projected, args.str(8));
  return 0;
}

}  // namespace

// ---- Balls at the points of a curve ----
namespace {

int runMarkCurvePoints(CommandContext& context) {
  Args& args = context.args;
  Tessary::ucfmesh curve;
  curve.Read_contours(args.str(2), false);
  const double radius = args.real(3);
  // Only the first contour of the first set is used, and it is required before its point count is
  // read.
  requireContour(curve, 0, 0, args.str(2));
  // The colour steps with the point index: point 0 gets (0.2, 0.4, 0.7), and point 3, with (0.71,
  // 1.09, 1.06), is the first to pass 1.
  Solid& balls = context.mesh(1);
  // The colour is not wrapped: later points get components above 1.
  for (int k = 0; k < curve.point_num[0][0]; ++k)
    balls.add_point_sphere(curve.point(0, 0, k), radius, 0.17 * k + 0.2, 0.23 * k + 0.4,
                           0.12 * k + 0.7);
  writeMesh(balls, args.str(4));
  return 0;
}

}  // namespace

// For a checked word the number after the name is the index of its last required argument. Adding,
// removing or moving a parameter means changing that number and the positions the handler reads.
GroupWords markingWords() {
  GroupWords w(CommandGroup::Marking);
  w.checked(39, "-mark_curve_points", 4,
            {fmt("usage: %s -mark_curve_points [curve].ucf [radius] [output].m\n")},
            runMarkCurvePoints)
      .args({input(FileKind::CurveSet, "curve"), real("radius").atLeast(0),
             output(FileKind::Mesh, "output mesh")});
  // The handler pairs the two meshes by vertex id, hence the declared comparison by vertex. A
  // spacing of at least 1 is what its thinning test is given.
  w.checked(70, "-regular_disp_arrows", 8,
            {fmt("usage: %s -regular_disp_arrows [bw] [standard].m [mesh].m [mag] "
                 "[scale] [freq] [arrows].m\n")},
            runRegularDispArrows)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "standard mesh"),
             input(FileKind::Mesh, "displaced mesh"), real("magnification").asFloat(),
             real("scale").asFloat().above(0), integer("spacing").atLeast(1),
             output(FileKind::Mesh, "output mesh")})
      .comparedByVertex("standard mesh", "displaced mesh", Tessary::OpenGrid::Either);
  // The cutoff is optional and stands at index 7, which is why the handler tests for a count above
  // 7. It must be above 0, since its negative is the lower end of the colour range.
  w.checked(200, "-show_spherical_patch", 6,
            {fmt("usage: %s -show_spherical_patch [bw] [input].raw [center index] "
                 "[radius/PI]"),
             line(" [output].m (max abs value cutoff)")},
            runShowSphericalPatch)
      .args({transformBandwidth("bw"), input(FileKind::GridArray, "input regular attribute"),
             integer("centre vertex id").atLeast(1), real("radius in units of pi").between(0, 1),
             output(FileKind::Mesh, "output mesh"),
             optional(real("largest absolute value").above(0))});
  // Unchecked words carry no argument minimum or usage text here; their handlers call args.require
  // with the last index they read.
  w.unchecked(201, "-mark_verts", runMarkVerts)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexList, "vertex list"),
             output(FileKind::Mesh, "output mesh")});
  // The mouth angle may reach 2, a full turn in units of pi, while the radii stop at 1, the
  // distance from pole to pole.
  w.checked(202, "-make_circle_C", 11,
            {fmt("usage: %s %s\n"),
             line("bw\nrad_circle\nrad_C1\nrad_C2\nmouth_angle\nalpha\nbeta\ngamma\n"
                  "[circle].raw\n[C].raw")},
            runMakeCircleC)
      .args({transformBandwidth("bw"), real("circle radius").between(0, 1),
             real("inner radius of the C").between(0, 1),
             real("outer radius of the C").between(0, 1), real("mouth angle").between(0, 2),
             real("alpha"), real("beta"), real("gamma"),
             output(FileKind::GridArray, "circle output raw"),
             output(FileKind::GridArray, "C output raw")})
      .ordered("inner radius of the C", "outer radius of the C")
      .sideFiles({{"test.txt", FileKind::NumberList}});
  w.unchecked(206, "-VSH_illustrate", runVSHIllustrate)
      .args({transformBandwidth("bw"), real("spike value").asFloat(), real("smoothing").atLeast(0),
             real("arrow length factor").asFloat(), output(FileKind::Mesh, "first output mesh"),
             output(FileKind::Mesh, "second output mesh"),
             output(FileKind::Mesh, "third output mesh")});
  w.checked(219, "-print_spherical_field", 7,
            {fmt("usage: %s %s [bw] [r g b] [field].m [output].m\n")}, runPrintSphericalField)
      .args({gridBandwidth("bw"), real("red").between(0, 1), real("green").between(0, 1),
             real("blue").between(0, 1), input(FileKind::WarpField, "field mesh"),
             output(FileKind::Mesh, "output mesh")});
  return w;
}

}  // namespace gyrant
