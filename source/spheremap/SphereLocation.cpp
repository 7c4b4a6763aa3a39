// Location of the regular grid in a spherical mesh, and of a spherical
// mesh's vertices in the regular grid.

#include <cmath>
#include <cstdio>

#include "core/RunEnd.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"

namespace Tessary {

namespace {

// Steps 2 and 3 of the grid location: the window search, then the weights of
// each located vertex's exact grid direction in its face.
void locateGrid(int bw, FastSampling& sampler) {
  sampler.Process_regular(bw, Point(0.0, 0.0, 0.0), true, false);
  for (size_t i = 0; i < sampler.queryCount(); ++i) {
    vertexPlaneTrait* t = sampler.queryTrait(i);
    // A query the search did not place has no face to take weights in, so its barycentric fields
    // stay untouched.
    if (!t->m_found) continue;
    const Vertex* v = sampler.queryVertex(i);
    // Vertex ids start at 1 and grid indices at 0, hence `id - 1`; the weights come from the
    // computed direction, not from `v->point`.
    const Barry b = sampler.centralWeights(sampler.faceIndex(t->m_face_id),
                                           Solid::point_on_sphere(v->id - 1, bw));
    t->m_barycentric[0] = b.x;
    t->m_barycentric[1] = b.y;
    t->m_barycentric[2] = b.z;
  }
}

void setBary(vertexPlaneTrait* t, const Barry& b) {
  t->m_barycentric[0] = b.x;
  t->m_barycentric[1] = b.y;
  t->m_barycentric[2] = b.z;
}

}  // namespace

void BrumeRoutines::find_spherical_uv(int bw, Solid* regular, Solid* sphere, bool quiet) {
  FastSampling sampler(sphere, regular, sphere);
  sampler.quiet = quiet;
  sampler.coordinate_mode = true;
  locateGrid(bw, sampler);
}

// Works on the meshes the caller's sampler already holds; both mesh arguments are ignored. The
// reset comes before the search so that the sampler can be used again.
void BrumeRoutines::find_spherical_uv(int bw, Solid* /*regular*/, Solid* /*sphere*/,
                                      FastSampling& sampler) {
  sampler.coordinate_mode = true;
  sampler.reset();
  locateGrid(bw, sampler);
}

void BrumeRoutines::find_spherical_uv2(int bw, Solid* regular, Solid* sphere, bool quiet) {
  FastSampling sampler(regular, sphere, regular);
  sampler.quiet = quiet;
  sampler.coordinate_mode = true;
  for (size_t i = 0; i < sampler.queryCount(); ++i) {
    Vertex* v = sampler.queryVertex(i);
    find_spherical_uv_point(regular, v, bw, &sampler);
    // Covers directions that neither the cell lookup nor the corner sweep placed, and non-finite
    // points, which return early with `m_found` unset.
    if (!sampler.queryTrait(i)->m_found) sampler.brute_force_search(v);
  }
}

// Computes the grid cell from the angles, tests its faces, then sweeps the faces round its
// corners. `m_found` is never cleared here, so it must be false on entry: a stale true would skip
// the sweep.
void BrumeRoutines::find_spherical_uv_point(Solid* regular, Vertex* v, int bw,
                                            FastSampling* sampler) {
  vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v);
  if (!t) refuseInput("in find_spherical_uv_point: vertexPlaneTrait undefined, id %i\n", v->id);
  Point p = v->point;
  // A NaN angle would make the casts to int below undefined.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;

  auto recordIn = [&](Face* f) {
    t->m_face_id = f->id;
    setBary(t, f->find_barrycentric_coords2(p));
    t->m_found = true;
    f->find_coords_from_origin(p, t->m_crossing);
  };
  auto rayHolds = [&](Face* f) {
    Point out;
    // The null test lets callers pass the missing face beyond a border edge.
    return f && sampler->face_cross(f, p, out);
  };

  const int n = 2 * bw;
  const int samples = n * n;
  const double theta = p.theta(), phi = p.phi();
  const double dTheta = M_PI / (2.0 * bw), dPhi = M_PI / bw;
  // Rows count from the north pole but are stored from the south: with bw = 4, n is 8 and row 0,
  // column 3 is index 59, id 60.
  auto entry = [&](int row, int column) { return (n - row - 1) * n + column; };
  const int k0 = static_cast<int>(std::floor(phi / dPhi)) % n;
  // The modulo closes the seam: with bw = 4, phi = 350 degrees gives 7.78, so columns 7 and 0.
  int k1 = static_cast<int>(std::ceil(phi / dPhi)) % n;

  int corner[4];
  int cornerCount;
  if (theta >= dTheta / 2.0 && theta <= M_PI - dTheta / 2.0) {
    // Rows sit at half steps: with bw = 4, theta = 50 degrees gives 1.72, between rows 1 and 2.
    const double rho = theta / dTheta - 0.5;
    // Rounding at the band's ends can push rho just past the first or last row.
    auto clampRow = [&](int r) { return r < 0 ? 0 : (r > n - 1 ? n - 1 : r); };
    const int j0 = clampRow(static_cast<int>(std::floor(rho)));
    const int j1 = clampRow(static_cast<int>(std::ceil(rho)));
    corner[0] = entry(j0, k0);
    corner[1] = entry(j0, k1);
    corner[2] = entry(j1, k0);
    corner[3] = entry(j1, k1);
    cornerCount = 4;
    // A cell may be split along either diagonal, so both are tried. On an exact row or column the
    // pair is a grid edge instead.
    HalfEdge* h = sampler->sphereHalfedge(corner[0] + 1, corner[3] + 1);
    if (!h) h = sampler->sphereHalfedge(corner[2] + 1, corner[1] + 1);
    // No diagonal at all: the direction lies on a grid direction; the faces
    // round the corners below hold it.
    if (h) {
      Face* f = h->face();
      const Barry b = f->find_barrycentric_coords2(p);
      // A negative or NaN weight sends the test to the face across the edge.
      if (b.x >= 0 && b.y >= 0 && b.z >= 0) {
        recordIn(f);
      } else {
        HalfEdge* other = h->twin();
        Face* g = other ? other->face() : nullptr;
        if (rayHolds(g)) recordIn(g);
      }
    }
  } else {
    const bool nearNorth = theta < dTheta / 2.0;
    const int row = nearNorth ? 0 : n - 1;
    const int pole = nearNorth ? samples + 2 : samples + 1;
    // A direction on a column (the pole itself among them) has one column;
    // its fan face is the one east of it.
    if (k1 == k0) k1 = (k0 + 1) % n;
    corner[0] = entry(row, k0);
    corner[1] = entry(row, k1);
    // Stored less one, because the sweep adds 1 to each corner to get an id.
    corner[2] = pole - 1;
    cornerCount = 3;
    HalfEdge* h = sampler->sphereHalfedge(corner[0] + 1, corner[1] + 1);
    if (!h) refuseInput("error in find_spherical_uv_point: poles not defined\n");
    // The edge borders a pole fan face and a band face; the fan face is the one whose third corner
    // is the pole.
    if (h->next()->target()->id != pole) {
      h = h->twin();
      if (!h || h->next()->target()->id != pole)
        refuseInput("error in find_spherical_uv_point: bad pole configuration\n");
    }
    if (rayHolds(h->face())) recordIn(h->face());
  }
  if (t->m_found) return;

  // Seen from the centre, an edge along a row is a great-circle arc bowing poleward of the row's
  // latitude, so a direction inside the cell by its angles can lie in a neighbouring row's face.
  for (int i = 0; i < cornerCount; ++i) {
    Vertex* u = regular->idVertex(corner[i] + 1);
    if (!u) continue;
    for (VertexOutHalfedgeIterator it(regular, u); !it.end(); ++it) {
      Face* f = it.value()->face();
      if (rayHolds(f)) {
        recordIn(f);
        return;
      }
    }
  }
}

}  // namespace Tessary
