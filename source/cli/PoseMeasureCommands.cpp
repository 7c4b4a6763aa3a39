/*
 * Implements the command words that measure meshes and those that move, scale, turn or mirror
 * them, and builds the table that makes the words known. poseMeasureWords ties each word to a run
 * function and declares its arguments; several words can share one run function, which then asks
 * commandIs which of them was given. A run function reads a mesh into a numbered slot of the
 * context from a numbered argument, so readMesh(2, 3) fills slot 2 from args.str(3). The refusals
 * coded here come before the result is opened for writing, and that order has to stay.
 */
#include "cli/PoseMeasureCommands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/FileKinds.h"
#include "cli/OrientationSupport.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/Matrix4x4.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "curves/ucfmesh.h"
#include "harmonics/SphereGridOrder.h"
#include "harmonics/SphereGridSignals.h"
#include "mesh/HalfTurnRisk.h"
#include "mesh/PrincipalFrame.h"
#include "mesh/io/MeshReading.h"
#include "volume/AnalyzeHeader.h"
#include "volume/Grid3D.h"
#include "volume/TransformFiles.h"
#include "volume/Volume.h"

namespace gyrant {

using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// One measure a line into a new text file ("%lf\n" where that keeps its
// digits).
void writeOneValue(const char* path, double value) {
  // Mode "w" empties an existing file as it opens. Callers pass the finished measure as an
  // argument, so a refusal while measuring comes before the old contents are lost.
  OpenFile out = openFile(path, "w");
  std::fprintf(out.get(), "%s\n", Tessary::measureText(value).c_str());
  out.close();
}

// A scale factor that would turn a mesh into NaN or infinity is refused.
void requireFiniteScale(double scale, const char* path, const char* what, double target) {
  // Callers run this before writeMesh. An infinite scale comes from dividing by a zero measure, a
  // NaN from 0/0 or from a root of a negative ratio; isfinite catches both.
  if (!std::isfinite(scale)) Tessary::refuseInput("cannot scale %s to %s %g\n", path, what, target);
}

// Writes a 4x4 matrix that is the identity but for its last column, the place where
// transformVertices reads the translation, so the output can serve as the matrix file of
// -transform.
int runMassCenterTranslation(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Solid& mesh = context.readMesh(1, 2);
  Point c = mesh.center_mass();
  OpenFile out = openFile(args.str(3), "w");
  c.print();
  // The print above comes before the sign changes, so both words show the center itself on the
  // console. For a center of (2, -1, 5) the inverse word writes the column -2, 1, -5, which
  // carries the center to the origin.
  if (commandIs(context, "-mass_center_inv_trans")) c = c * -1.0;
  std::fprintf(out.get(), "1.0 0.0 0.0 %s\n", Tessary::measureText(c.x).c_str());
  std::fprintf(out.get(), "0.0 1.0 0.0 %s\n", Tessary::measureText(c.y).c_str());
  std::fprintf(out.get(), "0.0 0.0 1.0 %s\n", Tessary::measureText(c.z).c_str());
  std::fprintf(out.get(), "0.0 0.0 0.0 1.0\n");
  out.close();
  return 0;
}

// An open surface encloses nothing: its signed sum moves with the origin.
// Every word that measures an enclosed volume refuses one alike.
int runPrintVolume(CommandContext& context) {
  Solid& mesh = context.readMesh(1, 2);
  // Orientation is tested before closedness, so a mesh that fails both is refused for its
  // orientation. Both tests must precede volume(), whose signed sum means an enclosed volume only
  // when they hold.
  requireAgreeingFaces(mesh, context.args.str(2));
  requireClosedSurface(mesh, context.args.str(2));
  std::printf("volume = %s\n", Tessary::measureText(mesh.volume()).c_str());
  return 0;
}

// An area needs no enclosed space, so this goes through noteOpenSurface and not through the two
// requirements that the volume words make.
int runPrintArea(CommandContext& context) {
  Solid& mesh = context.readMesh(1, 2);
  noteOpenSurface(mesh, context.args.str(2));
  std::printf("area = %s\n", Tessary::measureText(mesh.surfaceArea()).c_str());
  return 0;
}

int runStoreVolume(CommandContext& context) {
  // The count is required before the mesh is read, so that a missing output path shows up before
  // any work is done.
  context.args.require(3);
  Solid& mesh = context.readMesh(1, 2);
  requireAgreeingFaces(mesh, context.args.str(2));
  requireClosedSurface(mesh, context.args.str(2));
  writeOneValue(context.args.str(3), mesh.volume());
  return 0;
}

int runStoreArea(CommandContext& context) {
  context.args.require(3);
  Solid& mesh = context.readMesh(1, 2);
  writeOneValue(context.args.str(3), mesh.surfaceArea());
  return 0;
}

// Writes two values on one line, parted by a tab: the second volume minus the first, then that
// difference over the first. Volumes of 100 and 90 give -10 and about -0.1, so the order of the
// meshes sets the sign.
int runStoreVolDiff(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  Solid& first = context.readMesh(1, 2);
  requireAgreeingFaces(first, args.str(2));
  requireClosedSurface(first, args.str(2));
  Solid& second = context.readMesh(2, 3);
  requireAgreeingFaces(second, args.str(3));
  requireClosedSurface(second, args.str(3));
  // Both volumes are narrowed to float before they are subtracted, so the written digits are those
  // of single precision. A volume too small for a float, such as 1e-50, becomes 0 here and is
  // refused below as empty.
  const float va = static_cast<float>(first.volume());
  const float vb = static_cast<float>(second.volume());
  // The relative difference has no value against an empty volume.
  if (va == 0.0f) Tessary::refuseInput("%s encloses no volume\n", args.str(2));
  const float d = vb - va;
  const float ratio = d / va;
  OpenFile out = openFile(args.str(4), "w");
  std::fprintf(out.get(), "%s\t%s\n", Tessary::measureText(d).c_str(),
               Tessary::measureText(ratio).c_str());
  out.close();
  return 0;
}

// The first mesh only lends its area; the second is resized and written. The optional fifth
// argument receives the scale as a matrix.
int runEqualizeArea(CommandContext& context) {
  Args& args = context.args;
  const double area = context.readMesh(1, 2).surfaceArea();
  Solid& mesh = context.readMesh(2, 3);
  // The resize changes the mesh in memory and returns its factor, so the check can only follow it;
  // it still stands between a useless factor and the output file.
  const double scale = mesh.resize_by_area(area);
  requireFiniteScale(scale, args.str(3), "area", area);
  writeMesh(mesh, args.str(4));
  if (args.count() > 5) {
    OpenFile out = openFile(args.str(5), "w");
    // Only three rows are looped over, so the fourth column never meets row == col and the
    // translation stays zero. A scale of 2 gives the rows 2 0 0 0, 0 2 0 0 and 0 0 2 0, and the
    // fixed last row follows.
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 4; ++col) {
        if (row == col)
          std::fprintf(out.get(), "%s ", Tessary::measureText(scale).c_str());
        else
          std::fprintf(out.get(), "0.0 ");
      }
      std::fprintf(out.get(), "\n");
    }
    std::fprintf(out.get(), "0.0 0.0 0.0 1.0\n");
    out.close();
  }
  return 0;
}

// The number takes the place of the standard mesh at argument 2, which keeps the mesh to resize at
// argument 3 and the output at 4, as in runEqualizeArea. Slot 1 stays unused.
int runEqualizeAreaNum(CommandContext& context) {
  Args& args = context.args;
  const double area = args.real(2);
  Solid& mesh = context.readMesh(2, 3);
  requireFiniteScale(mesh.resize_by_area(area), args.str(3), "area", area);
  writeMesh(mesh, args.str(4));
  return 0;
}

// Scales the second mesh about its own center of mass until its volume matches the first. Both
// meshes must pass the orientation and closedness tests, since the ratio of their volumes sets the
// scale.
int runEqualizeVolume(CommandContext& context) {
  Args& args = context.args;
  Solid& standard = context.readMesh(1, 2);
  requireAgreeingFaces(standard, args.str(2));
  requireClosedSurface(standard, args.str(2));
  const double target = standard.volume();
  Solid& mesh = context.readMesh(2, 3);
  requireAgreeingFaces(mesh, args.str(3));
  requireClosedSurface(mesh, args.str(3));
  const double own = mesh.volume();
  const Point c = mesh.center_mass();
  // Volume grows with the cube of length, hence the cube root: a target of 80 against 10 is a
  // ratio of 8 and a scale of about 2. Volumes of opposite sign give a negative ratio, for which
  // pow returns NaN, and an empty mesh to resize divides by zero; the next line refuses both.
  const double scale = std::pow(target / own, 0.3333333333333333);
  requireFiniteScale(scale, args.str(3), "volume", target);
  // The center c was taken before the loop and must stay fixed while the vertices move. Scaling
  // the offset from it leaves the center in place: a vertex 3 away ends 6 away at a scale of 2.
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    v->point = c + (v->point - c) * scale;
  }
  writeMesh(mesh, args.str(4));
  return 0;
}

// Takes its angles either from three arguments or from a text file, then turns the mesh and writes
// it. The output path sits at argument 6 in the first form and at 4 in the second.
int runRotate(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  double alpha, beta, gamma;
  // The count includes the program name and the word, so more than 6 means that argument 6 exists:
  // mesh at 2, angles at 3 to 5, output at 6.
  if (args.count() > 6) {
    alpha = args.real(3);
    beta = args.real(4);
    gamma = args.real(5);
  } else {
    const char* anglePath = args.str(3);
    std::FILE* file = Tessary::openInputFile(anglePath, "r");
    if (file == nullptr) {
      // errno is copied at once, because later library calls may overwrite it before the message
      // is built.
      const int why = errno;
      // A file the input check refused was named with its reason already.
      if (Tessary::inputFileProblem(anglePath) != nullptr) Tessary::endRun(1);
      Tessary::refuseInput("error opening angle file %s\n",
                           Tessary::openCause(anglePath, why).c_str());
    }
    if (Tessary::fileIsEmpty(file)) {
      std::fclose(file);
      Tessary::refuseInput("%s\n", Tessary::fileIs(anglePath, "empty").c_str());
    }
    Tessary::FieldReader fields(file);
    double* angles[3] = {&alpha, &beta, &gamma};
    Tessary::FieldReader::Result got = Tessary::FieldReader::Read;
    // Reading stops at the first result other than Read, so all three angles are set only when got
    // is still Read after the loop. The tests below rely on this: a file holding just "10 20"
    // fails on its third number and is refused before any angle is used. Anything after the third
    // number is not looked at.
    for (int k = 0; k < 3 && got == Tessary::FieldReader::Read; ++k)
      got = fields.number(*angles[k]);
    std::fclose(file);
    if (got == Tessary::FieldReader::NotNumber)
      Tessary::refuseInput("%s", fields.notNumberMessage(args.str(3)).c_str());
    if (got != Tessary::FieldReader::Read)
      Tessary::refuseInput("%s holds fewer than three angles\n", args.str(3));
  }
  // A product of rotations is undone by the inverse turns in reverse order, so (10, 20, 30)
  // becomes (-30, -20, -10). Swapping the outer angles this way relies on EulerRotate turning
  // about the same axis for its first and last angle.
  if (commandIs(context, "-inverserotate"))
    mesh.EulerRotate(-gamma, -beta, -alpha, 3);
  else
    mesh.EulerRotate(alpha, beta, gamma, 3);
  writeMesh(mesh, args.str(args.count() > 6 ? 6 : 4));
  return 0;
}

// Writes the mean distance between matching vertices, weighted by the area around them in both
// meshes. Vertices are matched through partnerVertex and faces by id, so the two meshes must share
// their numbering.
int runShapeDistance(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  const char* firstPath = args.str(2);
  const char* secondPath = args.str(3);
  Solid& first = context.readMesh(1, 2);
  Solid& second = context.readMesh(2, 3);
  double weights = 0.0;
  double sum = 0.0;
  for (AVL::TreeIterator<Vertex> it(first.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Vertex* w = partnerVertex(second, *v, firstPath, secondPath);
    const double d = (v->point - w->point).norm();
    double a1 = 0.0;
    double a2 = 0.0;
    // Sums the faces around v in the first mesh and the faces with the same ids in the second. The
    // product of the two sums is the weight, so a vertex without faces, or with no area around it
    // in either mesh, adds nothing to the mean.
    forEachFaceAround(v, [&](Tessary::Face* f) {
      a1 += f->area();
      const Tessary::Face* g = second.idFace(f->id);
      if (g == nullptr)
        Tessary::refuseInput("face %d of %s has no partner in %s\n", f->id, firstPath, secondPath);
      a2 += g->area();
    });
    const double weight = a1 * a2;
    weights += weight;
    sum += weight * d;
  }
  // Without any area the weighted mean is 0/0.
  if (!(weights > 0.0))
    Tessary::refuseInput("no area to weigh the distance between %s and %s\n", firstPath,
                         secondPath);
  // Dividing by the summed weights makes this a mean: distances 1 and 3 with weights 2 and 6 give
  // (2 + 18) / 8 = 2.5.
  writeOneValue(args.str(4), sum / weights);
  return 0;
}

int runAlignPrincipal(CommandContext& context) {
  Solid& mesh = context.readMesh(1, 2);
  // The frame and the risk are taken from the mesh as read, so both calls must come before
  // align_main_axes changes it.
  const Tessary::PrincipalFrame frame = Tessary::principalFrame(mesh);
  const Tessary::HalfTurnRisk risk = Tessary::halfTurnRisk(mesh, frame);
  mesh.align_main_axes();
  if (mesh.numFaces() > 0) {
    // Along the aligned mesh's x, y and z: positive but on the axis that
    // gave way, and on an axis too near symmetric to decide, as it comes.
    std::printf("margins along x, y, z (third over second moment): %s %s %s\n",
                Tessary::measureText(frame.moment[0]).c_str(),
                Tessary::measureText(frame.moment[1]).c_str(),
                Tessary::measureText(frame.moment[2]).c_str());
    // The fields about, least and second index both the letters "xyz" and frame.moment, so they
    // have to lie in 0 to 2. The share is a fraction and is printed as a percentage: 0.25 shows as
    // 25.0 %.
    if (risk.share > 0) {
      const char axis[] = "xyz";
      Tessary::tellInputProblem(
          "%s: a small change of shape could turn this pose half round about %c: the margins "
          "along %c and %c, %g and %g, lie %g from deciding otherwise, and a bump or a dent a "
          "tenth of the radius of the sphere of the surface's area high (%g) turns the pose, or "
          "all but turns it, at %.1f %% of the surface; to lay a subject on a template whatever "
          "its sides, use -align_rigid\n",
          context.args.str(2), axis[risk.about], axis[risk.least], axis[risk.second],
          frame.moment[risk.least], frame.moment[risk.second], risk.gap, risk.height,
          100 * risk.share);
    }
  }
  writeMesh(mesh, context.args.str(3));
  return 0;
}

int runMeshStats(CommandContext& context) {
  const char* path = context.args.str(2);
  Solid mesh;
  // Read as every mesh word reads its mesh: any format the readers know.
  context.readMeshInto(mesh, 2);
  // Ranges over no elements have no value.
  if (mesh.numFaces() == 0) Tessary::refuseInput("%s holds no faces\n", path);

  // The flag makes the first face set both ends of the range. Without it the starting 0.0 would
  // stay the minimum for good, since no area is below it; the edge lengths below are handled the
  // same way.
  double minArea = 0.0, maxArea = 0.0;
  bool firstFace = true;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const double a = it.value()->area();
    if (firstFace || a < minArea) minArea = a;
    if (firstFace || a > maxArea) maxArea = a;
    firstFace = false;
  }
  double minLength = 0.0, maxLength = 0.0;
  bool firstEdge = true;
  for (AVL::TreeIterator<Tessary::Edge> it(mesh.edges); !it.end(); ++it) {
    const double l = it.value()->length();
    if (firstEdge || l < minLength) minLength = l;
    if (firstEdge || l > maxLength) maxLength = l;
    firstEdge = false;
  }
  std::printf("triangle area range: %g, %g\n", minArea, maxArea);
  // The division is sound because a mesh without faces was refused above.
  std::printf("average triangle area %g\n", mesh.surfaceArea() / mesh.numFaces());
  std::printf("edge length range: %g, %g\n", minLength, maxLength);
  return 0;
}

int runTestVertexMap(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  Point p(args.real(2), args.real(3), args.real(4));
  // The bandwidth-16 grid; a point without a direction leaves the zeros.
  // The map is made in the transform's row order and written in vertex
  // order, value i at vertex i + 1 of the regular sphere.
  std::vector<double> grid(1024, 0.0), map(1024);
  VertexDistMap(p, 16, grid.data());
  // Entry i of the output is fetched from the grid position that transformIndex gives for vertex
  // order, so the reordering needs a second array and cannot be done in place. The size 1024 is (2
  // * 16) squared; it and the 16 passed to both calls must change together.
  for (int i = 0; i < 1024; ++i) map[i] = grid[Tessary::transformIndex(i, 16)];
  const char* path = "testVertexMap.raw";
  // The file has a fixed name and lands in the working directory, where a second run replaces it.
  // It holds bare doubles in the machine's own byte order, without a header, hence the binary
  // mode.
  OpenFile out = openFile(path, "wb");
  if (std::fwrite(map.data(), sizeof(double), map.size(), out.get()) != map.size())
    Tessary::outputFailed(path);
  out.close();
  return 0;
}

}  // namespace

// ---- Transforms and mirrors of meshes and curve sets ----
namespace {

// The line number the matrix reader prints when it cannot set its buffer.
constexpr int kTransformBufferLine = 6911;

// q = M (x, y, z, 1) in single precision, each row summed from the left; the
// point becomes (q0/q3, q1/q3, q2/q3).
void transformVertices(Solid& mesh, const Tessary::Matrix4x4& M) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const float z = static_cast<float>(p.z);
    float q[4];
    // All four rows are computed from the copies x, y and z before p is replaced. A last row of 0
    // 0 0 1 makes q[3] equal 1 and the division changes nothing, while 0 0 0 2 halves the
    // transformed point.
    for (int r = 0; r < 4; ++r) q[r] = ((M[r][0] * x + M[r][1] * y) + M[r][2] * z) + M[r][3];
    p = Point(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
  }
}

// Serves both transform words: each route reads its input, then the matrix, inverts and prints the
// matrix if asked, moves the vertices and writes in the format it read.
int runTransform(CommandContext& context) {
  Args& args = context.args;
  // -inv counts only right after the output.
  const std::vector<int> invPlaces = args.optionPlaces("-inv");
  // The empty test must come first, because front() on an empty vector is undefined. The 5 is the
  // argument after the output path and matches the place given to options() in the table.
  const bool inverse = !invPlaces.empty() && invPlaces.front() == 5;
  const char* matrixPath = args.str(3);
  // Curves are held in a local ucfmesh and not in a context slot. It can be passed as a Solid,
  // which is why one transformVertices serves both routes.
  if (commandIs(context, "-transform_ucf")) {
    Tessary::ucfmesh curves;
    curves.read_ucf(args.str(2));
    Tessary::Matrix4x4 M = Tessary::readMatrixFile(matrixPath, kTransformBufferLine);
    if (inverse) {
      M = Tessary::invertTransform(M, matrixPath);
      std::printf("\ninverse:\n");
      M.output();
    }
    transformVertices(curves, M);
    curves.write_ucf(args.str(4));
    return 0;
  }
  Solid& mesh = context.readMesh(1, 2);
  Tessary::Matrix4x4 M = Tessary::readMatrixFile(matrixPath, kTransformBufferLine);
  if (inverse) {
    M = Tessary::invertTransform(M, matrixPath);
    std::printf("\ninverse:\n");
    M.output();
  }
  transformVertices(mesh, M);
  writeMesh(mesh, args.str(4));
  return 0;
}

// A name ending in "ucf" is a curve file (namesCurveSet); any other is left
// to the mesh reader.
int runReflect(CommandContext& context) {
  Args& args = context.args;
  const char* input = args.str(2);
  const char* output = args.str(3);
  // The input's name alone decides how the file is read and also how the result is written; the
  // output's name is not consulted.
  const bool curve = namesCurveSet(input);
  Tessary::ucfmesh curves;
  if (curve)
    curves.read_ucf(input);
  else
    context.readMesh(1, 2);
  Solid& mesh = curve ? static_cast<Solid&>(curves) : context.mesh(1);

  Tessary::Grid3D grid;
  // The header only supplies the bounds of the box. Without one, the bounds of the default-built
  // grid place the mirror plane.
  if (args.count() > 4) grid.hdr2grid(Tessary::imageFilesOf(args.str(4)).header.c_str());
  grid.print();

  const int axis = commandIs(context, "-reflect_x") ? 0 : commandIs(context, "-reflect_y") ? 1 : 2;
  // The mirror plane halves the image's box, wherever the header puts it.
  const double top = axis == 0   ? static_cast<double>(grid.xMin) + grid.xMax
                     : axis == 1 ? static_cast<double>(grid.yMin) + grid.yMax
                                 : static_cast<double>(grid.zMin) + grid.zMax;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    double& c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    // Reflection about the middle of the box is min + max - c: with bounds 0 and 255, 10 goes to
    // 245 and 127.5 stays. Since c refers to a single coordinate of the point, the other two are
    // untouched.
    c = top - c;
  }
  // A mirror turns the faces inside out.
  mesh.reverse_vertex_order();
  if (curve) {
    curves.reset_ucf_points();
    curves.print(output);
  } else {
    writeMesh(mesh, output);
  }
  return 0;
}

// Measures the volume on a voxel grid fitted to the mesh, in contrast to the signed sum over faces
// that -store_volume uses. The checks run from the mesh itself to the grid, so each can rely on
// those before it.
int runVolume(CommandContext& context) {
  Args& args = context.args;
  // Every argument is there before any file is read.
  args.require(4);
  const char* path = args.str(2);
  Solid& mesh = context.readMesh(1, 2);
  const double ratio = args.real(3);
  // Without faces, or with a boundary, there is nothing enclosed; without a
  // usable step no grid.
  if (mesh.numFaces() == 0) Tessary::refuseInput("%s holds no faces\n", path);
  requireClosedSurface(mesh, path);
  requireAgreeingFaces(mesh, path);
  if (!Tessary::fittedGridUsable(mesh, ratio))
    Tessary::refuseInput("cannot fit a voxel grid to %s with edge ratio %s\n", path, args.str(3));
  // A grid too coarse for the mesh reads a volume far too small, or 0.
  const Tessary::FittedVoxels voxels = Tessary::fittedVoxels(mesh, ratio);
  // The step is the mean edge length over the ratio, so a larger ratio means finer voxels: a mean
  // edge of 2 at ratio 4 gives voxels of 0.5, or 20 across an extent of 10. The refusal therefore
  // names a ratio to raise it to.
  if (!voxels.measures())
    Tessary::refuseInput(
        "cannot measure the volume of %s with edge ratio %s: its voxels of %g (mean edge "
        "%g / ratio) leave fewer than %g across its smallest extent, %g; a ratio of %.3g or "
        "more lays %g across it, which measures a ball within 1%%\n",
        path, args.str(3), voxels.step, mesh.average_edge_length(), Tessary::kFewestVoxelsAcross,
        voxels.smallestExtent,
        voxels.ratioLaying(mesh.average_edge_length(), Tessary::kVoxelsAcrossWithinOnePercent),
        Tessary::kVoxelsAcrossWithinOnePercent);
  Tessary::Volume volume(&mesh, ratio);
  std::printf("about to start findVolume\n");
  // findVolume runs while the argument is evaluated, before writeOneValue opens the file.
  writeOneValue(args.str(4), volume.findVolume());
  return 0;
}

}  // namespace

// Builds the table of words handled here. The count given to checked equals the index of the last
// mandatory argument, 4 for -transform and 3 for -align_principal. Argument lists start at
// argument 2, and their order must match the indexes that the run functions read.
GroupWords poseMeasureWords() {
  // Usage texts shared by the words of a family.
  const UsageText transformUsage = {
      fmt("usage: %s -transform [mesh].m [homogenous matrix].txt [output mesh].m (options)\n"),
      fmt("usage: %s -transform_ucf [curves].ucf [homogenous matrix].txt [output curves].ucf "
          "(options)\n"),
      line("options:"), line("-inv: inverse tranform")};

  const UsageText rotateUsage = {
      fmt("usage: %s %s [mesh].m [(angles).txt OR (alpha beta gamma)] "
          "[output].m\n")};

  const UsageText reflectUsage = {
      fmt("usage: %s %s [input mesh].(m,ply,off,ucf) [output mesh].(m,ucf) "
          "(analyze header).hdr\n")};

  // The two forms the usage shows: an angle file, or the three angles; any
  // other count is refused before the mesh is read, so that a slip never
  // writes over an input.
  const std::vector<Param> rotateArgs = {input(FileKind::Mesh, "mesh"),
                                         input(FileKind::EulerAngles, "Euler angles file"),
                                         output(FileKind::Mesh, "output mesh")};
  // This order is fixed by runRotate, which reads the angles from arguments 3 to 5 and the output
  // path from 6.
  const std::vector<Param> rotateAngleArgs = {input(FileKind::Mesh, "mesh"), real("alpha"),
                                              real("beta"), real("gamma"),
                                              output(FileKind::Mesh, "output mesh")};

  const std::vector<Param> reflectArgs = {input(FileKind::MeshOrCurveSet, "mesh or curve file"),
                                          output(FileKind::MeshOrCurveSet, "output"),
                                          optional(input(FileKind::Image, "Analyze header"))};

  GroupWords w(CommandGroup::PoseMeasure);
  // The side file's name repeats the literal in runTestVertexMap; the two must be changed
  // together.
  w.unchecked(117, "-testVertexMap", runTestVertexMap)
      .args({real("x"), real("y"), real("z")})
      .sideFiles({{"testVertexMap.raw", FileKind::GridArray}});
  w.unchecked(118, "-mass_center_translation", runMassCenterTranslation)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::Matrix, "output matrix file")});
  // Shares its run function with the word above, which tells the two apart by this exact spelling.
  // The same holds for -transform_ucf, -inverserotate, -reflect_x and -reflect_y.
  w.unchecked(119, "-mass_center_inv_trans", runMassCenterTranslation)
      .family("-mass_center_translation")
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::Matrix, "output matrix file")});
  w.checked(120, "-transform", 4, transformUsage, runTransform)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::Matrix, "matrix text file"),
             output(FileKind::Mesh, "output mesh")})
      .options(5, {flag("-inv")});
  w.checked(121, "-transform_ucf", 4, transformUsage, runTransform)
      .family("-transform")
      .args({input(FileKind::CurveSet, "curve file"), input(FileKind::Matrix, "matrix text file"),
             output(FileKind::CurveSet, "output curve file")})
      .options(5, {flag("-inv")});
  w.unchecked(142, "-printvolume", runPrintVolume).args({input(FileKind::Mesh, "mesh")});
  w.unchecked(143, "-printarea", runPrintArea).args({input(FileKind::Mesh, "mesh")});
  w.unchecked(144, "-store_volume", runStoreVolume)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::Report, "output text file")});
  w.unchecked(145, "-store_area", runStoreArea)
      .args({input(FileKind::Mesh, "mesh"), output(FileKind::Report, "output text file")});
  w.unchecked(146, "-store_vol_diff", runStoreVolDiff)
      .args({input(FileKind::Mesh, "first mesh"), input(FileKind::Mesh, "second mesh"),
             output(FileKind::Report, "output text file")});
  // The optional matrix becomes argument 5, the one runEqualizeArea looks for when the count
  // exceeds 5.
  w.checked(147, "-equalizearea", 4,
            {fmt("usage: %s -equalizearea [standard input].m [input to resize].m "
                 "[output].m (tranform).txt\n")},
            runEqualizeArea)
      .args({input(FileKind::Mesh, "standard mesh"), input(FileKind::Mesh, "mesh to resize"),
             output(FileKind::Mesh, "output mesh"),
             optional(output(FileKind::Matrix, "output matrix text file"))});
  w.checked(148, "-equalizearea_num", 4,
            {fmt("usage: %s -equalizearea_num [desired_area (float)] "
                 "[input to resize].m [output].m\n")},
            runEqualizeAreaNum)
      .args({real("desired area").above(0), input(FileKind::Mesh, "mesh to resize"),
             output(FileKind::Mesh, "output mesh")});
  w.checked(149, "-equalizevolume", 4,
            {fmt("usage: %s -equalizevolume [standard input].m [input to resize].m "
                 "[output].m\n")},
            runEqualizeVolume)
      .args({input(FileKind::Mesh, "standard mesh"), input(FileKind::Mesh, "mesh to resize"),
             output(FileKind::Mesh, "output mesh")});
  // The threshold of 6 is the one runRotate tests with args.count() > 6, so the declared arguments
  // and the ones read switch form together.
  w.checked(150, "-rotate", 4, rotateUsage, runRotate)
      .args(rotateArgs)
      .argsWhenCountAbove(6, rotateAngleArgs);
  w.checked(151, "-inverserotate", 4, rotateUsage, runRotate)
      .family("-rotate")
      .args(rotateArgs)
      .argsWhenCountAbove(6, rotateAngleArgs);
  // The two names passed to comparedByVertex repeat the labels in the argument list above it and
  // have to stay equal to them.
  w.unchecked(152, "-shapedistance", runShapeDistance)
      .args({input(FileKind::Mesh, "first mesh"), input(FileKind::Mesh, "second mesh"),
             output(FileKind::Report, "output text file")})
      .comparedByVertex("first mesh", "second mesh", Tessary::OpenGrid::First);
  w.checked(153, "-align_principal", 3,
            {fmt("usage: %s -align_principal [input mesh].(m,ply,off) "
                 "[output mesh].m\n")},
            runAlignPrincipal)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  // The ratio is declared above zero because the voxel step is the mean edge length divided by it.
  w.unchecked(155, "-volume", runVolume)
      .args({input(FileKind::Mesh, "mesh"), real("edge ratio").above(0),
             output(FileKind::Report, "output text file")});
  w.checked(162, "-reflect_x", 3, reflectUsage, runReflect).args(reflectArgs);
  w.checked(163, "-reflect_y", 3, reflectUsage, runReflect).family("-reflect_x").args(reflectArgs);
  // The z axis is what runReflect falls back to when the word is neither -reflect_x nor
  // -reflect_y, so another word sharing this function needs its own test there.
  w.checked(164, "-reflect_z", 3, reflectUsage, runReflect).family("-reflect_x").args(reflectArgs);
  w.unchecked(167, "-meshstats", runMeshStats).args({input(FileKind::Mesh, "mesh")});
  return w;
}

}  // namespace gyrant
