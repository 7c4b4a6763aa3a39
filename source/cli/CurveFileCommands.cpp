/*
 * Converts, combines and reshapes curve files, each handler reading a ucfmesh, changing it or
 * deriving data from it, and writing curves, a mesh or raw floats. A set is indexed by level,
 * contour and point, while attributes travel as one flat array with a value per point over the
 * whole set. Handlers therefore check level, contour and point counts before indexing, and size
 * attribute reads from total_points after any resampling. Estimates of memory or time come before
 * the steps that could grow large. The table in curveFileWords binds words to handlers and fixes
 * the argument positions they use.
 */
#include "cli/CurveFileCommands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/MemoryBudget.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::ucfmesh;
using Tessary::Vertex;

namespace {

// A raw file created for writing, or "error opening file %s\n" and status 1.
OpenFile createDisplacementFile(const char* path) {
  Tessary::OutputFile file;
  if (!file.open(path, "wb")) refuseInput("error opening file %s\n", path);
  return OpenFile(std::move(file), path);
}

// Writes the displacement input minus standard, point by point. For an input point (3, 4, 0)
// against a standard point (0, 0, 0), -store_disp_ucf and -store_disp_ucf2 store the length 5,
// while -store_disp_ucf3 stores 3, 4 and 0 in three separate files.
int runStoreDispUcf(CommandContext& context) {
  Args& args = context.args;
  const bool components = commandIs(context, "-store_disp_ucf3");
  const bool vectors = commandIs(context, "-store_disp_ucf2");
  ucfmesh input, standard;
  input.Read_contours(args.str(2), false);
  standard.Read_contours(args.str(3), false);
  // The standard is indexed by the input's structure throughout: the two
  // pair point by point, level by level, or the first level that differs is
  // named with both counts.
  requireSameShape(standard, args.str(3), input, args.str(2));
  // Created after the shape check, so a mismatched pair does not truncate an existing file, and
  // before the loop, so a path that cannot be written is found early.
  OpenFile out = createDisplacementFile(args.str(4));

  const std::size_t total = static_cast<std::size_t>(input.total_points);
  std::vector<float> P(total), Q(total), R(total);
  // The flat index runs on across contours and levels, advancing with k. It must keep this level,
  // contour, point order, because the same array is later attached to the set as its attribute.
  std::size_t i = 0;
  for (int l = 0; l < input.levels; ++l)
    for (int c = 0; c < input.contour_num[l]; ++c)
      for (int k = 0; k < input.point_num[l][c]; ++k, ++i) {
        // The cast makes the subtraction run in double, so the difference of two nearby float
        // coordinates is not rounded to single precision before it is squared.
        const double dx = static_cast<double>(input.x_data[l][c][k]) - standard.x_data[l][c][k];
        const double dy = static_cast<double>(input.y_data[l][c][k]) - standard.y_data[l][c][k];
        const double dz = static_cast<double>(input.z_data[l][c][k]) - standard.z_data[l][c][k];
        if (components) {
          P[i] = static_cast<float>(dx);
          Q[i] = static_cast<float>(dy);
          R[i] = static_cast<float>(dz);
          // Skipping the rest of the body still advances both k and i, as they step in the loop
          // header.
          continue;
        }
        P[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        // For -store_disp_ucf2 the point itself becomes the displacement vector. Overwriting in
        // place works because this point's coordinates were already read above and no later pass
        // needs them.
        if (vectors) input.set_point(l, c, k, Point(dx, dy, dz));
      }
  writeFloats(out, P.data(), total);

  // The x component has already gone to the first file through P; Q and R are filled for this
  // variant alone and stay zero for the others.
  if (components) {
    OpenFile outY = createDisplacementFile(args.str(5));
    OpenFile outZ = createDisplacementFile(args.str(6));
    writeFloats(outY, Q.data(), total);
    writeFloats(outZ, R.data(), total);
    outY.close();
    outZ.close();
  } else if (args.count() > 5) {
    // The optional curve file carries the displacement length as its attribute, over the input's
    // own points for -store_disp_ucf and over the displacement vectors for -store_disp_ucf2.
    input.take_attribute(P);
    input.print(args.str(5));
  }
  out.close();
  return 0;
}

// Attaches raw values to a curve set, resampling it first when a bandwidth is given. The raw file
// is opened at the start but read last, because the number of values needed is the point count
// after resampling.
int runUcfSetAttribute(CommandContext& context) {
  Args& args = context.args;
  OpenFile values = openFile(args.str(3), "rb");
  ucfmesh set;
  set.Read_contours(args.str(2), false);
  if (args.count() > 5) {
    const int bw = args.integer(5);
    requireContour(set, 0, 0, args.str(2));
    // The factor brings the first contour to 2 * bw points and scales the other contours by the
    // same ratio. With bandwidth 64 and a first contour of 256 points it is 128 / 256 = 0.5, so a
    // contour of 100 points goes to about 50. An empty first contour is refused, as it would be
    // the divisor.
    const int m = set.point_num[0][0];
    if (m < 1) Tessary::refuseInput("the first contour of %s holds no points\n", args.str(2));
    const float factor = static_cast<float>(static_cast<double>(2.0f * static_cast<float>(bw)) /
                                            static_cast<double>(static_cast<float>(m)));
    // Every contour grows by the factor; each point takes an attribute too.
    Tessary::requireMemory(
        (Tessary::kCurveBytesPerPoint + 4.0) * static_cast<double>(factor) * set.total_points,
        "bandwidth " + std::to_string(bw) + " on " + std::string(args.str(2)));
    set.resample(factor);
  }
  set.take_attribute(readFloats(values, static_cast<std::size_t>(set.total_points)));
  set.print(args.str(4));
  return 0;
}

// Turns a regular-sphere mesh into curves. The file is read twice: once into mesh slot 1 for the
// regularity check, then by read_regular_mesh, which works from the path.
int runRegular2Ucf(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  std::printf("bandwidth = %i\n", bw);
  // Its vertices are taken as the grid's rings by id; the reader below
  // refuses a bandwidth below 1.
  if (bw >= 1)
    requireRegularSphereMesh(context.readMesh(1, 3), args.str(3), bw, RegularSphereForm::Either,
                             wordWorks(args));
  ucfmesh set;
  set.read_regular_mesh(args.str(3), bw);
  std::puts("read");
  // Flushed so that the progress line is out before the attribute read, which may end the run.
  std::fflush(stdout);
  if (args.count() > 5)
    set.take_attribute(readRawFile(args.str(5), static_cast<std::size_t>(set.total_points)));
  set.print(args.str(4));
  return 0;
}

// The set builds the mesh inside itself, which is why the same object is passed to writeMesh.
// Attributes are requested from the reader only when there is a file to write them to.
int runRegularUcf2Mesh(CommandContext& context) {
  Args& args = context.args;
  const bool withAttribute = args.count() > 4;
  ucfmesh set;
  set.mesh_from_regular(args.str(2), withAttribute);
  if (withAttribute) set.print_att(args.str(4));
  writeMesh(set, args.str(3));
  return 0;
}

// Moves the vertices of a mesh onto the points of the first contour, keeping the mesh's
// connectivity.
int runGeneralUcf2Mesh(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 3);
  const bool withAttribute = args.count() > 5;
  ucfmesh set;
  set.Read_contours(args.str(2), withAttribute);
  // Every vertex takes a point of the first contour.
  requireContour(set, 0, 0, args.str(2));
  // Extra points are allowed and ignored: a mesh of 100 vertices takes points 0 to 99 of a contour
  // of 120. Too few points would send the loop below past the contour's end.
  if (set.point_num[0][0] < mesh.numVertices())
    Tessary::refuseInput("the first contour of %s has %i points for the %i vertices of %s\n",
                         args.str(2), set.point_num[0][0], mesh.numVertices(), args.str(3));
  if (withAttribute) set.print_att(args.str(5));
  // Pairing is by position in the tree walk, not by vertex id. runGeneral2Ucf walks the vertices
  // the same way, so its full output can be put back on the mesh it came from.
  int j = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++j)
    it.value()->point = set.point(0, 0, j);
  writeMesh(mesh, args.str(4));
  return 0;
}

// A set without attributes still yields a raw file of the expected length, filled with zeros. The
// notice goes to stderr and the run carries on.
int runUcf2Raw(CommandContext& context) {
  Args& args = context.args;
  ucfmesh set;
  set.readAsWritten(args.str(2));
  if (!set.has_attribute) {
    std::fprintf(stderr, "curve file %s holds no attributes: %s is all zeros\n", args.str(2),
                 args.str(3));
    set.take_attribute(std::vector<float>(static_cast<std::size_t>(set.total_points), 0.0f));
  }
  set.print_att(args.str(3));
  return 0;
}

// Writes mesh vertices as a single curve, in tree order. The range of -general2ucf2 counts
// positions in that walk from 1, so 3 to 5 means the third to fifth vertices visited, whatever
// their ids.
int runGeneral2Ucf(CommandContext& context) {
  Args& args = context.args;
  const bool range = commandIs(context, "-general2ucf2");
  Solid& mesh = context.readMesh(1, 2);
  int first = 1;
  int last = mesh.numVertices();
  if (range) {
    // The scan keeps 1 <= first <= last; the range is of the mesh's vertices.
    first = args.integer(4);
    last = args.integer(5);
    // Testing last is enough to bound the range, since first is already known not to exceed it.
    if (last > mesh.numVertices())
      refuseInput("last vertex %d is not among the %d vertices of %s\n", last, mesh.numVertices(),
                  args.str(2));
  }
  // Both ends are included: 3 to 5 gives 3 points. An empty mesh without a range gives 0 - 1 + 1 =
  // 0. This size has to equal the number of vertices let through below, as next is not checked
  // against it.
  const long long count = static_cast<long long>(last) - first + 1;
  std::vector<Point> points(static_cast<std::size_t>(count));
  std::size_t next = 0;
  int sequence = 1;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++sequence) {
    if (sequence < first || sequence > last) continue;
    const Vertex* v = it.value();
    std::printf("vert %i\n", v->id);
    v->point.print();
    points[next++] = v->point;
  }
  ucfmesh set;
  set.initialize_curve(static_cast<int>(points.size()), points.data());
  // In the range form argument 4 is the first vertex rather than a file name, so it must not be
  // read as attributes. Without a range every vertex is kept, and numVertices() matches the
  // curve's point count.
  if (!range && args.count() > 4)
    set.take_attribute(readRawFile(args.str(4), static_cast<std::size_t>(mesh.numVertices())));
  set.print(args.str(3));
  return 0;
}

// Stacks the levels of several curve files into one set, in the order given; the last argument is
// the output.
int runCombineCurves(CommandContext& context) {
  Args& args = context.args;
  const int output = args.count() - 1;
  ucfmesh combined;
  combined.readAsWritten(args.str(2));
  std::vector<ucfmesh> others;
  // Remembers the first file found without attributes, to name it in the notice. Together with any
  // it tells a mixed group apart from one where every file or no file has them.
  const char* without = combined.has_attribute ? nullptr : args.str(2);
  bool any = combined.has_attribute;
  for (int i = 3; i < output; ++i) {
    others.emplace_back();
    others.back().readAsWritten(args.str(i));
    any = any || others.back().has_attribute;
    if (!others.back().has_attribute && !without) without = args.str(i);
  }
  // Attributes join only when every set has them.
  if (any && without) {
    std::fprintf(stderr, "curve file %s has no attributes: the attributes are not carried to %s\n",
                 without, args.str(output));
    combined.has_attribute = false;
  }
  // New levels start after those already present. Combining files of 2, 3 and 1 levels places the
  // second file at levels 2 to 4 and the third at level 5. The offset is kept here and advanced by
  // whole files, so it does not depend on how add_contour updates the set.
  int level = combined.levels;
  for (const ucfmesh& set : others) {
    for (int l = 0; l < set.levels; ++l)
      for (int c = 0; c < set.contour_num[l]; ++c)
        combined.add_contour(level + l, set.point_num[l][c], set.x_data[l][c].data(),
                             set.y_data[l][c].data(), set.z_data[l][c].data(),
                             set.attributeOf(l, c));
    level += set.levels;
  }
  combined.print(args.str(output));
  return 0;
}

// Copies one contour, chosen by zero-based level and contour indices, into a new set where it
// becomes level 0. The indices come from the command line, so requireContour has to run before
// they are used on the arrays.
int runSelectIndividualCurve(CommandContext& context) {
  Args& args = context.args;
  ucfmesh set;
  set.readAsWritten(args.str(2));
  const int l = args.integer(3);
  const int c = args.integer(4);
  requireContour(set, l, c, args.str(2));
  ucfmesh selected;
  selected.add_contour(0, set.point_num[l][c], set.x_data[l][c].data(), set.y_data[l][c].data(),
                       set.z_data[l][c].data());
  // attributeOf gives a null pointer when there is nothing to carry; otherwise it points at this
  // contour's values, and the copy takes as many as the contour has points.
  if (const float* values = set.attributeOf(l, c))
    selected.take_attribute(std::vector<float>(values, values + set.point_num[l][c]));
  // The new set was built from bare points, so its header is derived from them before printing.
  selected.set_header_from_points();
  selected.print(args.str(5));
  return 0;
}

// Resamples a whole set to about n points by scaling every contour by the same factor.
int runResampleUcf(CommandContext& context) {
  Args& args = context.args;
  const int n = args.integer(3);
  // Estimated from the requested count alone, so an oversized request is refused before the curve
  // file is read.
  Tessary::requireMemory(Tessary::kCurveBytesPerPoint * n,
                         "desired number of points " + std::to_string(n));
  ucfmesh set;
  set.readAsWritten(args.str(2));
  // The addend (25 * 2^-21) keeps the single-precision product from rounding
  // just below n for a single contour.
  const float factor = static_cast<float>((n + 1.1920928955078125e-05) / set.total_points);
  // Each contour keeps its share of the points, and its two ends.
  for (int l = 0; l < set.levels; ++l)
    for (int c = 0; c < set.contour_num[l]; ++c) {
      // For n = 100 and contours of 30 and 170 points the factor is 0.5, giving shares of 15 and
      // 85. A contour of 3 points would get 1.5 and be refused, as it could not keep both ends.
      // All contours are tested before any is resampled.
      const float share = static_cast<float>(set.point_num[l][c]) * factor;
      if (share < 2.0f)
        refuseInput(
            "%d points for the %d of %s leave contour %d of level %d with %d, fewer than "
            "its two ends\n",
            n, set.total_points, args.str(2), c, l, static_cast<int>(share));
    }
  set.resample(factor);
  set.print(args.str(4));
  return 0;
}

// The target file supplies point counts, not positions. Level and contour counts must agree first,
// because contours are paired by their indices.
int runResampleUcf2(CommandContext& context) {
  Args& args = context.args;
  ucfmesh set, target;
  set.readAsWritten(args.str(2));
  target.Read_contours(args.str(3), false);
  // Contours are resampled to the target's counts, level by level.
  if (set.levels != target.levels)
    Tessary::refuseInput(
        "error in resample: target ucf and resampled ucf have unequal level "
        "numbers: %s has %d, %s %d\n",
        args.str(3), target.levels, args.str(2), set.levels);
  for (int l = 0; l < set.levels; ++l)
    if (set.contour_num[l] != target.contour_num[l])
      Tessary::refuseInput(
          "error in resample: target ucf and resampled ucf have unequal curve "
          "nmber at level %i: %s has %d, %s %d\n",
          l, args.str(3), target.contour_num[l], args.str(2), set.contour_num[l]);
  set.resample(target);
  set.print(args.str(4));
  return 0;
}

// The two words differ in whether the curve's ends may move.
int runSmoothUcf(CommandContext& context) {
  Args& args = context.args;
  const Tessary::CurveEnds ends =
      commandIs(context, "-smooth_ucf") ? Tessary::CurveEnds::Fixed : Tessary::CurveEnds::Free;
  ucfmesh set;
  set.readAsWritten(args.str(2));
  // The cost passed is that of one step over all points; argument 4 holds the number of steps it
  // is multiplied by.
  requireCountTime(args, 4, set.total_points * ucfmesh::kSmoothingStepSecondsPerPoint);
  // Each step averages the points with their neighbours: the curve stays
  // within the hull of the input's points.
  set.smooth_all_contours(args.integer(4), args.real(3), ends);
  set.print(args.str(5));
  return 0;
}

int runReverseUcf(CommandContext& context) {
  Args& args = context.args;
  ucfmesh set;
  set.readAsWritten(args.str(2));
  set.reverse_order();
  set.print(args.str(3));
  return 0;
}

// Inserts contours between successive levels. The checks that every level has a first contour come
// before the estimates, which read that contour's point count.
int runUcfInterpLevels(CommandContext& context) {
  Args& args = context.args;
  ucfmesh set, interpolated;
  set.readAsWritten(args.str(2));
  const int ratio = args.integer(3);
  // Each level is interpolated by its first contour.
  if (set.levels < 1) Tessary::refuseInput("curve file %s holds no level\n", args.str(2));
  for (int l = 0; l < set.levels; ++l)
    if (set.contour_num[l] < 1)
      Tessary::refuseInput(
          "curve file %s: level %d holds no contour, and the levels are "
          "interpolated by their first contours\n",
          args.str(2), l);
  // Between two levels, ratio - 1 contours of three times the larger first contour.
  double points = 0;
  // With first contours of 100, 80 and 120 points the sum is 3 * 100 + 3 * 120 = 660. At ratio 4
  // that makes 3 * 660 = 1980 new points. A single level has no gap and adds nothing.
  for (int l = 0; l + 1 < set.levels; ++l) {
    if (set.contour_num[l] > 0 && set.contour_num[l + 1] > 0)
      points += 3.0 * std::max(set.point_num[l][0], set.point_num[l + 1][0]);
  }
  // The ratio enters as a double, which keeps the product from overflowing int. A ratio of 1
  // inserts no contours, so both estimates come to zero.
  Tessary::requireMemory(Tessary::kCurveBytesPerPoint * (ratio - 1.0) * points,
                         "interpolation ratio " + std::to_string(ratio));
  // Each interpolated contour is smoothed on its own.
  requireCountTime(args, 4, (ratio - 1.0) * points * ucfmesh::kSmoothingStepSecondsPerPoint);
  try {
    set.interp_between_levels(interpolated, ratio, args.integer(4));
  } catch (const std::domain_error& error) {
    // A contour its level's long axis does not cross twice has no two ends
    // to resample between.
    Tessary::refuseInput("curve file %s: %s\n", args.str(2), error.what());
  }
  interpolated.print(args.str(5));
  return 0;
}

}  // namespace

// Declares each word with its usage text, handler and parameters. Parameters start at argument 2,
// and their order has to match the indices in the handler. The number after the word is the index
// of the last required argument; optional ones come last and are detected by args.count().
GroupWords curveFileWords() {
  // Usage texts shared by the words of a family.
  const UsageText storeDispUcf3Line = {fmt(
      "usage: %s -store_disp_ucf3 [input ucf].ucf [input standard ucf].ucf [disp_x].raw [disp_y].raw "
      "[disp_z].raw\n")};

  // The first line takes the typed word through its second %s; the -store_disp_ucf3 line has its
  // word written in.
  const UsageText storeDispUcfUsage = {
      fmt("usage: %s %s [input ucf].ucf [input standard ucf].ucf [displacement].raw "
          "(4D ucf).ucf\n"),
      storeDispUcf3Line.front()};
  // The third variant does not read the family's first form; it shows it under the first word.
  const UsageText storeDispUcf3Usage = {
      fmt("usage: %s -store_disp_ucf [input ucf].ucf [input standard ucf].ucf [displacement].raw "
          "(4D ucf).ucf\n"),
      storeDispUcf3Line.front()};

  const UsageText general2ucfUsage = {
      fmt("usage: %s -general2ucf [mesh].m [output ucf].ucf (scalar attribute).raw\n"),
      fmt("usage: %s -general2ucf2 [mesh].m [output ucf].ucf [vert_1 vert_n]\n")};

  const UsageText smoothUcfUsage = {
      fmt("usage: %s %s [curve].ucf [step size] [steps] "
          "[output curve].ucf\n"),
      line("-smooth_ucf = ends fixed, -smooth_ucf2 = ends allowed to move")};

  const std::vector<Param> storeDispUcfArgs = {
      input(FileKind::CurveSet, "input curve file"),
      input(FileKind::CurveSet, "standard curve file"),
      output(FileKind::PointArray, "output raw file"),
      optional(output(FileKind::CurveSet, "output curve file with attributes"))};

  // The step size is kept above 0 and at most 1, which the hull remark in runSmoothUcf depends on:
  // a larger step could carry a point past the average of its neighbours.
  const std::vector<Param> smoothUcfArgs = {
      input(FileKind::CurveSet, "curve file"), real("step size").above(0).atMost(1),
      integer("number of steps").atLeast(0), output(FileKind::CurveSet, "output curve file")};

  GroupWords w(CommandGroup::CurveFile);
  w.checked(71, "-store_disp_ucf", 4, storeDispUcfUsage, runStoreDispUcf).args(storeDispUcfArgs);
  w.checked(72, "-store_disp_ucf2", 4, storeDispUcfUsage, runStoreDispUcf)
      .family("-store_disp_ucf")
      .args(storeDispUcfArgs);
  // The family's check comes first; then the third variant needs two more
  // arguments and names only itself.
  w.checked(73, "-store_disp_ucf3", 4, storeDispUcf3Usage, runStoreDispUcf)
      .family("-store_disp_ucf")
      .thenChecked(6, storeDispUcf3Line)
      .args({input(FileKind::CurveSet, "input curve file"),
             input(FileKind::CurveSet, "standard curve file"),
             output(FileKind::PointArray, "x raw file"), output(FileKind::PointArray, "y raw file"),
             output(FileKind::PointArray, "z raw file")});
  w.checked(134, "-ucf_set_attribute", 4,
            {fmt("usage: %s -ucf_set_attribute [ucf file].ucf [attribute file].raw "
                 "[output].ucf (bandwidth)\n")},
            runUcfSetAttribute)
      .args({input(FileKind::CurveSet, "curve file"),
             input(FileKind::VertexArray, "attribute raw file"),
             output(FileKind::CurveSet, "output curve file"),
             optional(integer("bandwidth").atLeast(1))});
  // The bandwidth comes first here, so the mesh is argument 3 and the optional attribute file
  // argument 5.
  w.checked(135, "-regular2ucf", 4,
            {fmt("usage: %s -regular2ucf [bandwidth] [mesh].m [ucf output].ucf "
                 "(attribute file).raw\n")},
            runRegular2Ucf)
      .args({integer("bandwidth").atLeast(1), input(FileKind::Mesh, "regular-sphere mesh file"),
             output(FileKind::CurveSet, "output curve file"),
             optional(input(FileKind::GridArray, "attribute raw file"))});
  w.checked(136, "-regular_ucf2mesh", 3,
            {fmt("usage: %s -regular_ucf2mesh [input ucf].ucf [output mesh].m "
                 "(scalar attribute output).raw\n")},
            runRegularUcf2Mesh)
      .args({input(FileKind::CurveSet, "curve file"), output(FileKind::Mesh, "output mesh file"),
             optional(output(FileKind::VertexArray, "output attribute raw file"))});
  w.checked(137, "-general_ucf2mesh", 4,
            {fmt("usage: %s -general_ucf2mesh [input ucf].ucf [input mesh].m "
                 "[output mesh].m (scalar attribute output).raw\n")},
            runGeneralUcf2Mesh)
      .args({input(FileKind::CurveSet, "curve file"), input(FileKind::Mesh, "mesh file"),
             output(FileKind::Mesh, "output mesh file"),
             optional(output(FileKind::VertexArray, "output attribute raw file"))});
  w.checked(138, "-ucf2raw", 3,
            {fmt("usage: %s -ucf2raw [input ucf].ucf [scalar attribute output].raw\n")}, runUcf2Raw)
      .args({input(FileKind::CurveSet, "curve file with attributes"),
             output(FileKind::PointArray, "output raw file")});
  w.checked(139, "-general2ucf", 3, general2ucfUsage, runGeneral2Ucf)
      .args({input(FileKind::Mesh, "mesh file"), output(FileKind::CurveSet, "output curve file"),
             optional(input(FileKind::VertexArray, "attribute raw file"))});
  // The ordering rule is what lets runGeneral2Ucf check just the last vertex against the mesh and
  // size its array without meeting a negative count.
  w.checked(140, "-general2ucf2", 5, general2ucfUsage, runGeneral2Ucf)
      .family("-general2ucf")
      .args({input(FileKind::Mesh, "mesh file"), output(FileKind::CurveSet, "output curve file"),
             integer("first vertex").atLeast(1), integer("last vertex").atLeast(1)})
      .ordered("first vertex", "last vertex");
  // At least two inputs and the output occupy arguments 2, 3 and 4, hence the 4; further inputs
  // push the output back, and the handler finds it as the last argument.
  w.checked(231, "-combine_curves", 4,
            {fmt("usage: %s -combine_curves [curve_1].ucf ... [curve_n].ucf "
                 "[output].ucf\n")},
            runCombineCurves)
      .args({list(input(FileKind::CurveSet, "curve file"), 2),
             output(FileKind::CurveSet, "output curve file")});
  w.checked(232, "-select_individual_curve", 5,
            {fmt("usage: %s -select_individual_curve input.ucf [level (int)] "
                 "[curve (int)] output.ucf\n")},
            runSelectIndividualCurve)
      .args({input(FileKind::CurveSet, "curve file"), integer("level index").atLeast(0),
             integer("contour index").atLeast(0), output(FileKind::CurveSet, "output curve file")});
  // Two points is the least a single contour can keep, matching the two-ends test in the handler.
  w.checked(233, "-resample_ucf", 4,
            {fmt("usage: %s -resample_ucf [curve].ucf [desired number of points] "
                 "[output curve].ucf\n")},
            runResampleUcf)
      .args({input(FileKind::CurveSet, "curve file"),
             integer("desired number of points").atLeast(2),
             output(FileKind::CurveSet, "output curve file")});
  w.checked(234, "-resample_ucf2", 4,
            {fmt("usage: %s %s [curve].ucf [target curve].ucf "
                 "[output curve].ucf\n")},
            runResampleUcf2)
      .args({input(FileKind::CurveSet, "curve file"),
             input(FileKind::CurveSet, "target curve file"),
             output(FileKind::CurveSet, "output curve file")});
  w.checked(235, "-smooth_ucf", 5, smoothUcfUsage, runSmoothUcf).args(smoothUcfArgs);
  w.checked(236, "-smooth_ucf2", 5, smoothUcfUsage, runSmoothUcf)
      .family("-smooth_ucf")
      .args(smoothUcfArgs);
  w.checked(237, "-reverse_ucf", 3,
            {fmt("usage: %s -reverse_ucf [input ucf].ucf [output ucf].ucf\n")}, runReverseUcf)
      .args({input(FileKind::CurveSet, "input curve file"),
             output(FileKind::CurveSet, "output curve file")});
  // A ratio of at least 1 keeps the ratio - 1 in the handler's estimates from going negative.
  w.checked(238, "-ucf_interp_levels", 5,
            {fmt("usage: %s -ucf_interp_levels [input ucf].ucf [interp ratio (int)] "
                 "[smoothing steps (int)] [output ucf].ucf\n")},
            runUcfInterpLevels)
      .args({input(FileKind::CurveSet, "input curve file"),
             integer("interpolation ratio").atLeast(1), integer("smoothing steps").atLeast(0),
             output(FileKind::CurveSet, "output curve file")});
  return w;
}

}  // namespace gyrant
