/*
 * Averages inputs that correspond element by element, measures how curve sets spread around a
 * reference, and lists the points two meshes share. The averaging handlers add each input into
 * arrays indexed by iteration order, divide at the end, and store the result in the first file
 * read, whose structure the output keeps. This is valid only if all inputs have the same elements
 * in the same order. For meshes that is checked on reading, from the comparedByVertex declarations
 * in averagingWords; for curve sets the handlers call requireSameShape themselves.
 */
#include "cli/AveragingCommands.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "mesh/Trait.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::ucfmesh;
using Tessary::Vertex;

namespace {

// A substring test, so the mark is found wherever it stands among the other items of the string.
bool holdsFill(const std::string& s) { return s.find("fill") != std::string::npos; }

// Averages vertex positions over all the inputs. A fill mark on a vertex in any input marks it in
// the output, and the center item is averaged over the inputs that have one.
int runAverage(CommandContext& context) {
  Args& args = context.args;
  // The last argument is the output and the inputs start at 2. With two inputs the count is 5, the
  // output is argument 4 and n is 2.
  const int output = args.count() - 1;
  const int n = output - 2;
  // The first input is read here for its structure and read again in the loop, where its points
  // enter the sums like those of the others.
  Solid& average = context.readMesh(1, 2);
  const std::size_t V = static_cast<std::size_t>(average.numVertices());
  std::vector<Point> sums(V);
  std::vector<bool> filled(V, false);
  double centre[4] = {0.0, 0.0, 0.0, 0.0};
  int centres = 0;

  for (int k = 2; k < output; ++k) {
    Solid mesh;
    // Checked with the first before anything of this input is added.
    context.readMeshInto(mesh, k);
    // The position in the vertex tree, not the vertex id, selects the sum. The pairing check made
    // on reading is what keeps i within V and on the same vertex in each input.
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
      const Vertex* v = it.value();
      // The center item is looked for on the first vertex alone, which is also where the mean is
      // written back.
      if (i == 0 && v->string.find("center") != std::string::npos) {
        const std::string value = Tessary::Trait::getTraitValue(v->string, "center");
        double c[4];
        if (std::sscanf(value.c_str(), "%lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3]) != 4)
          Tessary::refuseInput("the center item of %s does not hold four numbers\n", args.str(k));
        for (int a = 0; a < 4; ++a) centre[a] += c[a];
        // Counted apart from n, since inputs may lack the item: if two of three meshes have a
        // center, the sum is divided by 2.
        ++centres;
      }
      if (holdsFill(v->string)) filled[i] = true;
      sums[i] = sums[i] + v->point;
    }
  }

  std::size_t j = 0;
  for (AVL::TreeIterator<Vertex> it(average.vertices); !it.end(); ++it, ++j) {
    Vertex* v = it.value();
    v->point = Point(sums[j].x / n, sums[j].y / n, sums[j].z / n);
    // The first mesh's strings are dropped when a center was found, or its own center would stand
    // beside the mean. Without a center they survive, except on filled vertices. Clearing must
    // come before the fill mark is set.
    if (centres > 0) v->string.clear();
    if (filled[j]) v->string = "fill()";
  }
  if (centres > 0 && V > 0) {
    for (double& c : centre) c /= centres;
    Vertex* first = AVL::TreeIterator<Vertex>(average.vertices).value();
    // Appended and not assigned, so that a fill mark on the first vertex stays.
    first->string +=
        formatString(" center=(%lf %lf %lf %lf)", centre[0], centre[1], centre[2], centre[3]);
  }
  writeMesh(average, args.str(output));
  return 0;
}

// Averages the rgb items of the coloured meshes onto the vertices of a separate shape mesh, whose
// positions are kept.
int runAverageColor(CommandContext& context) {
  Args& args = context.args;
  const int output = args.count() - 1;
  // The shape at argument 2 adds no colour, so it is not counted: with two coloured meshes the
  // output is argument 5 and n is 2.
  const int n = output - 3;
  Solid& shape = context.readMesh(1, 2);
  const std::size_t V = static_cast<std::size_t>(shape.numVertices());
  std::vector<double> red(V, 0.0), green(V, 0.0), blue(V, 0.0);

  for (int k = 3; k < output; ++k) {
    Solid mesh;
    context.readMeshInto(mesh, k);
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
      const Vertex* v = it.value();
      const std::string value = Tessary::Trait::getTraitValue(v->string, "rgb");
      float r, g, b;
      // A vertex without a colour ends the run; counting it as black would darken the mean
      // unnoticed.
      if (value.empty() || std::sscanf(value.c_str(), "%g %g %g", &r, &g, &b) != 3)
        Tessary::refuseInput("vertex %d of %s has no rgb value\n", v->id, args.str(k));
      red[i] += r;
      green[i] += g;
      blue[i] += b;
    }
  }

  // The whole string is replaced, so other items of the shape's vertices are lost. Reds of 0.2 and
  // 0.6 give 0.4.
  std::size_t j = 0;
  for (AVL::TreeIterator<Vertex> it(shape.vertices); !it.end(); ++it, ++j)
    it.value()->string = formatString("rgb=(%g %g %g)", red[j] / n, green[j] / n, blue[j] / n);
  writeMesh(shape, args.str(output));
  return 0;
}

// Averages points by place, and the attributes too if all sets have them. If only some do, the
// points are still averaged, a message names the first set without attributes, and the output
// carries none.
int runAverageUcf(CommandContext& context) {
  Args& args = context.args;
  const int output = args.count() - 1;
  const int n = output - 2;
  ucfmesh average;
  average.readAsWritten(args.str(2));
  const int N = average.total_points;
  std::printf("curve set total points %i\n", N);
  std::printf("total curve sets: %i\n", n);
  std::vector<Point> sums(static_cast<std::size_t>(N));
  // Attributes are averaged with the points when every set has them.
  std::vector<double> valueSums(static_cast<std::size_t>(N), 0.0);
  const char* without = nullptr;
  bool any = false;

  for (int k = 2; k < output; ++k) {
    ucfmesh set;
    set.readAsWritten(args.str(k));
    // Totals that differ are told with the first level where they part.
    if (set.total_points > N)
      Tessary::refuseInput(
          "input curves have variable number of points, %s: %i points, first entry %s: %i; %s\n",
          args.str(k), set.total_points, args.str(2), N,
          firstLevelDifference(set, average, args.str(2)).c_str());
    if (set.total_points != N)
      Tessary::refuseInput("curve set %i has only %i points, first entry: %i points; %s %s\n", k,
                           set.total_points, N, args.str(k),
                           firstLevelDifference(set, average, args.str(2)).c_str());
    // Points are averaged by their place in the set: the sets must match
    // level by level, not only in their totals.
    requireSameShape(set, args.str(k), average, args.str(2));
    // q runs through levels, contours and points in file order, and the write-back loop below must
    // use the same nesting. After a first contour of 3 points, the second contour starts at q = 3.
    std::size_t q = 0;
    for (int l = 0; l < set.levels; ++l)
      for (int c = 0; c < set.contour_num[l]; ++c)
        for (int i = 0; i < set.point_num[l][c]; ++i, ++q) sums[q] = sums[q] + set.point(l, c, i);
    any = any || set.has_attribute;
    if (!set.has_attribute && !without) without = args.str(k);
    for (std::size_t v = 0; set.has_attribute && v < valueSums.size(); ++v)
      valueSums[v] += set.attribute[v];
  }

  std::size_t q = 0;
  for (int l = 0; l < average.levels; ++l)
    for (int c = 0; c < average.contour_num[l]; ++c)
      for (int i = 0; i < average.point_num[l][c]; ++i, ++q)
        average.set_point(l, c, i, Point(sums[q].x / n, sums[q].y / n, sums[q].z / n));
  if (any && without) {
    std::fprintf(stderr, "curve file %s has no attributes: the attributes are not carried to %s\n",
                 without, args.str(output));
    // The first set may have brought its own attributes, which would otherwise be printed as if
    // they were the mean.
    average.has_attribute = false;
  } else if (any) {
    std::vector<float> mean(valueSums.size());
    for (std::size_t v = 0; v < mean.size(); ++v) mean[v] = static_cast<float>(valueSums[v] / n);
    average.take_attribute(std::move(mean));
  }
  average.print(args.str(output));
  return 0;
}

// Replaces each reference point by statistics of its distances to the partner points: x is the
// mean, y the sample standard deviation, z is 0. The output is therefore a curve set in shape but
// not in position.
int runCurveStats(CommandContext& context) {
  Args& args = context.args;
  const int output = args.count() - 1;
  const int m = output - 3;
  ucfmesh reference;
  reference.readAsWritten(args.str(2));
  const std::size_t N = static_cast<std::size_t>(reference.total_points);
  // Row q, column j: distance of reference point q to its partner in set j.
  std::vector<double> distance(N * static_cast<std::size_t>(m), 0.0);

  for (int j = 0; j < m; ++j) {
    ucfmesh set;
    set.Read_contours(args.str(3 + j), false);
    // Paired point by point: the set has the reference's levels, contours and
    // points, no fewer and no more.
    requireSameShape(set, args.str(3 + j), reference, args.str(2));
    std::size_t q = 0;
    for (int l = 0; l < reference.levels; ++l)
      for (int c = 0; c < reference.contour_num[l]; ++c)
        for (int i = 0; i < reference.point_num[l][c]; ++i, ++q)
          distance[q * m + j] = (reference.point(l, c, i) - set.point(l, c, i)).norm();
  }

  std::size_t q = 0;
  for (int l = 0; l < reference.levels; ++l)
    for (int c = 0; c < reference.contour_num[l]; ++c)
      for (int i = 0; i < reference.point_num[l][c]; ++i, ++q) {
        // Rows are m wide. Distances 1 and 3 give mean 2 and squares 2, so the deviation is sqrt(2
        // / 1), about 1.414. The divisor m - 1 needs at least two compared sets.
        const double* row = &distance[q * m];
        double sum = 0.0;
        for (int j = 0; j < m; ++j) sum += row[j];
        const double mean = sum / m;
        double squares = 0.0;
        for (int j = 0; j < m; ++j) squares += (mean - row[j]) * (mean - row[j]);
        // Overwrites the reference, which is why the distances to all sets were taken in a pass of
        // their own before.
        reference.set_point(l, c, i, Point(mean, std::sqrt(squares / (m - 1)), 0.0));
      }
  reference.print(args.str(output));
  return 0;
}

// One point of a list, each coordinate with its digits in any unit.
void writePointLine(std::FILE* out, const Point& p) {
  std::fprintf(out, "%s %s %s\n", Tessary::measureText(p.x).c_str(),
               Tessary::measureText(p.y).c_str(), Tessary::measureText(p.z).c_str());
}

// Steps through both meshes together and writes a pair of points only if neither vertex is marked
// as filled. Skipping both sides at once keeps line k of one output matched to line k of the
// other. The walk stops at the end of the shorter mesh.
int runPrintCommonLms(CommandContext& context) {
  Args& args = context.args;
  args.require(5);
  const Solid& first = context.readMesh(1, 2);
  const Solid& second = context.readMesh(2, 3);
  OpenFile outFirst = openFile(args.str(4), "w");
  OpenFile outSecond = openFile(args.str(5), "w");
  AVL::TreeIterator<Vertex> a(first.vertices);
  AVL::TreeIterator<Vertex> b(second.vertices);
  for (; !a.end() && !b.end(); ++a, ++b) {
    const Vertex* u = a.value();
    const Vertex* v = b.value();
    if (holdsFill(u->string) || holdsFill(v->string)) continue;
    writePointLine(outFirst.get(), u->point);
    writePointLine(outSecond.get(), v->point);
  }
  outFirst.close();
  outSecond.close();
  return 0;
}

}  // namespace

GroupWords averagingWords() {
  GroupWords w(CommandGroup::Averaging);
  // Curve sets carry no vertex pairing here; runCurveStats compares their shapes itself.
  w.checked(41, "-curve_stats", 5,
            {fmt("usage: %s -curve_stats [referece curve].ucf [curve 1].ucf ... "
                 "[curve n].ucf [stats].ucf\n")},
            runCurveStats)
      .args({input(FileKind::CurveSet, "reference curve set"),
             list(input(FileKind::CurveSet, "compared curve set"), 2),
             output(FileKind::CurveSet, "output curve file")});
  w.checked(67, "-averagecolor", 5,
            {fmt("usage: %s -averagecolor [average shape].m [color mesh 1].m ... "
                 "[color mesh N].m [output].m\n")},
            runAverageColor)
      .args({input(FileKind::Mesh, "average shape"),
             list(input(FileKind::Mesh, "coloured mesh"), 2),
             output(FileKind::Mesh, "output mesh")})
      .comparedByVertex("average shape", "coloured mesh", Tessary::OpenGrid::Second);
  // The list is paired with its own name, which makes checkPairing compare each further input with
  // the first one.
  w.checked(94, "-average", 4, {fmt("usage: %s %s [input1].m ... [input_n].m [average].m\n")},
            runAverage)
      .args({list(input(FileKind::Mesh, "input mesh"), 2), output(FileKind::Mesh, "output mesh")})
      .comparedByVertex("input mesh", "input mesh");
  w.checked(95, "-average_ucf", 4,
            {fmt("usage: %s -average_ucf [input1].ucf ... [input_n].ucf "
                 "[average].ucf\n")},
            runAverageUcf)
      .args({list(input(FileKind::CurveSet, "input curve set"), 2),
             output(FileKind::CurveSet, "output curve file")});
  w.unchecked(103, "-print_common_lms", runPrintCommonLms)
      .args({input(FileKind::Mesh, "first mesh"), input(FileKind::Mesh, "second mesh"),
             output(FileKind::PointList, "first output point list"),
             output(FileKind::PointList, "second output point list")})
      .comparedByVertex("first mesh", "second mesh", Tessary::OpenGrid::Either);
  return w;
}

}  // namespace gyrant
