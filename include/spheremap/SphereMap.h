#ifndef GYRANT_SPHEREMAP_SPHEREMAP_H
#define GYRANT_SPHEREMAP_SPHEREMAP_H

// Progressive spherical map of a closed genus-0 mesh: simplify it by edge
// collapses down to a tetrahedron, place that on the unit sphere, then undo
// the collapses one at a time, placing each returning vertex and its partner
// at the direction of their faces and relaxing them by a short descent of
// the spherical triangle energy. Large meshes are then smoothed on the
// sphere, the map is relaxed to the minimum of an energy that evens out its
// distortion (spheremap/MapRelaxation.h: one map of the surface, whatever
// order the collapses took), and the sphere is turned to fit best the
// directions of the vertices in the surface's own frame
// (spheremap/SurfaceFrame.h): the long axis's ends on the poles, and the
// same map for a moved copy.
//
//   SphereMap map(&input);            // sphere := a copy of input
//   Solid* sphere = map.Process();    // same ids and faces, unit positions
//   map.roundAsWritten();             // what is checked is what is written
//   if (!map.failure().empty()) ...   // stopped simplification, folds, collapse
//
// Positions are read and written by vertex id, in `sphere` (or, while
// Process runs, in a flat copy of its positions); connectivity (fans, faces,
// areas) comes from the progressive mesh, which holds the partly refined
// mesh. The work is done on the input moved to the framed working pose of
// spheremap/MapChecks.h, so that the map does not depend on the input's
// size, place or turn. Prints progress lines.
//
// A caller that can read the surface again sets `reread`: the progressive
// mesh then takes the elements of `sphere` instead of a copy of them, so
// that the surface is not in memory twice, and `sphere` is read again once
// the progressive mesh is gone.

#include <functional>
#include <string>
#include <vector>

#include "mesh/IdMap.h"
#include "mesh/Solid.h"

namespace Tessary {

class PM;

class SphereMap {
 public:
  // Empty: the caller copies the input into `sphere` and sets `mesh`.
  SphereMap() = default;
  // sphere := a copy of *input; mesh := input; angle_wt := 0.
  explicit SphereMap(Solid* input);
  SphereMap(const SphereMap&) = delete;
  SphereMap& operator=(const SphereMap&) = delete;

  // The map being built (a copy of the input: its ids and connectivity).
  Solid sphere;
  // The input: its face count and positions are read, only at the start of
  // Process (so `mesh` may be `&sphere`, which saves a copy). Not owned.
  Solid* mesh = nullptr;
  // Shape-term weight handed to the simplification.
  double angle_wt = 0.0;
  // Reads the surface into the (empty) mesh it is given, as `sphere` was
  // read before Process: the same vertices in the same order, faces,
  // corners and texts; it does not return on failure. Empty: Process
  // copies `sphere` instead.
  std::function<void(Solid&)> reread;

  // The whole map; returns &sphere.
  Solid* Process();
  // Places the vertices of the simplified mesh on the fixed tetrahedron
  // (rank 4 on at the rank-3 corner) and mirrors it when its orientation
  // disagrees with the simplified mesh's ("flipped initialization").
  void initialize(Solid* simplified);
  // One refinement step: PM::Refine(1), source_proj, target_proj, then, when
  // that placement turns a face around the two vertices over, the two are
  // put instead where all their faces turn out (see separateIfTurned), and
  // BrumeMap_local relaxes them (200 steps). From a map without folds the
  // step leaves none.
  void undoCollapse(PM* pm);
  // Place the removed vertex, then the kept vertex, of the last undone collapse.
  void source_proj(PM* pm);
  void target_proj(PM* pm);
  // Local descent moving the sphere vertices ids[0] and ids[1] over the faces
  // of pm around them; at most `steps` iterations, ending on the first energy
  // rise after the 101st. When no face around them is turned over at the
  // start, a step that would turn one over is halved until it does not (the
  // descent ends when 30 halvings do not do). The third argument is not read.
  void BrumeMap_local(PM* pm, int* ids, int* unused, int steps);
  // The same descent over every vertex of pm (step factor 0.1); prints the
  // final energy sums.
  void BrumeMap(PM* pm, int steps);

  // `passes` Gauss-Seidel passes over the vertices of `sphere` in id order:
  // each moves halfway towards the normalised mean of its neighbours and back
  // onto the unit sphere (the sphere mode of Subdivision::minSurfaceEnergy,
  // with the same result, on flat arrays when the mesh is closed). On a
  // closed mesh a move that would turn over a face of a vertex whose faces
  // all turn out is not made.
  void smooth(int passes);

  // Repairs the folds of the map in `sphere`: while some face turns against
  // most faces (seen from the centre), each corner of such a face moves to
  // the normalised mean of its neighbours, for at most 100 passes. Where
  // that leaves faces turned, the folds are mended instead from the map as
  // it came by the shared repair (spheremap/FoldRepair.h: folds laid out
  // anew, then corners moved to where all their faces turn out), when it
  // leaves fewer. Returns the faces still turned against the others.
  // Process calls it after the smoothing; a map without folds is left as
  // it is.
  int unfold();

  // After Process, for a map about to be written: the points go to the
  // values its .m file holds (six significant digits), the folds mended
  // on them (writeReadyMap of spheremap/FoldRepair.h), and turned_over
  // counts the faces of the written map. Rounding alone can turn a sliver
  // face or put two corners at one point.
  void roundAsWritten();

  // Ends the map by relaxing it (spheremap/MapRelaxation.h), as -spheremap
  // does: one map of the surface whatever order the collapses took. Off, the
  // map is the refined (and, on large meshes, smoothed) progressive map.
  bool relaxMap = false;
  // After Process: collapses asked of the simplification and performed.
  long collapses_requested = 0;
  long collapses_performed = 0;
  // After Process: faces the map turns over (see turnedOverFaces).
  long turned_over = 0;
  // Why the map cannot be used, or "" when it can: the simplification
  // stopped before its collapses, the map turns faces over, or the
  // sphere's area is below 2 pi or not a number (a collapsed map). Call
  // after Process.
  std::string failure() const;

 private:
  // The sphere vertex of an id (its vertex set does not change while mapped).
  Vertex* sphereVertex(int id);
  IdMap<Vertex> byId_;
  bool indexed_ = false;
  // The map's position of an id: in the sphere vertex, or in flat_ while
  // Process runs (one per vertex of `sphere`, in its tree order). An id met
  // twice keeps its first vertex.
  Point* spherePoint(int id);
  void indexPoints(bool flat);
  IdMap<Point> pointById_;
  bool pointsIndexed_ = false;
  std::vector<Point> flat_;
  void place(PM* pm, int id);
  // A face around the two vertices of a refinement step: its corners'
  // positions in creation order, 1 / its area in the progressive mesh, and
  // which corners move (0: ids[0], 1: ids[1], -1: neither).
  struct LocalFace {
    Point* corner[3];
    double alpha;
    int mover[3];
    unsigned blocks;  // the gradient blocks of the moving corners
  };
  // local_ := the faces of fanA_ and fanB_ in ascending id order, once each
  // (sa and sb are the positions of ids[0] and ids[1]).
  void gatherLocal(const int* ids, Point* sa, Point* sb);
  // Every face of local_ turns the map's way: seen from the centre, its
  // corners run counter-clockwise, as the faces of the start tetrahedron do.
  bool localTurnsOut() const;
  // When a face around ids[0] and ids[1] is turned over: both go to `from`
  // (where the kept vertex was before the split), then each to the centroid
  // of the region where all its faces turn out, then as far back towards
  // the first placement (7/8, 3/4, 1/2 or 1/4 of the way) as leaves no face
  // turned. When those regions are too small to find, the two part along
  // the bisector at `from`, only as far as needed; when even that fails
  // (folds before the split), the first placement stays.
  void separateIfTurned(PM* pm, const int* ids, const Point& from);
  // Moves *x, the position of moving corner `mover` (0 or 1) of local_, to
  // the centroid of the region, seen from `at`, where every face of local_
  // at it would turn out. False (x untouched) when the region is empty in
  // double precision or a corner is not in the hemisphere of `at`.
  bool toKernelCentre(int mover, Point* x, const Point& at) const;
  // The descent of BrumeMap_local over local_, moving sa and sb (the
  // positions of ids[0] and ids[1]).
  void descend(Point* sa, Point* sb, int steps);
  // Scratch: the fans of the two vertices of a refinement step, their faces.
  std::vector<Face*> fanA_, fanB_, faceSet_;
  std::vector<LocalFace> local_;
  // The directions of the input's vertices in its own frame (by rank), and
  // their shares of its area, taken before the map moves them; align turns
  // the map to fit them best.
  void prepareAlignment();
  std::vector<Point> alignTo_;
  std::vector<double> alignWeight_;
  // The framed working pose and its faces (ranks), kept for relax.
  std::vector<Point> relaxPose_;
  std::vector<int> relaxCorners_;
  // Carries the unfolded map to the minimum of MapRelaxation's energy, each
  // face with its room for curvature (spheremap/SamplingMetric.h): one map
  // of the surface, its distortion evened out.
  void relax();
  void align();
  void rotateFaces();
};

}  // namespace Tessary

#endif
