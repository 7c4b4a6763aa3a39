/*
 * Carries out the commands that move per-vertex values between mesh attribute strings and array or
 * text files, and a few that work on raw float arrays alone. attributeWords ties each command word
 * to its handler and declares its arguments; a handler then reads them by position from the
 * context, does its work and returns 0. Position 1 is the command word, so the first declared
 * argument is number 2, and the order of a declaration must agree with the numbers its handler
 * uses. Some handlers serve several words and ask commandIs which one was typed.
 */
#include "cli/AttributeCommands.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

int runAttributeMask(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  const char* key = args.str(3);
  std::vector<float> mask = perVertexArray(mesh);
  OpenFile out = openFile(args.str(4), "wb");
  // The index advances together with the tree iterator, so the mask follows the tree's order of
  // vertices and not their ids.
  std::size_t i = 0;
  // A plain substring test: the key also matches inside other keys and values.
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
    mask[i] = it.value()->string.find(key) != std::string::npos ? 1.0f : 0.0f;
  writeFloats(out, mask.data(), mask.size());
  out.close();
  return 0;
}

int runSetFillIfNoAttribute(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  const char* key = args.str(3);
  // One vertex without the key is enough to change a face, even if its other corners carry it. A
  // face with several such corners is updated more than once, each time with the same value, so
  // the order of visits does not matter.
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (v->string.find(key) != std::string::npos) continue;
    forEachFaceAround(
        v, [](Tessary::Face* f) { Tessary::Trait::updateTraitString(f->string, "fill", " "); });
  }
  writeMesh(mesh, args.str(4));
  return 0;
}

int runGetVectorAttribute(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  // The attribute is fetched once for the whole mesh and split into components afterwards, so the
  // three files list the vertices in the same order.
  std::vector<Point> points(static_cast<std::size_t>(mesh.numVertices()));
  mesh.get_vector_attribute(points.data(), args.str(3), Point(0, 0, 0));
  // All three outputs are created before any is written.
  OpenFile outs[3] = {openFile(args.str(4), "wb"), openFile(args.str(5), "wb"),
                      openFile(args.str(6), "wb")};
  std::vector<float> component(points.size());
  // Component c goes to argument 4 + c. One buffer serves all three, because each component is
  // written out before the next overwrites it.
  for (int c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < points.size(); ++i) component[i] = static_cast<float>(points[i][c]);
    writeFloats(outs[c], component.data(), component.size());
    outs[c].close();
  }
  return 0;
}

int runGetScalarAttribute(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  // A count of 5 covers positions 0 to 4, which end with the output file. The fallback at position
  // 5 may therefore be read only when the count is larger.
  const float fallback = args.count() == 5 ? 0.0f : static_cast<float>(args.real(5));
  std::vector<float> values = perVertexArray(mesh);
  mesh.get_scalar_attribute(values.data(), args.str(3), fallback);
  // Every word but this one gets raw floats. The text form keeps six significant digits, so
  // 0.12345678 is written as 0.123457 and does not read back as the same value.
  if (commandIs(context, "-get_scalar_attribute2")) {
    OpenFile out = openFile(args.str(4), "w");
    for (float value : values) std::fprintf(out.get(), "%g\n", static_cast<double>(value));
    out.close();
  } else {
    writeRawFile(args.str(4), values);
  }
  return 0;
}

// Serves three words that differ only in how the values are read; storing them under the key and
// writing the mesh is common to all. A further word sharing this handler would be read as text
// unless it is given a branch.
int runSetScalarAttribute(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  const char* inputPath = args.str(3);
  const char* key = args.str(4);
  const char* outputPath = args.str(5);
  std::vector<float> values;
  if (commandIs(context, "-set_scalar_attribute")) {
    values = readRawFile(inputPath, static_cast<std::size_t>(mesh.numVertices()));
  } else {
    values = perVertexArray(mesh);
    OpenFile in = openFile(inputPath, "r");
    // The header line of a p-value file is skipped whatever its length.
    if (commandIs(context, "-set_pvals")) skipLine(in.get());
    std::printf("line read\n");
    // Vertices past the last number get 1.
    bool ended = false;
    // The starting line is 2 once a header has been skipped and 1 otherwise, so that the line
    // number in the message below is that of the file.
    Tessary::FieldReader fields(in.get(), commandIs(context, "-set_pvals") ? 2 : 1);
    // Runs over vertices, not over the file, so numbers beyond the last vertex are not read. With
    // five vertices and three numbers, the last two vertices get 1.
    for (std::size_t i = 0; i < values.size(); ++i) {
      float value = 1.0f;
      // Once the end has been met the reader is not asked again, and the remaining vertices keep
      // the 1 set above.
      if (!ended) {
        const Tessary::FieldReader::Result found = fields.number(value);
        if (found == Tessary::FieldReader::End) {
          ended = true;
          // The reader was handed this variable, so the default is set again instead of relying on
          // it being left alone.
          value = 1.0f;
        } else if (found != Tessary::FieldReader::Read) {
          // A file that is not text at all gets its own message first; only otherwise is the
          // single field blamed, with the value counted from 1.
          const std::string notText = fields.textProblem(inputPath);
          if (!notText.empty()) Tessary::refuseInput("%s\n", notText.c_str());
          Tessary::refuseInput("%s: value %zu is not a number (line %ld: '%s')\n",
                               Tessary::printableText(inputPath).c_str(), i + 1, fields.line(),
                               Tessary::printableText(Tessary::fieldText(fields.field())).c_str());
        }
      }
      values[i] = value;
    }
  }
  std::printf("setting atts\n");
  mesh.set_scalar_attribute(values.data(), key);
  std::printf("writing\n");
  writeMesh(mesh, outputPath);
  return 0;
}

// Writes the second array minus the first, so the order of the inputs decides the sign: 2 in the
// first and 5 in the second give 3.
int runCombineRaw(CommandContext& context) {
  Args& args = context.args;
  args.require(5);
  // The declaration keeps the count at 0 or more, since a negative one would become a huge size in
  // the cast below. Zero gives empty arrays.
  const int n = args.integer(2);
  const std::size_t count = static_cast<std::size_t>(n);
  OpenFile first = openFile(args.str(3), "rb");
  OpenFile second = openFile(args.str(4), "rb");
  // Both inputs hold the count typed, exactly: it is no grid's, whose arrays
  // may carry their pole values after it.
  std::vector<float> a = readFloats(first, count, RawCount::Exact);
  std::vector<float> b = readFloats(second, count, RawCount::Exact);
  std::vector<float> difference(count);
  for (std::size_t i = 0; i < count; ++i) difference[i] = b[i] - a[i];
  writeRawFile(args.str(5), difference);
  return 0;
}

int runTrimAttribute(CommandContext& context) {
  Args& args = context.args;
  const double lo = args.real(3);
  const double hi = args.real(4);
  OpenFile in = openFile(args.str(2), "rb");
  const std::size_t count = rawValueCount(in);
  // The count is passed on as an int, both to the print and to trim_attribute, so a larger file
  // must be turned away before the casts.
  if (count > static_cast<std::size_t>(INT_MAX))
    Tessary::refuseInput("array file %s is too large\n", in.path());
  // Read whole before the output is created: it may be the input itself.
  std::vector<float> values = readFloats(in, count);
  OpenFile out = openFile(args.str(5), "wb");
  std::printf("size = %i\n", static_cast<int>(count));
  std::printf("min max = %s %s\n", Tessary::measureText(lo).c_str(),
              Tessary::measureText(hi).c_str());
  // Changes the values in place; the same buffer is then written with its count unchanged.
  trim_attribute(values.data(), lo, hi, static_cast<int>(count));
  writeFloats(out, values.data(), count);
  out.close();
  return 0;
}

int runResetPolesList(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  // 4 bw^2 + 2 values are countable in an int: the declaration keeps bw to 23170.
  const int bw = args.integer(2);
  // At the limit, 4 * 23170 * 23170 is 2147395600, and two more still fit an int. A bandwidth of
  // 23171 would give 2147580964 and overflow, so the bound in the declaration must not be raised
  // while these are ints.
  const int grid = 4 * bw * bw;
  int entries = 0;
  // Every listed file must hold the grid values; its pole values are recomputed.
  float** arrays = read_array_list(args.str(3), entries, grid);
  for (int j = 0; j < entries; ++j) {
    // The arrays come with room for the grid only, so each is replaced by one with two more
    // places. The new places hold no value until reset_pole_vals has run, which therefore has to
    // come before writing.
    float* withPoles = new float[grid + 2];
    std::copy(arrays[j], arrays[j] + grid, withPoles);
    delete[] arrays[j];
    arrays[j] = withPoles;
    reset_pole_vals(withPoles, bw);
  }
  write_array_list(args.str(3), args.str(4), arrays, grid + 2, "_poles.raw");
  // The arrays made in the loop and the table that holds them belong to this function, so both
  // levels are released once the list is written.
  for (int j = 0; j < entries; ++j) delete[] arrays[j];
  delete[] arrays;
  return 0;
}

}  // namespace

GroupWords attributeWords() {
  // Usage texts shared by the words of a family.
  const UsageText getScalarAttributeUsage = {
      fmt("usage: %s -get_scalar_attribute [mesh].m  ['key'(string)] [output attribute].raw (default "
          "val)\n"),
      fmt("usage: %s -get_scalar_attribute2 [mesh].m  ['key'(string)] [output attribute].txt "
          "(default val)\n")};

  const UsageText setScalarAttributeUsage = {
      fmt("usage: %s -set_scalar_attribute [mesh].m [attribute].raw ['key'(string)] [output].m\n"),
      fmt("usage: %s -set_scalar_attribute2 [mesh].m [attribute].txt ['key'(string)] "
          "[output].m\n"),
      fmt("usage: %s -set_pvals [mesh].m [attribute].txt ['key'(string)] [output].m\n")};
  // The text words' line names the word typed.
  const UsageText setScalarAttributeTextUsage = {setScalarAttributeUsage.front(),
                                                 fmt("usage: %s %s [mesh].m [attribute].txt "
                                                     "['key'(string)] [output].m\n")};

  // The number after each checked word is the position of its last required argument: 4 for a
  // mesh, a key and one output. An optional argument is not counted in it, so it must be kept in
  // step with the declaration that follows.
  GroupWords w(CommandGroup::Attribute);
  w.checked(44, "-attribute_mask", 4,
            {fmt("usage: %s -attribute_mask [input mesh].m 'attriubute key' "
                 "[mask output].raw\n")},
            runAttributeMask)
      .args({input(FileKind::Mesh, "mesh"), word("key"),
             output(FileKind::VertexArray, "output raw")});
  w.checked(45, "-set_fill_if_no_attribute", 4,
            {fmt("usage: %s -set_fill_if_no_attribute [input mesh].m 'attriubute key' "
                 "[mesh output].m\n")},
            runSetFillIfNoAttribute)
      .args({input(FileKind::Mesh, "mesh"), word("key"), output(FileKind::Mesh, "output mesh")});
  // Registered without a count or usage text, so the handler itself calls args.require with its
  // last position, here 5.
  w.unchecked(69, "-combine_raw", runCombineRaw)
      .args({integer("count").atLeast(0), input(FileKind::VertexArray, "first raw"),
             input(FileKind::VertexArray, "second raw"),
             output(FileKind::VertexArray, "output raw")});
  w.checked(108, "-get_vector_attribute", 6,
            {fmt("usage: %s -get_vector_attribute [mesh].m  ['key'(string)] [output 1].raw "
                 "[output 2].raw [output 3].raw\n")},
            runGetVectorAttribute)
      .args({input(FileKind::Mesh, "mesh"), word("key"),
             output(FileKind::VertexArray, "x output raw"),
             output(FileKind::VertexArray, "y output raw"),
             output(FileKind::VertexArray, "z output raw")});
  w.checked(109, "-get_scalar_attribute", 4, getScalarAttributeUsage, runGetScalarAttribute)
      .args({input(FileKind::Mesh, "mesh"), word("key"),
             output(FileKind::VertexArray, "output raw"),
             optional(real("default value").asFloat())});
  // Shares its handler with the word above, which picks the output format by comparing the typed
  // word with this exact spelling. Renaming it here alone would make it write raw floats.
  w.checked(110, "-get_scalar_attribute2", 4, getScalarAttributeUsage, runGetScalarAttribute)
      .family("-get_scalar_attribute")
      .args({input(FileKind::Mesh, "mesh"), word("key"),
             output(FileKind::NumberList, "output text"),
             optional(real("default value").asFloat())});
  w.checked(111, "-set_scalar_attribute", 5, setScalarAttributeUsage, runSetScalarAttribute)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::VertexArray, "input raw"), word("key"),
             output(FileKind::Mesh, "output mesh")});
  w.checked(112, "-set_scalar_attribute2", 5, setScalarAttributeTextUsage, runSetScalarAttribute)
      .family("-set_scalar_attribute")
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::NumberList, "input text"), word("key"),
             output(FileKind::Mesh, "output mesh")});
  w.checked(113, "-set_pvals", 5, setScalarAttributeTextUsage, runSetScalarAttribute)
      .family("-set_scalar_attribute")
      .args({input(FileKind::Mesh, "mesh"),
             input(FileKind::NumberList, "input text with header line"), word("key"),
             output(FileKind::Mesh, "output mesh")});
  // The two names given to ordered must repeat the declared argument names letter for letter, as
  // an order is matched to its numbers by name.
  w.checked(199, "-trim_attribute", 5,
            {fmt("usage: %s -trim_attribute [input].raw [min] [max] [output].raw\n")},
            runTrimAttribute)
      .args({input(FileKind::VertexArray, "input raw"), real("minimum").asFloat(),
             real("maximum").asFloat(), output(FileKind::VertexArray, "output raw")})
      .ordered("minimum", "maximum");
  // The upper bound is what keeps the int arithmetic in runResetPolesList from overflowing, and
  // the lower one rules out an empty grid.
  w.unchecked(252, "-reset_poles_list", runResetPolesList)
      .args({integer("bandwidth").between(1, 23170), input(FileKind::FileList, "input list file"),
             output(FileKind::FileList, "output list file")});
  return w;
}

}  // namespace gyrant
