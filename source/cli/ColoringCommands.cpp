/*
 * Turns per-vertex numbers, labels, p-values or displacements into vertex colours and writes the
 * coloured mesh. Most handlers follow one path: read the mesh and its data, settle the value range
 * from the command line or from the data, map each value through a ramp, and replace the vertex
 * colour. Data are matched to vertices by position in the vertex tree, so the loops advance an
 * index together with the iterator. Handlers that use readMeshAndData find their mesh again in
 * working mesh 8. The words, argument places and limits are declared in coloringWords, and the
 * handlers index by them.
 */
#include "cli/ColoringCommands.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/ColorMap.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "mesh/HotColdColours.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::replaceColour;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// The mesh (argument 2, into working mesh 8) and one float per vertex from
// the raw file of argument 3.
std::vector<float> readMeshAndData(CommandContext& context) {
  Solid& mesh = context.readMesh(8, 2);
  // The vertex count fixes how many floats are asked for, so the mesh has to be read first.
  std::vector<float> values =
      readRawFile(context.args.str(3), static_cast<std::size_t>(mesh.numVertices()));
  std::printf("count = %i\n", mesh.numVertices());
  return values;
}

// The colour range the command line gives after the output (two values),
// else false.
bool givenRange(Args& args, double& lo, double& hi) {
  // Cutoffs stand at places 5 and 6, so the end of the positional arguments is 7 when both are
  // there. On false, lo and hi are left unset and the caller must fill them.
  if (args.positionalEnd() <= 6) return false;
  lo = args.real(5);
  hi = args.real(6);
  return true;
}

// Red at 0, green at S/2, blue at S; red below, blue above.
Point twoSegmentRamp(double x, double S) {
  // With S = 0.1, x = 0.025 is halfway to the middle and gives (0.5, 0.5, 0), while x = 0.075
  // gives (0, 0.5, 0.5).
  const double h = S / 2;
  if (x > S) return Point(0, 0, 1);
  if (x < 0) return Point(1, 0, 0);
  if (x > h) {
    const double t = (x - h) / h;
    return Point(0, 1 - t, t);
  }
  // With S = 0 only x = 0 comes here: the middle colour.
  const double t = h == 0 ? 1.0 : x / h;
  return Point(1 - t, t, 0);
}

// Dark red through red, orange and yellow to white over [0, S] in quarters;
// grey below, white above. Green rises without a break over the middle
// quarters and blue over the last, so that every value of the range has a
// colour of its own and the ramp meets the colour above it.
Point fourSegmentRamp(double x, double S) {
  // With S = 4 a quarter is 1: x = 0.5 gives (0.75, 0.125, 0), x = 2 gives (1, 0.5, 0) and x = 3.5
  // gives (1, 1, 0.5). The pieces meet at their joints: both sides of x = 1 reach pure red, and
  // both sides of x = 3 pure yellow.
  const double q = S / 4;
  if (x > S) return Point(1, 1, 1);
  if (x < 0) return Point(0.4, 0.4, 0.4);
  if (x < q) return Point(0.5 + 0.5 * x / q, 0.25 - x / S, 0);
  if (x < 3 * q) return Point(1, 0.5 * (x - q) / q, 0);
  return Point(1, 1, (x - 3 * q) / q);
}

// Gives the whole mesh one colour; the three channels are held to 0 to 1 by the argument
// declarations.
int runColorSolid(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  mesh.color_solid(args.real(3), args.real(4), args.real(5));
  writeMesh(mesh, args.str(6));
  return 0;
}

// Serves two words with the same arguments. The word that was typed is passed on as the last flag
// of color_solid, so a new word bound to this handler would get the behaviour of the plain one.
int runColorAttribute(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  std::vector<float> values = readMeshAndData(context);
  double lo, hi;
  if (!givenRange(args, lo, hi)) finiteValueRange(values, lo, hi);
  Solid& mesh = context.mesh(8);
  mesh.color_solid(values.data(), lo, hi, commandIs(context, "-color_attribute2"));
  writeMesh(mesh, args.str(4));
  return 0;
}

// Colours through hot() after scaling the range to 0 to 1. Values outside the range are not
// clamped here and reach hot() below 0 or above 1.
int runColorHot2(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  const std::vector<float> values = readMeshAndData(context);
  double lo, hi;
  if (!givenRange(args, lo, hi)) {
    double min, max;
    finiteValueRange(values, min, max);
    // Without given cutoffs the lower end is raised by a tenth of the data range: data from 0 to
    // 10 are scaled from 1 to 10, and a value of 0.5 falls below the ramp. Given cutoffs are used
    // as they are.
    lo = min + 0.1 * (max - min);
    hi = max;
  }
  Solid& mesh = context.mesh(8);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
    replaceColour(it.value(), hot((values[i] - lo) / (hi - lo)));
  writeMesh(mesh, args.str(4));
  return 0;
}

// Colours through fourSegmentRamp, which starts at 0, so the values are first shifted by the lower
// cutoff.
int runColorHot(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  std::vector<float> values = readMeshAndData(context);
  double lo, hi;
  if (!givenRange(args, lo, hi)) finiteValueRange(values, lo, hi);
  // With cutoffs 2 and 6, the value 3 becomes 1 on a ramp of length 4 and comes out pure red.
  // Values under the lower cutoff turn negative, which the ramp shows as grey.
  for (float& value : values) value = static_cast<float>(value - lo);
  const double S = hi - lo;
  Solid& mesh = context.mesh(8);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
    replaceColour(it.value(), fourSegmentRamp(values[i], S));
  writeMesh(mesh, args.str(4));
  return 0;
}

// Collects the command line into one settings object and leaves the colouring to colorHotCold.
// What is not given keeps the default of the settings.
int runColorHotCold(CommandContext& context) {
  Args& args = context.args;
  const std::vector<float> values = readMeshAndData(context);

  // The place of an option is that of its word, so its values are read from the places just after
  // it.
  Tessary::HotColdSettings settings;
  // The last place of an option sets its value; the range and cutoffs are
  // the pairs that stand before the options.
  for (const int at : args.optionPlaces("-backgrnd_rgb"))
    settings.background = Point(args.real(at + 1), args.real(at + 2), args.real(at + 3));
  for (const int at : args.optionPlaces("-mask")) settings.maskPath = args.str(at + 1);
  settings.fullRange = args.given("-full_range");
  settings.blendMask = args.given("-blend_mask");
  for (const int at : args.optionPlaces("-mask_rgb"))
    settings.maskColour = Point(args.real(at + 1), args.real(at + 2), args.real(at + 3));
  // The end of the positional arguments leaves the options out, so option values are not taken for
  // numbers of the range. An end of 7 means a range alone; 9 means a range at 5 and 6 and cutoffs
  // at 7 and 8. Cutoffs can therefore not be given without a range.
  const int k = args.positionalEnd();
  if (k > 6) {
    settings.rangeGiven = true;
    settings.lo = args.real(5);
    settings.hi = args.real(6);
  }
  if (k > 8) {
    settings.cutoffsGiven = true;
    settings.negativeCutoff = args.real(7);
    settings.positiveCutoff = args.real(8);
  }
  Solid& mesh = context.mesh(8);
  Tessary::colorHotCold(mesh, values, settings);
  writeMesh(mesh, args.str(4));
  return 0;
}

// Gives each label a colour computed from its distance to the lowest label. Nothing is drawn at
// random: equal inputs give equal colours, and labels 5 and 6 look like 0 and 1 if 5 is the
// lowest.
int runColorLabelsRandom(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  const char* labelsPath = args.str(3);
  const std::vector<float> raw =
      readRawFile(labelsPath, static_cast<std::size_t>(mesh.numVertices()));
  // Wider than int because labels are subtracted below: 2000000000 less -2000000000 is 4000000000,
  // more than an int holds.
  std::vector<long long> labels(raw.size());
  // The range test is a negated comparison, so that a NaN, which fails every comparison, is
  // refused and never reaches the cast.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Truncation toward zero must land in the int range.
    if (!(raw[i] > -2147483649.0f && raw[i] < 2147483648.0f))
      Tessary::refuseInput("%s: label %zu is not an integer in range\n", labelsPath, i + 1);
    labels[i] = static_cast<int>(raw[i]);
  }
  long long lmin = 0;
  // The first label seeds the minimum; starting from 0 would be wrong when all labels are
  // positive.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (i == 0 || labels[i] < lmin) lmin = labels[i];
  // Palette entry k is computed where it is used: a wide label range needs no table.
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
    // The lowest label has k = 0 and the colour (0.2, 0.4, 0.7); the next label up gives (0.37,
    // 0.63, 0.82). Each channel steps by its own amount and wraps at 2, which keeps neighbouring
    // labels apart.
    const double k = static_cast<double>(labels[i] - lmin);
    it.value()->color_vertex(std::fmod(0.17 * k + 0.2, 2.0), std::fmod(0.23 * k + 0.4, 2.0),
                             std::fmod(0.12 * k + 0.7, 2.0));
  }
  writeMesh(mesh, args.str(4));
  return 0;
}

// Reads one p-value per vertex from a text file and colours it with twoSegmentRamp, red at 0 and
// blue from the largest p-value on. Values beyond the last vertex are not looked at.
int runColorPvals(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(8, 2);
  OpenFile in = openFile(args.str(3), "r");
  // A count of 5 means that no largest p-value was given.
  const double S = args.count() == 5 ? 0.1 : args.real(5);
  // The header line is skipped whatever its length.
  skipLine(in.get());
  Tessary::FieldReader fields(in.get(), 2);
  // Counts the values taken so far, so that the message for a short file can tell how many it
  // held.
  int read = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++read) {
    double p = 0.0;
    const Tessary::FieldReader::Result got = fields.number(p);
    // Tested before the general case below, or a word that is not a number would be reported as a
    // file too short.
    if (got == Tessary::FieldReader::NotNumber)
      Tessary::refuseInput("%s", fields.notNumberMessage(args.str(3)).c_str());
    // A file without its header line is one value short: say which line is skipped.
    if (got != Tessary::FieldReader::Read)
      Tessary::refuseInput(
          "number of atlas verts is greater than entries in the p-value file: %s has %d "
          "vertices, %s %d values after its first line, which is a header and not read\n",
          args.str(2), mesh.numVertices(), args.str(3), read);
    replaceColour(it.value(), twoSegmentRamp(p, S));
  }
  writeMesh(mesh, args.str(4));
  return 0;
}

// Colours the standard mesh by how far each vertex lies from its partner in the displaced mesh,
// green for none to red for the largest. The colours depend on the largest distance, so all
// distances are taken first and painted in a second pass.
int runColorDisplacement(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  const char* standardPath = args.str(2);
  const char* displacedPath = args.str(3);
  Solid& standard = context.readMesh(8, 2);
  Solid& displaced = context.readMesh(1, 3);
  std::vector<double> lengths;
  std::vector<Vertex*> partners;
  lengths.reserve(static_cast<std::size_t>(displaced.numVertices()));
  // Lengths and partners grow together: entry i of both belongs to the same displaced vertex.
  partners.reserve(lengths.capacity());
  double largest = 0;
  for (AVL::TreeIterator<Vertex> it(displaced.vertices); !it.end(); ++it) {
    // The loop runs over the displaced mesh, so a standard vertex that is no one's partner keeps
    // the colour it had.
    Vertex* s = partnerVertex(standard, *it.value(), displacedPath, standardPath);
    const double d = (it.value()->point - s->point).norm();
    if (d > largest) largest = d;
    lengths.push_back(d);
    partners.push_back(s);
  }
  std::printf("minmax: %lf %s\n", 0.0, Tessary::measureText(largest).c_str());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Half the largest distance gives (0.5, 0.5, 0). Meshes that coincide have a largest distance
    // of 0 and become green throughout instead of dividing 0 by 0.
    const Point colour =
        largest == 0 ? Point(0, 1, 0) : Point(lengths[i] / largest, 1 - lengths[i] / largest, 0);
    replaceColour(partners[i], colour);
  }
  writeMesh(standard, args.str(4));
  return 0;
}

}  // namespace

GroupWords coloringWords() {
  // Usage texts shared by the words of a family.
  const UsageText colorAttributeUsage = {
      fmt("usage: %s %s [reference mesh].m [input data].raw [output mesh].m "
          "(min_cutoff max_cutoff)\n")};

  // The cutoffs are read only as a pair: a lone one is refused.
  const std::vector<Param> cutoffArgs = {
      input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "data raw"),
      output(FileKind::Mesh, "output mesh"), optional(real("lower cutoff")),
      optionalWithPrevious(real("upper cutoff"))};

  GroupWords w(CommandGroup::Coloring);
  w.checked(14, "-color_solid", 6,
            {fmt("usage: %s -color_solid [reference mesh].m [red green blue] "
                 "[output mesh].m\n")},
            runColorSolid)
      .args({input(FileKind::Mesh, "mesh"), real("red").between(0, 1), real("green").between(0, 1),
             real("blue").between(0, 1), output(FileKind::Mesh, "output mesh")});
  // Equal cutoffs are a range of no width, the values each side of it coloured
  // as below or above the range.
  w.checked(15, "-color_attribute", 2, colorAttributeUsage, runColorAttribute)
      .args(cutoffArgs)
      .ordered("lower cutoff", "upper cutoff");
  // Bound to the same handler as the word above, which tells the two apart by the typed word.
  w.checked(16, "-color_attribute2", 2, colorAttributeUsage, runColorAttribute)
      .family("-color_attribute")
      .args(cutoffArgs)
      .ordered("lower cutoff", "upper cutoff");
  w.checked(17, "-color_hot2", 2,
            {fmt("usage: %s -color_hot2 [reference mesh].m [input data].raw [output mesh].m "
                 "(min_cutoff max_cutoff)\n")},
            runColorHot2)
      .args(cutoffArgs)
      .ordered("lower cutoff", "upper cutoff");
  // The four optional numbers take places 5 to 8 in this order, the places runColorHotCold reads.
  // Each second number belongs to the one before it, so both pairs come whole or not at all.
  w.checked(18, "-color_hot_cold", 4,
            {fmt("usage: %s -color_hot_cold [reference mesh].m [input data].raw [output mesh].m\n"),
             line("(min_cutoff max_cutoff)   (min_epsilon  max_epsilon) (other options)"),
             line("\nother options:"),
             line("-backgrnd_rgb [red(float) green(float) blue(float)] - custom background oolor "
                  "(default = 0.4 0.4 0.4)"),
             line("-mask [mask file].raw - mask file to print onto mesh"),
             line("-blend_mask - blends mask color with attribute color, instead of writing over "
                  "attribute color"),
             line("-mask_rgb [red(float) green(float) blue(float)] - custom mask oolor "
                  "(default = 1.0 0.1 0.6)"),
             line("-full_range - uses full range of color for range defined by user")},
            runColorHotCold)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "data raw"),
             output(FileKind::Mesh, "output mesh"), optional(real("lower cutoff")),
             optionalWithPrevious(real("upper cutoff")), optional(real("negative threshold")),
             optionalWithPrevious(real("positive threshold"))})
      .options(5, {option("-backgrnd_rgb", {real("red").between(0, 1), real("green").between(0, 1),
                                            real("blue").between(0, 1)}),
                   option("-mask", {input(FileKind::VertexArray, "mask file")}),
                   flag("-full_range"), flag("-blend_mask"),
                   option("-mask_rgb", {real("red").between(0, 1), real("green").between(0, 1),
                                        real("blue").between(0, 1)})})
      // As -color_hot orders its cutoffs; the ramps run from the thresholds
      // out to the cutoffs.
      .ordered("lower cutoff", "upper cutoff")
      .ordered("negative threshold", "positive threshold");
  w.checked(19, "-color_hot", 2,
            {fmt("usage: %s -color_hot [reference mesh].m [input data].raw [output mesh].m "
                 "(min_cutoff max_cutoff)\n")},
            runColorHot)
      .args(cutoffArgs)
      .ordered("lower cutoff", "upper cutoff");
  w.checked(38, "-color_labels_random", 4,
            {fmt("usage: %s -color_labels_random [mesh].m [lables].raw [output].m\n")},
            runColorLabelsRandom)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "labels raw"),
             output(FileKind::Mesh, "output mesh")});
  // The standard mesh is the one painted and written; the displaced mesh only supplies positions.
  w.unchecked(68, "-color_displacement", runColorDisplacement)
      .args({input(FileKind::Mesh, "standard mesh"), input(FileKind::Mesh, "displaced mesh"),
             output(FileKind::Mesh, "output mesh")})
      .comparedByVertex("standard mesh", "displaced mesh", Tessary::OpenGrid::Second);
  w.checked(85, "-color_pvals", 4,
            {fmt("usage: %s -color_pvals [mesh].m [pvals].txt [output mesh].m "
                 "(max pval)\n")},
            runColorPvals)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::NumberList, "p-value list"),
             output(FileKind::Mesh, "output mesh"),
             optional(real("largest p-value").above(0).atMost(1))});
  return w;
}

}  // namespace gyrant
