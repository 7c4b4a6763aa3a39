/*
 * Carries positions and values between regular sphere grids and meshes with other vertices. Two
 * commands place extra anchor vertices on the grid sphere or drop them again, one maps a surface
 * onto the sphere through its regularly sampled copy, and two interpolate grid data at the
 * vertices of a spherical mesh. Each checks the bandwidth first, fills fixed mesh slots of the
 * context, moves vertices or computes values in id order and writes its result last.
 * sphereInterpolationWords ties the runners to their command words, argument kinds and options.
 */
#include "cli/SphereInterpolationCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CurveSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/RunEnd.h"
#include "mesh/NearestVertexIndex.h"
#include "mesh/VertexIterators.h"
#include "spheremap/BrumeRoutines.h"

namespace gyrant {

using Tessary::NearestVertexIndex;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vector4;
using Tessary::Vertex;

namespace {

// Vertices with ids 1 to 4 bw^2 take the place of the grid vertex with the same id. Those with
// larger ids are anchors, placed from their neighbours by inverse-distance weights. The
// connectivity of the input is kept.
int runAddSphericalAnchors(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const char* path = args.str(3);
  const Solid& anchored = context.readMesh(1, 3);
  Solid& placed = context.mesh(2);
  // Two copies are needed: anchored keeps the original positions, from which distances are
  // measured, while placed has its vertices moved one after another.
  anchored.copy(placed);
  Solid& sphere = context.mesh(8);
  sphere.generate_regular_sphere(bw, 0, 0);
  const int samples = gridSamples(bw);

  // In increasing id order, so that an anchor's smaller-id neighbours have
  // their places already.
  for (AVL::TreeIterator<Vertex> it(placed.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (v->id < 1)
      Tessary::refuseInput("%s: vertex id %d is neither a grid id nor an anchor\n", path, v->id);
    if (v->id <= samples) {
      v->point = sphere.idVertex(v->id)->point;
      continue;
    }
    Vertex* u = vertexWithId(anchored, v->id, path);
    Point sum;
    double weights = 0.0;
    const Vertex* coincident = nullptr;
    for (Tessary::VertexVertexIterator n(u); !n.end(); ++n) {
      const Vertex* t = n.value();
      // A neighbour with a larger id hasn't been moved yet, so its position in placed is still the
      // one from the input and must not enter the mean.
      if (t->id >= u->id) continue;
      const Vertex* w = vertexWithId(placed, t->id, path);
      // The distance comes from the input mesh, but the position that is weighted comes from the
      // sphere. With neighbours at distances 1 and 3 the weights are 1 and 1/3, so after division
      // by 4/3 the nearer one counts 3/4 and the other 1/4.
      const double d = (t->point - u->point).norm();
      // Inverse-distance weights tend to the neighbour that coincides.
      if (d == 0.0) {
        coincident = w;
        break;
      }
      sum += w->point / d;
      weights += 1.0 / d;
    }
    // A coincident neighbour overrides whatever sum was gathered before it. With neither a
    // coincident nor a weighted neighbour the point stays as copied from the input.
    if (coincident != nullptr)
      v->point = coincident->point;
    else if (weights > 0.0)
      v->point = sum / weights;
    // A mean of points on the sphere lies inside it: back onto it along its
    // direction, as is an anchor without a placed neighbour (kept where it
    // is, at the origin).
    const double length = v->point.norm();
    if (length > 0.0 && std::isfinite(length)) v->point = v->point / length;
  }
  writeMesh(placed, args.str(4));
  return 0;
}

// The result is a fresh grid sphere that takes only positions from the input, so anchors with ids
// beyond the grid drop out along with their faces. Every grid id must be present in the input,
// otherwise the command refuses it.
int runRemoveSphericalAnchors(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const char* path = args.str(3);
  const Solid& anchored = context.readMesh(1, 3);
  Solid& sphere = context.mesh(8);
  sphere.generate_regular_sphere(bw, 0, 0);
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
    it.value()->point = vertexWithId(anchored, it.value()->id, path, bw)->point;
  writeMesh(sphere, args.str(4));
  return 0;
}

// Finds where each surface vertex lies on the sampled copy and evaluates that same location on the
// regular sphere. This works because the copy and the sphere share one grid layout, which is why
// the copy's counts are checked first.
int runProjectToRegularSphere(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const bool reproject = args.given("-reproject_resliced");
  const char* gofPath = nullptr;
  if (const int at = args.lastOption("-gof_in"); at >= 0) gofPath = args.str(at + 1);

  const char* surfacePath = args.str(3);
  Solid& surface = context.readMesh(1, 3);
  // The surface file is read a second time, so that the output has its connectivity and ids while
  // the positions in surface stay unchanged for the projections.
  const Solid& output = context.readMesh(3, 3);
  Solid& sampled = context.readMesh(2, 4);
  // Locations found on the sampled surface are evaluated on the regular sphere.
  requireRegularSphereMesh(sampled, args.str(4), bw, RegularSphereForm::Either, wordWorks(args));
  Solid& sphere = context.mesh(8);
  sphere.generate_regular_sphere(bw, 0, 0);
  // The sampled copy may be the closed form, where a location can fall in a face at a pole. The
  // sphere needs its poles closed to answer for it.
  sphere.close_boundaries(false);

  std::vector<float> gof;
  if (gofPath != nullptr) {
    gof = readRawFile(gofPath, static_cast<std::size_t>(surface.numVertices()));
    requireGofMap(gof, gofPath);
  }

  // Each loop projects onto a mesh it leaves unchanged (no inserts; the
  // reproject loop moves sampled's vertices, not surface's), so one nearest-
  // vertex index of that mesh serves the whole loop.
  if (reproject) {
    // Pulls each sampled vertex onto the surface first. It must finish before sampledIndex is
    // built below, since that index has to describe the moved vertices.
    const NearestVertexIndex surfaceIndex(surface);
    for (AVL::TreeIterator<Vertex> it(sampled.vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      const Vector4 location = surface.project_point(v->point, false, surfaceIndex);
      v->point = surface.apply_coords(location, nullptr);
    }
  }

  const NearestVertexIndex sampledIndex(sampled);
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(surface.vertices); !it.end(); ++it, ++k) {
    const Vertex* v = it.value();
    const Vector4 location = sampled.project_point(v->point, false, sampledIndex);
    Point q = sphere.apply_coords(location, nullptr);
    if (gofPath != nullptr) {
      // The GOF value replaces the polar angle and the projected longitude is kept: 0 gives theta
      // = pi, 0.5 the equator and 1 gives theta = 0. Values are taken by position in the vertex
      // walk, so k must advance with the iterator.
      const double theta = M_PI * (1.0 - gof[k]);
      const double phi = q.phi();
      q = Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    }
    vertexWithId(output, v->id, surfacePath)->point = q;
  }
  writeMesh(context.mesh(3), args.str(5));
  return 0;
}

// ---- Regular-grid data read at the vertices of a spherical mesh ----

int runAttributeInterp(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const int n = gridSamples(bw);
  OpenFile in = openFile(args.str(3), "rb");
  // The count that the file holds may include more than the n grid samples. All of it is read
  // below, but only the first n are copied, as the pole entries are computed here.
  const std::size_t held = requireOpenGridArray(args.str(3), bw);
  Solid& mesh = context.readMesh(1, 4);
  requireSphereMap(mesh, args.str(4), SphereMapUse::kDirections);
  std::printf("count = %i\n", n);
  std::puts("mesh read");
  std::vector<float> a(static_cast<std::size_t>(n) + 2, 0.0f);
  std::vector<float> b = perVertexArray(mesh);
  std::puts("alloc");
  const std::vector<float> ring = readFloats(in, held);
  std::copy(ring.begin(), ring.begin() + n, a.begin());
  std::puts("array read");
  // The pole entries: ring means, summed in single precision.
  const int m = 2 * bw;
  float south = 0.0f, north = 0.0f;
  for (int i = 0; i < m; ++i) {
    south += a[static_cast<std::size_t>(i)];
    north += a[static_cast<std::size_t>(n - m + i)];
  }
  a[static_cast<std::size_t>(n)] = static_cast<float>(static_cast<double>(south) / m);
  a[static_cast<std::size_t>(n) + 1] = static_cast<float>(static_cast<double>(north) / m);
  std::size_t j = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++j)
    b[j] = Tessary::BrumeRoutines::sphere_interpolate(a.data(), it.value()->phi(),
                                                      it.value()->theta(), bw, false);
  // Created once the input has been read whole: a short input leaves no
  // empty output behind.
  OpenFile out = openFile(args.str(5), "wb");
  std::printf("writing.....");
  writeFloats(out, b.data(), b.size());
  out.close();
  std::puts("done");
  return 0;
}

// Interpolates the x, y and z of the field as three separate grids at each vertex's direction and
// moves the vertex to the resulting point, scaled to unit length.
int runRotationInterp(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const char* fieldPath = args.str(3);
  const Solid& field = context.readMesh(8, 3);
  Solid& mesh = context.readMesh(1, 4);
  requireSphereMap(mesh, args.str(4), SphereMapUse::kDirections);
  const int count = field.numVertices();
  // True when the field has no vertices for the last entries. Those entries then stay at zero in
  // the arrays, and the flag passes this on to the interpolation.
  const bool recompute = count < gridEntries(bw);
  std::printf("count = %i\n", count);
  std::puts("mesh read");
  checkGridEntries(count, bw, fieldPath);
  // The vectors are taken in id order as the grid's.
  requireRegularSphereMesh(field, fieldPath, bw, RegularSphereForm::Either, wordWorks(args));
  // The arrays are filled by a running index without a bounds test, so both count checks above
  // must come first.
  std::vector<double> x(static_cast<std::size_t>(gridEntries(bw)), 0.0);
  std::vector<double> y(x), z(x);
  std::puts("alloc");
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(field.vertices); !it.end(); ++it, ++k) {
    x[k] = it.value()->point.x;
    y[k] = it.value()->point.y;
    z[k] = it.value()->point.z;
  }
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    // Both angles are taken before the vertex moves, since all three components have to be sampled
    // at its original direction.
    const double theta = v->theta(), phi = v->phi();
    using Tessary::BrumeRoutines;
    const Point p(BrumeRoutines::sphere_interpolate(x.data(), phi, theta, bw, recompute),
                  BrumeRoutines::sphere_interpolate(y.data(), phi, theta, bw, recompute),
                  BrumeRoutines::sphere_interpolate(z.data(), phi, theta, bw, recompute));
    // Components interpolated one by one don't in general give a unit vector, hence the division.
    // A zero vector leaves the vertex where the input had it.
    const double r = p.norm();
    // A target at the origin has no direction to give.
    if (r > 0.0) v->point = p / r;
  }
  writeMesh(mesh, args.str(5));
  return 0;
}

}  // namespace

GroupWords sphereInterpolationWords() {
  // Shared by the two anchor words, whose runners both read the bandwidth at place 2, the anchored
  // mesh at 3 and the output path at 4.
  const std::vector<Param> anchorsArgs = {gridBandwidth("bw"),
                                          input(FileKind::Mesh, "anchored mesh"),
                                          output(FileKind::Mesh, "output mesh")};

  GroupWords w(CommandGroup::SphereInterpolation);
  // The number after the word is the place of its last required argument: four arguments at places
  // 2 to 5 give 5. The runners read by these places, so a reordered list must be matched there.
  w.checked(11, "-attribute_interp", 5,
            {fmt("usage: %s -attribute_interp [bandwidth] [regular input data].raw  "
                 "[spherical parameterization].m  [irregular output data].raw\n")},
            runAttributeInterp)
      .args({gridBandwidth("bw"), input(FileKind::GridArray, "regular-grid float32 array"),
             input(FileKind::Mesh, "spherical parameterisation"),
             output(FileKind::VertexArray, "output float32 array")});
  w.checked(13, "-rotation_interp", 5,
            {fmt("usage: %s -rotation_interp [bandwidth] [regular rotation field].m  "
                 "[spherical input].m [spherical output].m\n")},
            runRotationInterp)
      .args({gridBandwidth("bw"), input(FileKind::WarpField, "regular field mesh"),
             input(FileKind::Mesh, "spherical input mesh"), output(FileKind::Mesh, "output mesh")});
  w.checked(34, "-add_spherical_anchors", 4,
            {fmt("usage: %s -add_spherical_anchors bw [skull mesh w/ancohrs].m "
                 "[sphere w/anchors].m\n")},
            runAddSphericalAnchors)
      .args(anchorsArgs);
  w.checked(35, "-remove_spherical_anchors", 4,
            {fmt("usage: %s -remove_spherical_anchors [bw] [sphere w/anchors].m "
                 "[output sphere w/o anchors].m\n")},
            runRemoveSphericalAnchors)
      .args(anchorsArgs);
  // Options start at place 6, right after the output path. The GOF file is declared as one value
  // per vertex, and the runner reads it with the surface's vertex count.
  w.checked(180, "-project_to_regular_sphere", 5,
            {fmt("usage: %s -project_to_regular_sphere [bandwidth] [original].m "
                 "[regular resliced].m [output sphere].m (options)\n"),
             line("options:\n\n -gof_in [GOF].raw - input file to set theta-coord\n "
                  "-reproject_resliced - project regular file first")},
            runProjectToRegularSphere)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "surface"),
             input(FileKind::Mesh, "regularly sampled copy"),
             output(FileKind::Mesh, "output mesh")})
      .options(6, {flag("-reproject_resliced"),
                   option("-gof_in", {input(FileKind::VertexArray, "GOF file")})});
  return w;
}

}  // namespace gyrant
