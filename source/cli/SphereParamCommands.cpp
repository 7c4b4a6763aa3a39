#include "cli/SphereParamCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/InputFile.h"
#include "core/Matrix4x4.h"
#include "core/RunEnd.h"
#include "mesh/io/MeshReading.h"
#include "spheremap/CM_CG0.h"
#include "spheremap/ConformalPositions.h"
#include "spheremap/ConformalTraits.h"
#include "spheremap/FoldRepair.h"
#include "spheremap/MapChecks.h"
#include "spheremap/Optimizer.h"
#include "spheremap/SphereDescent.h"
#include "spheremap/SphereMap.h"
#include "volume/TransformFiles.h"

namespace gyrant {

using Tessary::endRun;
using Tessary::Face;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// The .m stream reader over the file at `path`; a file that cannot be opened
// or read ends the run naming it.
void readMeshStream(Solid& mesh, const char* path) {
  if (!Tessary::readMStreamFile(mesh, path, std::ios::binary)) Tessary::endRun(1);
}

// Standard output and error sent nowhere while it lives: a surface read a
// second time must not repeat the lines (banners, warnings) of its first
// reading. Where they cannot be redirected, they are left as they are.
class Silenced {
 public:
  Silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    out_ = dup(1);
    err_ = dup(2);
    const bool quiet =
        null >= 0 && out_ >= 0 && err_ >= 0 && dup2(null, 1) >= 0 && dup2(null, 2) >= 0;
    if (null >= 0) close(null);
    if (!quiet) restore();
  }
  ~Silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    restore();
  }
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  void restore() {
    if (out_ >= 0) {
      dup2(out_, 1);
      close(out_);
    }
    if (err_ >= 0) {
      dup2(err_, 2);
      close(err_);
    }
    out_ = err_ = -1;
  }
  int out_ = -1, err_ = -1;
};

// Only one closed component of genus 0 has a map onto the sphere: anything
// else is refused before any work.
void requireClosedGenus0(Solid& mesh, const char* path) {
  const Tessary::SurfaceTopology t = Tessary::surfaceTopology(mesh);
  if (!t.closedGenus0())
    Tessary::refuseInput(
        "%s: not a closed genus-0 surface (V - E + F = %ld, %ld boundary edges, %ld "
        "components)\n",
        path, t.euler(), t.boundaryEdges, t.components);
}

// A map that turns faces over, or whose image covers less than half the
// sphere, is no spherical map: the run ends before anything is written.
// The map is judged as its file holds it (writeReadyMap).
void refuseUnsoundMap(const char* path, long turned, long faces, double area) {
  if (turned > 0)
    Tessary::refuseInput("%s: the spherical map turns %ld of %ld faces over\n", path, turned,
                         faces);
  if (!(area >= 6.283185307179586))
    Tessary::refuseInput("%s: collapsed spherical map: area %g is below 2 pi\n", path, area);
}

int runConformal(CommandContext& context) {
  Args& args = context.args;
  args.require(6);
  Solid& mesh = context.mesh(1);
  readMeshStream(mesh, args.str(2));
  requireClosedGenus0(mesh, args.str(2));
  const double threshold = args.real(4);
  const double tutteStep = args.real(5);
  const double harmonicStep = args.real(6);
  Tessary::Process_CG0_CM process(&mesh);
  process.AddTrait();
  process.Process(threshold, tutteStep, harmonicStep);
  process.conformal_to_positions();
  const long turned = Tessary::writeReadyMap(mesh, false);
  refuseUnsoundMap(args.str(2), turned, mesh.numFaces(), mesh.surfaceArea());
  writeMesh(mesh, args.str(3));
  process.RemTrait();
  return 0;
}

int runCgConformal(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  // The progressive map first, in a copy of the input of its own, released
  // before the conjugate-gradient data are built: the two would otherwise
  // be in memory together with the input.
  std::vector<Point> start;
  {
    Tessary::SphereMap progressive;
    readMeshStream(progressive.sphere, args.str(2));
    requireClosedGenus0(progressive.sphere, args.str(2));
    progressive.mesh = &progressive.sphere;
    progressive.reread = [&args](Solid& mesh) {
      bool read;
      {
        Silenced quiet;
        std::ifstream in;
        read = Tessary::openInputStream(in, args.str(2), std::ios::binary) &&
               mesh.read(in, args.str(2));
      }
      if (!read) Tessary::refuseInput("Error is opening file %s\n", args.str(2));
    };
    const Solid* sphere = progressive.Process();
    start.reserve(static_cast<std::size_t>(sphere->numVertices()));
    for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it)
      start.push_back(it.value()->point);
  }
  Solid mesh;
  readMeshStream(mesh, args.str(2));
  {
    Tessary::CM_CG0 map(&mesh);
    map.start_map = std::move(start);
    // No vertex could be held fixed: the positions are back as read and
    // nothing is written.
    if (!map.general_process(1e-7)) endRun(1);
    refuseUnsoundMap(args.str(2), map.turned_over, mesh.numFaces(), map.map_area);
  }
  writeMesh(mesh, args.str(3));
  return 0;
}

// r = M (p, 1) in single precision, then p := (r0, r1, r2) / r3; false (p
// untouched) when r3 is 0 or the result is not finite.
bool transformPoint(const Tessary::Matrix4x4& M, Point& p) {
  const float v[4] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                      1.0f};
  float r[4];
  for (int i = 0; i < 4; ++i) {
    float s = 0.0f;
    for (int j = 0; j < 4; ++j) s += M[i][j] * v[j];
    r[i] = s;
  }
  const Point q(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
  if (r[3] == 0.0f || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
    return false;
  p = q;
  return true;
}

int runSphereMap(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  // The map is built in the input held by the SphereMap, read straight
  // into it and, once the progressive mesh has taken its elements, read
  // again for the output: the surface is never in memory twice.
  Tessary::SphereMap map;
  Solid& input = map.sphere;
  if (!input.read(args.str(2), false, 0, 0)) endRun(1);
  map.reread = [&args](Solid& mesh) {
    bool read;
    {
      Silenced quiet;
      read = mesh.read(args.str(2), false, 0, 0);
    }
    if (!read) Tessary::refuseInput("Error is opening file %s\n", args.str(2));
  };
  requireClosedGenus0(input, args.str(2));
  if (args.count() > 4) {
    const char* matrixFile = args.str(4);
    const Tessary::Matrix4x4 M = Tessary::readMatrixFile(matrixFile, 3808);
    for (AVL::TreeIterator<Vertex> it(input.vertices); !it.end(); ++it) {
      if (!transformPoint(M, it.value()->point))
        Tessary::refuseInput("the transform of %s sends vertex %d to infinity\n", matrixFile,
                             it.value()->id);
    }
  }
  map.mesh = &input;
  map.angle_wt = 0.0;
  map.relaxMap = true;
  std::printf("about to process\n");
  Solid* sphere = map.Process();
  map.roundAsWritten();
  // A stopped simplification or a collapsed map is no spherical map.
  const std::string failure = map.failure();
  if (!failure.empty()) refuseInput("%s", failure.c_str());
  writeMesh(*sphere, args.str(3));
  return 0;
}

int runSphereMapTest(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  // Read as the context reads a working mesh, so that a failure deep in the
  // descent names the file.
  Solid& mesh = context.readMesh(1, 2);
  requireClosedGenus0(mesh, args.str(2));
  // The descent weighs each face's area on the sphere by its area as read.
  refuseFacesOfNoArea(mesh, args.str(2), "the descent divides by the area of each face");
  // The optional numbers may be left out before the options.
  const int count = args.positionalEnd();
  Tessary::SphereDescentSettings settings;
  settings.inputPath = args.str(2);
  if (count > 4) settings.dirichletWeight = args.real(4);
  if (count > 5) settings.stepRatio = args.real(5);
  // Its ids are the mesh's (checked as it is read).
  if (const int at = args.lastOption("-init"); at >= 0) {
    settings.init = &context.readMesh(8, at + 1);
    settings.initPath = args.str(at + 1);
  }
  if (args.given("-smart_init")) settings.starOnly = false;
  if (const int at = args.lastOption("-max_iters"); at >= 0)
    settings.maxIters = args.integer(at + 1);
  if (const int at = args.lastOption("-second_round"); at >= 0) {
    settings.secondDirichletWeight = args.real(at + 1);
    settings.secondStepRatio = args.real(at + 2);
    settings.secondRound = true;
  }
  Tessary::sphereDescent(mesh, settings);
  const long turned = Tessary::writeReadyMap(mesh, false);
  refuseUnsoundMap(args.str(2), turned, mesh.numFaces(), mesh.surfaceArea());
  writeMesh(mesh, args.str(3));
  return 0;
}

int runPostoc(CommandContext& context) {
  Args& args = context.args;
  args.require(4);
  Solid& surface = context.mesh(1);
  Solid& sphere = context.mesh(8);
  readMeshStream(surface, args.str(2));
  context.checkPairing(surface, 2);
  readMeshStream(sphere, args.str(3));
  context.checkPairing(sphere, 3);
  for (AVL::TreeIterator<Vertex> it(surface.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Vertex* s = sphere.idVertex(v->id);
    const Point p = s->point / s->point.norm();
    v->string = formatString("conformal=(%lf %lf %lf)", p.x, p.y, p.z);
  }
  std::printf("done setting\n");
  writeMesh(surface, args.str(4));
  return 0;
}

// The reverse of -postoc: the map kept in the "conformal" items becomes the
// positions, the sphere the sampling words read.
int runCtopos(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Solid& mesh = context.mesh(1);
  readMeshStream(mesh, args.str(2));
  const int missing = Tessary::conformalToPositions(mesh);
  if (missing != 0)
    Tessary::refuseInput(
        "%s: vertex %d has no 'conformal' value (three numbers), so the file holds no "
        "spherical map (-cgconformal writes one)\n",
        args.str(2), missing);
  writeMesh(mesh, args.str(3));
  return 0;
}

}  // namespace

GroupWords sphereParamWords() {
  GroupWords w(CommandGroup::SphereParam);
  w.unchecked(47, "-conformal", runConformal)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh"),
             real("energy threshold").atLeast(0), real("tuette step length").above(0),
             real("harmonic step length").above(0)});
  w.unchecked(48, "-cgconformal", runCgConformal)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(49, "-spheremaptest", 2,
            {fmt("usage: %s -spheremaptest [input mesh].m [output sphere].m "
                 "(dirichlet wt) (max step ratio)\n"),
             line("default values: dir_wt = 5.0, ratio = 3e-2"), line("options:"),
             line("-init [sphere mesh].m \n-smart_init \n-max_iters (int) "),
             line("-second_round (2nd dirichlet wt) (2nd max step ratio) ")},
            runSphereMapTest)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output sphere"),
             optional(real("Dirichlet weight").atLeast(0)), optional(real("step ratio").above(0))})
      .options(6, {option("-init", {input(FileKind::Mesh, "sphere mesh")}), flag("-smart_init"),
                   option("-max_iters", {integer("iteration limit").atLeast(0)}),
                   option("-second_round", {real("second Dirichlet weight").atLeast(0),
                                            real("second step ratio").above(0)})})
      .mapOf("sphere mesh", "input mesh", Tessary::OpenGrid::Neither);
  w.unchecked(54, "-spheremap", runSphereMap)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh"),
             optional(input(FileKind::Matrix, "matrix file"))});
  w.unchecked(55, "-postoc", runPostoc)
      .args({input(FileKind::Mesh, "surface mesh"), input(FileKind::Mesh, "sphere mesh"),
             output(FileKind::Mesh, "output mesh")})
      .mapOf("sphere mesh", "surface mesh", Tessary::OpenGrid::Second);
  w.unchecked(257, "-ctopos", runCtopos)
      .args({input(FileKind::Mesh, "input mesh"), output(FileKind::Mesh, "output mesh")});
  return w;
}

}  // namespace gyrant
