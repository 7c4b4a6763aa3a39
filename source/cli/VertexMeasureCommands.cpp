/*
 * Computes values for the vertices of a mesh and writes them as raw float files or, for several
 * shapes, as a text table. The handlers share one pattern: read the meshes, fill arrays while
 * walking the vertex tree, then write them. The position in an array is the position in that walk,
 * so arrays written for the same mesh line up. Displacement words look up a partner vertex in a
 * standard mesh for each vertex, and related words share a handler that branches on the typed
 * word.
 */
#include "cli/VertexMeasureCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/RunEnd.h"
#include "meshproc/DiscreteCurvature.h"
#include "volume/DeepestPoint.h"
#include "volume/Volume.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

int runStoreAttRad(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  OpenFile out = openFile(args.str(3), "wb");
  // One center serves the whole mesh, and each value is the plain distance to it, so it is never
  // negative.
  const Point c = mesh.center_mass();
  std::vector<float> values = perVertexArray(mesh);
  std::size_t i = 0;
  // The index advances together with the iterator; skipping a vertex without advancing it would
  // shift the values of the ones that follow.
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
    values[i] = static_cast<float>((c - it.value()->point).norm());
  writeFloats(out, values.data(), values.size());
  out.close();
  return 0;
}

int runStoreAttDispXyz(CommandContext& context) {
  Args& args = context.args;
  const char* meshPath = args.str(2);
  const char* standardPath = args.str(3);
  // The first number is the mesh's number within the command, the second the index of the argument
  // with its path, so the standard is mesh 8 read from argument 3.
  Solid& standard = context.readMesh(8, 3);
  Solid& mesh = context.readMesh(1, 2);
  std::vector<float> dx = perVertexArray(mesh);
  std::vector<float> dy = perVertexArray(mesh);
  std::vector<float> dz = perVertexArray(mesh);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
    const Vertex* v = it.value();
    // Mesh minus standard: a vertex at x = 3 whose partner lies at x = 1 gives dx = 2.
    const Point d = v->point - partnerVertex(standard, *v, meshPath, standardPath)->point;
    dx[i] = static_cast<float>(d.x);
    dy[i] = static_cast<float>(d.y);
    dz[i] = static_cast<float>(d.z);
  }
  // Opened only after the pairing loop, so a run that ends while looking for partners has created
  // none of the three files.
  OpenFile outs[3] = {openFile(args.str(4), "wb"), openFile(args.str(5), "wb"),
                      openFile(args.str(6), "wb")};
  const std::vector<float>* arrays[3] = {&dx, &dy, &dz};
  for (int c = 0; c < 3; ++c) {
    writeFloats(outs[c], arrays[c]->data(), arrays[c]->size());
    outs[c].close();
  }
  return 0;
}

int runStoreAttDisp(CommandContext& context) {
  Args& args = context.args;
  const char* meshPath = args.str(2);
  const char* standardPath = args.str(3);
  Solid& standard = context.readMesh(8, 3);
  Solid& mesh = context.readMesh(1, 2);
  const bool magnitude = commandIs(context, "-store_att_disp2");
  const bool signedMagnitude = commandIs(context, "-store_att_disp3");
  std::vector<float> values = perVertexArray(mesh);
  // The loop below projects on the normals of the standard, so they have to be brought up to date
  // first.
  standard.UpdateNormals();
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
    const Vertex* v = it.value();
    const Vertex* s = partnerVertex(standard, *v, meshPath, standardPath);
    const Point d = v->point - s->point;
    // The dot product keeps the part of the displacement along the standard's normal. For d = (3,
    // 0, 4) and normal (0, 0, -1) it is -4, which -store_att_disp stores; -store_att_disp2 stores
    // the length 5 and -store_att_disp3 stores -5.
    const double normal = d * s->normal;
    double value = normal;
    if (magnitude) value = d.norm();
    // The test is strict, so a displacement lying wholly across the normal gets the negative sign.
    if (signedMagnitude) value = normal > 0 ? d.norm() : -d.norm();
    values[i] = static_cast<float>(value);
  }
  std::printf("thru main loop\n");
  writeRawFile(args.str(4), values);
  return 0;
}

int runDisplacementTable(CommandContext& context) {
  Args& args = context.args;
  // The word is registered unchecked, so the handler itself asks for the arguments up to the table
  // path before it reads a mesh.
  args.require(3);
  const char* standardPath = args.str(2);
  Solid& standard = context.readMesh(8, 2);
  standard.UpdateNormals();
  const int last = args.count() - 1;
  // Line 0 is the header, line k the k-th standard vertex in id order.
  std::vector<std::string> lines(static_cast<std::size_t>(standard.numVertices()) + 1, " ");
  for (int a = 4; a <= last; ++a) {
    const char* shapePath = args.str(a);
    // Declared inside the loop, so each shape is released before the next is read and only the
    // standard stays loaded throughout.
    Solid shape;
    // Row k pairs the k-th vertex of the shape with the k-th of the standard.
    context.readMeshInto(shape, a);
    std::printf("on shape = %i\n", a + 1);
    lines[0] += shapePath;
    // Commas go between columns only; the last shape adds none, in the header and in the rows
    // alike.
    if (a != last) lines[0] += ",";
    std::size_t row = 1;
    for (AVL::TreeIterator<Vertex> it(shape.vertices); !it.end(); ++it, ++row) {
      const Vertex* v = it.value();
      const Vertex* s = partnerVertex(standard, *v, shapePath, standardPath);
      lines[row] += formatString("%lf", (v->point - s->point) * s->normal);
      if (a != last) lines[row] += ",";
    }
  }
  // Created last, so that an unreadable shape leaves no table behind.
  OpenFile out = openFile(args.str(3), "w");
  // The buffer has to be set before the first write to the stream. A failure is only reported,
  // since the table can still be written with the default buffer.
  if (std::setvbuf(out.get(), nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 5311);
  for (const std::string& line : lines) std::fprintf(out.get(), "%s\n", line.c_str());
  out.close();
  return 0;
}

int runStoreAttArea(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  std::vector<float> values = perVertexArray(mesh);
  // The curvature traits carry the mixed vertex areas and stay on the mesh.
  Tessary::DiscreteCurvature curvature(&mesh);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
    values[i] =
        static_cast<float>(Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(it.value()).area);
  writeRawFile(args.str(3), values);
  return 0;
}

int runStoreAttCurv(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  std::vector<float> first = perVertexArray(mesh);
  std::vector<float> second = perVertexArray(mesh);
  Tessary::DiscreteCurvature curvature(&mesh);
  // Has to run before the loop, which reads k1 and k2 from the vertex traits. runStoreAttArea
  // needs only the areas and does without it.
  curvature.Compute_Principal();
  const bool principal = commandIs(context, "-store_att_curv2");
  const bool absolute = commandIs(context, "-store_att_curv3");
  const bool shape = commandIs(context, "-store_att_curv4");
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
    const auto& c = Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(it.value());
    const double kmax = c.k1;
    const double kmin = c.k2;
    // Mean and Gaussian curvature are the defaults, kept when none of the three flags below is
    // set, as for plain -store_att_curv.
    double a = c.mean;
    double b = c.gauss;
    if (principal) {
      a = kmin;
      b = kmax;
    } else if (absolute) {
      // Orders the pair by size without sign: kmax = 1 and kmin = -3 give a = 1 and b = 3, so the
      // first file takes its value from kmax here.
      a = std::fabs(kmax) < std::fabs(kmin) ? std::fabs(kmax) : std::fabs(kmin);
      b = std::max(std::fabs(kmax), std::fabs(kmin));
    } else if (shape) {
      // Root mean square of the two principal curvatures: 3 and 1 give the square root of 5, about
      // 2.236.
      a = std::sqrt((kmax * kmax + kmin * kmin) * 0.5);
      // The factor is 2 / pi, which brings the angle into the range -1 to 1 as long as kmax is not
      // below kmin. Curvatures 1 and 0 give 0.5, and 1 and -1 give 0. Equal curvatures need no
      // special case, because atan2 accepts a zero second argument: 2 and 2 give 1.
      b = 0.6366197723675814 * std::atan2(kmax + kmin, kmax - kmin);
    }
    first[i] = static_cast<float>(a);
    second[i] = static_cast<float>(b);
  }
  OpenFile outs[2] = {openFile(args.str(3), "wb"), openFile(args.str(4), "wb")};
  writeFloats(outs[0], first.data(), first.size());
  writeFloats(outs[1], second.data(), second.size());
  outs[0].close();
  outs[1].close();
  return 0;
}

// The voxel step of the signed-distance volume: mean edge length / 0.3.
constexpr double kRadialRatio = 0.3;

// Works like runStoreAttRad, but measures from the deepest point inside the surface instead of the
// center of mass. The point is found in two stages: a coarse search over a voxel volume, then a
// refinement on the mesh itself.
int runRadialAttribute(CommandContext& context) {
  Args& args = context.args;
  // Every argument is there before any file is read.
  args.require(3);
  const char* path = args.str(2);
  Solid& mesh = context.readMesh(1, 2);
  // Without faces there is no inside to find a deepest point in.
  if (mesh.numFaces() == 0) Tessary::refuseInput("%s holds no faces\n", path);
  // Inside and outside are defined only for a closed surface, so this comes before the
  // signed-distance volume is built.
  requireClosedSurface(mesh, path);
  // Tested with the same ratio that the volume is built with below; the two must stay equal for
  // the test to mean anything.
  if (!Tessary::fittedGridUsable(mesh, kRadialRatio))
    Tessary::refuseInput("cannot fit a voxel grid to %s with edge ratio %g\n", path, kRadialRatio);
  OpenFile out = openFile(args.str(3), "wb");
  std::vector<float> values = perVertexArray(mesh);
  Tessary::Volume volume(&mesh, kRadialRatio);
  const Point voxel = volume.findMaxSD(false);
  // The voxel means something only if the search met an inside point, so the flag is checked
  // before the refinement starts from it.
  if (!volume.found_inside) Tessary::refuseInput("found no point inside %s\n", path);
  // The best voxel is deepest only to within a voxel, a few edges here.
  const Point c = Tessary::refineDeepestPoint(mesh, voxel, volume.grid.dx);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
    values[i] = static_cast<float>((it.value()->point - c).norm());
  writeFloats(out, values.data(), values.size());
  out.close();
  return 0;
}

}  // namespace

GroupWords vertexMeasureWords() {
  // Usage texts shared by the words of a family.
  const UsageText storeAttDispUsage = {
      fmt("usage: %s %s [input mesh].m [input standard mesh].m [displacement].raw\n")};

  const UsageText storeAttCurvUsage = {
      fmt("usage: %s -store_att_curv [input mesh].m [mean curvature].raw "
          "[Gaussian curvature].raw\n"),
      fmt("usage: %s -store_att_curv2 [input mesh].m [minimum curvature].raw "
          "[maximum curvature].raw\n"),
      fmt("usage: %s -store_att_curv3 [input mesh].m [minimum absolute principal].raw "
          "[maximum absolute principal].raw\n"),
      fmt("usage: %s -store_att_curv4 [input mesh].m [curvedness].raw [shape index].raw\n")};

  const std::vector<Param> storeAttDispArgs = {input(FileKind::Mesh, "mesh"),
                                               input(FileKind::Mesh, "standard mesh"),
                                               output(FileKind::VertexArray, "output raw")};
  const std::vector<Param> storeAttCurvArgs = {input(FileKind::Mesh, "mesh"),
                                               output(FileKind::VertexArray, "first raw"),
                                               output(FileKind::VertexArray, "second raw")};

  GroupWords w(CommandGroup::VertexMeasure);
  // The numbers given to checked words here equal the index of the last required argument, such as
  // 3 for one mesh and one output.
  w.checked(74, "-store_att_rad", 3,
            {fmt("usage: %s -store_att_rad [input mesh].m [distance to mass center].raw\n")},
            runStoreAttRad)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::VertexArray, "output raw")});
  w.checked(75, "-store_att_disp_xyz", 6,
            {fmt("usage: %s -store_att_disp_xyz [input mesh].m [input standard mesh].m "
                 "[disp_x].raw [disp_y].raw [disp_z].raw\n")},
            runStoreAttDispXyz)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::Mesh, "standard mesh"),
             output(FileKind::VertexArray, "x raw"), output(FileKind::VertexArray, "y raw"),
             output(FileKind::VertexArray, "z raw")})
      .comparedByVertex("mesh", "standard mesh", Tessary::OpenGrid::First);
  w.checked(76, "-store_att_disp", 4, storeAttDispUsage, runStoreAttDisp)
      .args(storeAttDispArgs)
      .comparedByVertex("mesh", "standard mesh", Tessary::OpenGrid::First);
  // The family words reuse the handler, usage and parameters of the plain word. The handler
  // compares the typed word with literal names, so renaming a word here means changing the
  // matching commandIs call too.
  w.checked(77, "-store_att_disp2", 4, storeAttDispUsage, runStoreAttDisp)
      .family("-store_att_disp")
      .args(storeAttDispArgs)
      .comparedByVertex("mesh", "standard mesh", Tessary::OpenGrid::First);
  w.checked(78, "-store_att_disp3", 4, storeAttDispUsage, runStoreAttDisp)
      .family("-store_att_disp")
      .args(storeAttDispArgs)
      .comparedByVertex("mesh", "standard mesh", Tessary::OpenGrid::First);
  w.checked(79, "-store_att_area", 3,
            {fmt("usage: %s -store_att_area [input mesh].m [vertex area].raw\n")}, runStoreAttArea)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::VertexArray, "output raw")});
  w.checked(80, "-store_att_curv", 4, storeAttCurvUsage, runStoreAttCurv).args(storeAttCurvArgs);
  w.checked(81, "-store_att_curv2", 4, storeAttCurvUsage, runStoreAttCurv)
      .family("-store_att_curv")
      .args(storeAttCurvArgs);
  w.checked(82, "-store_att_curv3", 4, storeAttCurvUsage, runStoreAttCurv)
      .family("-store_att_curv")
      .args(storeAttCurvArgs);
  w.checked(83, "-store_att_curv4", 4, storeAttCurvUsage, runStoreAttCurv)
      .family("-store_att_curv")
      .args(storeAttCurvArgs);
  // Registered without a usage text or an argument minimum; the handler calls args.require(3)
  // itself.
  w.unchecked(84, "-radial_attribute", runRadialAttribute)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::VertexArray, "output raw")});
  // The shapes come last as an open list, after the output, so the table path stays at argument 3
  // however many shapes follow from argument 4 on.
  w.unchecked(86, "-displacement_table", runDisplacementTable)
      .args({input(FileKind::Mesh, "standard mesh"), output(FileKind::Report, "output text"),
             list(input(FileKind::Mesh, "shape mesh"))})
      .comparedByVertex("standard mesh", "shape mesh");
  return w;
}

}  // namespace gyrant
