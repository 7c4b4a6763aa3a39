#ifndef GYRANT_SPHEREMAP_MAPCHECKS_H
#define GYRANT_SPHEREMAP_MAPCHECKS_H

// What every mapper onto the sphere shares around its work: the topology a
// mesh needs before it can be mapped (one closed component of genus 0), the
// faces a finished map turns over, and the pose in which the mappers work,
// so that a mesh and a scaled copy of it give the same map.
//
//   if (!surfaceTopology(mesh).closedGenus0()) ...   // refuse before any work
//   std::vector<Point> p = workingPositions(mesh);   // by rank (ascending id)
//   ... map ...
//   if (turnedOverFaces(map) > 0) ...                // a folded map is no map

#include <string>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

struct SurfaceTopology {
  long vertices = 0;
  long edges = 0;
  long faces = 0;
  // Edges with fewer than two halfedges.
  long boundaryEdges = 0;
  // Connected components over the edges (an isolated vertex is one).
  long components = 0;

  long euler() const { return vertices - edges + faces; }
  // A sphere's topology: closed, connected, V - E + F = 2.
  bool closedGenus0() const { return boundaryEdges == 0 && components == 1 && euler() == 2; }
};

SurfaceTopology surfaceTopology(Solid& mesh);

// Faces whose turn about the origin ((c1 - c0) x (c2 - c0) . (c0 + c1 + c2)
// over the listed corners, with the given positions by vertex rank) is not
// that of the majority of faces: flat and undefined turns count as turned.
// A mirror image of a sound map has none.
long turnedOverFaces(Solid& mesh, const std::vector<Point>& positionByRank);
// The same over the mesh's own positions.
long turnedOverFaces(Solid& mesh);

// The mean radius of the working pose.
constexpr double kWorkingRadius = 50.0;

// The positions (by rank) moved to the working pose: the mean of the
// vertices at the origin and the mean distance from it kWorkingRadius, the
// size for which the progressive map's constants (the simplifier's test of
// solved positions against the unit ball, the step of the local descent)
// were set. Each coordinate is then rounded to a multiple of 2^-20, so that
// copies of a mesh that differ only in scale, and in the rounding of the
// scaling, come out bit for bit alike.
std::vector<Point> workingPositions(Solid& mesh);
// Moves the mesh's own positions to the working pose.
void moveToWorkingPose(Solid& mesh);
// The working pose of the maps that depend on the surface and not on where
// it lies (-spheremap, -cgconformal): the positions in the surface's own
// frame (spheremap/SurfaceFrame.h: area centre at the origin, the long axis
// on z), scaled to a mean distance of kWorkingRadius from it, each
// coordinate rounded to a multiple of 2^-roundingBits. A moved, scaled or
// re-rounded copy comes out alike to the rounding, and bit for bit unless
// a coordinate lies within the copy's rounding of a half-multiple.
std::vector<Point> framedWorkingPositions(Solid& mesh, int roundingBits = 20);
// The rounding of the progressive map's pose: 1/64 of a unit at a mean
// radius of 50 (3e-4 of the radius, a few thousandths of a millimetre on a
// brain structure). The simplification's order of collapses, and so the
// whole map, changes with any change of its input (a millionth of a
// millimetre at one vertex turns the map's points by 0.2 radian on
// average): a rounding this coarse gives most copies moved, scaled and
// written with 9 significant digits the same input, bit for bit; a copy
// one of whose coordinates falls on the other side of a half-multiple gets
// another progressive map, which the relaxation that ends the map
// (spheremap/MapRelaxation.h) carries to the same map.
constexpr int kProgressiveRoundingBits = 6;

// The volume the faces enclose, with their corners as .m files list them,
// about the mean of the vertices: positive when the faces turn outward, as
// the sphere's locators need, negative when every face is reversed.
double signedVolume(Solid& mesh);

// "%s faces inward: its faces enclose a negative volume (`-flipvertexorder`
// reverses them)\n" for the mesh read from `path`.
std::string facingInwardRefusal(const std::string& path);

// Whether a word reads a map's faces (its locators find points in them) or
// only the directions of its vertices.
enum class SphereMapUse { kDirections, kFaces };

// How a mesh given as a map onto the unit sphere stands, and what was done.
struct SphereMapCheck {
  enum class Verdict {
    kUnit,       // on the unit sphere about the origin: kept as it is
    kRescaled,   // on a sphere of another radius about the origin: read at radius 1
    kInward,     // faces turned inward, where the word reads the faces
    kOffSphere,  // its vertices lie on no sphere about the origin
    kMapInKey,   // off the sphere, with its map in the "conformal" key
  };
  Verdict verdict = Verdict::kUnit;
  // The median distance of the vertices from the origin, and the range.
  double radius = 1.0;
  double nearest = 1.0;
  double farthest = 1.0;

  bool accepted() const { return verdict == Verdict::kUnit || verdict == Verdict::kRescaled; }
  // The line that refuses the map read from `path`; empty when accepted.
  std::string refusal(const std::string& path) const;
};

// The one rule for every mesh a word reads as a map onto the unit sphere,
// applied before any work:
//  - vertices within 10 % of one radius about the origin (the closed
//    regular sphere's poles sit a little inside) form a sphere; one whose
//    radius is 1 within 1e-3 is kept bit for bit, one of another radius
//    (other tools write spheres of radius 100) has every position divided
//    by its radius, so that results do not depend on it;
//  - with `use` kFaces, faces enclosing a negative volume (a map facing
//    inward, which the locators would find nothing in) are refused;
//  - vertices on no sphere about the origin are refused, naming the
//    "conformal" key when the vertices carry one (a map kept beside the
//    surface's own positions).
SphereMapCheck readAsUnitSphereMap(Solid& map, SphereMapUse use);

}  // namespace Tessary

#endif
