// Tutte and harmonic energy descent of a spherical map.

#include "spheremap/Optimizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "OptimizerFlat.h"
#include "core/Contract.h"
#include "spheremap/MapChecks.h"
#include "spheremap/OptimizerTraits.h"

namespace Tessary {

namespace {

// Bounds the descent when the energy change never falls below the threshold.
constexpr long kMaxUpdates = 655350;

inline double len(const Point& p) { return std::sqrt(p * p); }

// Follows next() c times, so c = 0 gives the target of the face's own halfedge. The face must have
// a halfedge; callers skip those without one.
Vertex* creationCorner(const Face* f, int c) {
  HalfEdge* h = f->halfedge();
  for (int i = 0; i < c; ++i) h = h->next();
  return h->target();
}

}  // namespace

Optimizer::Optimizer(Solid* m) : mesh(m) {}
Optimizer::~Optimizer() = default;

// Built on first use and then kept. It stores pointers to the traits, so AddTrait must have run
// before the first call.
Optimizer::Flat& Optimizer::flat() {
  if (!flat_) flat_ = std::make_unique<Flat>(*mesh);
  return *flat_;
}

// Needed after elements or traits are replaced, since the kept view would still point at the old
// ones; the next flat() builds a new one.
void Optimizer::forget() { flat_.reset(); }

// Half the weighted sum of squared edge lengths between the images, without boundary edges. An
// edge of weight 1 between (1,0,0) and (0,1,0) has squared length 2 and adds 1.
double Optimizer::Energy() {
  Flat& f = flat();
  double E = 0.0;
  for (size_t i = 0; i < f.mesh.edge.size(); ++i) {
    if (f.boundary[i]) continue;
    const int a = f.mesh.end1[i], b = f.mesh.end2[i];
    if (a < 0 || b < 0) continue;
    const Point d = f.vt[a]->conformal - f.vt[b]->conformal;
    E += f.et[i]->weight * (d * d);
  }
  return 0.5 * E;
}

// On a closed mesh this is the gradient of Energy() with respect to each image. It writes only
// grad, so every vertex is evaluated against the same set of images.
void Optimizer::Laplacian() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    const Point q = f.vt[v]->conformal;
    Point g;
    for (int k = f.mesh.edgeFirst[v]; k < f.mesh.edgeFirst[v + 1]; ++k) {
      const int u = f.mesh.edgeOther[k], e = f.mesh.edgeIndex[k];
      if (u < 0 || e < 0) continue;
      g += (q - f.vt[u]->conformal) * f.et[e]->weight;
    }
    f.vt[v]->grad = g;
  }
}

// Removes the part of the gradient along the image vector, leaving the tangent part for a unit
// image: at (0,0,1), a gradient (1,0,2) becomes (1,0,0).
void Optimizer::AbsoluteDifferentiation() {
  Laplacian();
  for (OPTIMIZERVertexTrait* t : flat().vt)
    t->grad = t->grad - t->conformal * (t->grad * t->conformal);
}

// Steps against the gradient and scales back to unit length: (1,0,0) with gradient (0,1,0) and
// step 0.75 gives (1,-0.75,0), of length 1.25, hence (0.8,-0.6,0). A zero or non-finite result
// leaves the old image in place.
void Optimizer::Update(double step) {
  for (OPTIMIZERVertexTrait* t : flat().vt) {
    const Point u = t->conformal - t->grad * step;
    const double l = len(u);
    if (l > 0.0 && std::isfinite(l)) t->conformal = u / l;
  }
}

// Mean of the images weighted by surface area, so computeAreas must have run first. A zero total
// area gives the origin.
Point Optimizer::mass_center() {
  Point sum;
  double total = 0.0;
  for (OPTIMIZERVertexTrait* t : flat().vt) {
    sum += t->conformal * t->area;
    total += t->area;
  }
  return total != 0.0 ? sum / total : Point();
}

void Optimizer::computeAreas() {
  Flat& f = flat();
  for (size_t i = 0; i < f.mesh.face.size(); ++i) {
    const Face* face = f.mesh.face[i];
    if (!face->halfedge()) continue;
    const Point p0 = creationCorner(face, 0)->point, p1 = creationCorner(face, 1)->point,
                p2 = creationCorner(face, 2)->point;
    f.ft[i]->area = 0.5 * len((p2 - p0) ^ (p1 - p0));
  }
  for (int v = 0; v < f.mesh.size(); ++v) {
    double sum = 0.0;
    for (int k = f.mesh.faceFirst[v]; k < f.mesh.faceFirst[v + 1]; ++k)
      if (f.mesh.faceIndex[k] >= 0) sum += f.ft[f.mesh.faceIndex[k]]->area;
    // Each face shares its area equally among its three corners: faces of 1.5, 1.5 and 3 around a
    // vertex give it 2.
    f.vt[v]->area = sum / 3.0;
  }
}

// ---- Tutte stage ----

void TuetteOptimizer::compute_parameter() {
  computeAreas();
  // With equal weights the descent draws each image towards the mean of its neighbours, whatever
  // the shape of the triangles.
  for (OPTIMIZEREdgeTrait* t : flat().et) t->weight = 1.0;
}

void TuetteOptimizer::gauss_map() {
  Flat& f = flat();
  for (size_t i = 0; i < f.mesh.face.size(); ++i) {
    const Face* face = f.mesh.face[i];
    if (!face->halfedge()) continue;
    const Point p0 = creationCorner(face, 0)->point, p1 = creationCorner(face, 1)->point,
                p2 = creationCorner(face, 2)->point;
    const Point n = (p1 - p0) ^ (p2 - p0);
    const double l = len(n);
    // A degenerate face has no usable direction and adds nothing to its corners' normals.
    f.ft[i]->normal = l < 1e-10 ? Point() : n / l;
  }
  for (int v = 0; v < f.mesh.size(); ++v) {
    Point m;
    int count = 0;
    for (int k = f.mesh.faceFirst[v]; k < f.mesh.faceFirst[v + 1]; ++k, ++count)
      if (f.mesh.faceIndex[k] >= 0) m += f.ft[f.mesh.faceIndex[k]]->normal;
    if (count > 0) m = m / static_cast<double>(count);
    // Where the normals nearly cancel, the short mean is kept as it is, so this starting image may
    // lie off the unit sphere until Update scales it.
    if (len(m) > 0.001) m = m / len(m);
    f.vt[v]->normal = m;
    f.vt[v]->conformal = m;
  }
}

namespace {

// The descent shared by both stages; `recentre` after every update.
template <class Recentre>
void descend(Optimizer& o, double step, double threshold, Recentre recentre) {
  // Starts far above ordinary energies so that the first pass does not count as converged.
  double previous = 1e10;
  for (long i = 0;;) {
    const double E = o.Energy();
    // Tested before the update, so the images that met the threshold are the ones kept. Energies
    // 12.50 and 12.41 stop at a threshold of 0.1. A threshold of zero or less is never met, and
    // the run goes on to kMaxUpdates.
    if (threshold > std::fabs(previous - E)) {
      std::fprintf(stderr, "Energey differency is too small\n");
      return;
    }
    o.AbsoluteDifferentiation();
    o.Update(step);
    recentre();
    if (i % 100 == 0) std::fprintf(stderr, "Energy is %f\n", E);
    ++i;
    if (i == kMaxUpdates) return;
    previous = E;
  }
}

}  // namespace

void TuetteOptimizer::Optimize(double step, double threshold) {
  gauss_map();
  descend(*this, step, threshold, [] {});
}

void TuetteOptimizer::star_map() {
  const Point c = mass_center();
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    const Point d = f.mesh.vertex[v]->point - c;
    const double l = len(d);
    if (l > 0.0 && std::isfinite(l)) f.vt[v]->conformal = d / l;
  }
}

// ---- Harmonic stage ----

void HarmonicOptimizer::compute_parameter() {
  computeAreas();
  Flat& f = flat();
  for (size_t i = 0; i < f.mesh.edge.size(); ++i) {
    Edge* e = f.mesh.edge[i];
    HalfEdge* he = e->halfedge(0);
    GYRANT_CHECK(he != nullptr);
    double weight = 0.0;
    // Each adjoining face adds half the cotangent of the angle opposite the edge. In a right
    // triangle with legs 1 and area 0.5, a leg gets (2 + 1 - 1) / 4 = 0.5 and the hypotenuse 0. A
    // missing second side adds nothing.
    for (HalfEdge* h : {he, e->halfedge(1)}) {
      if (!h || !h->face()) continue;
      const Point a = h->source()->point, b = h->target()->point, c = h->next()->target()->point;
      const double edge2 = (b - a) * (b - a);
      const double side1 = (c - b) * (c - b), side2 = (a - c) * (a - c);
      const int face = f.mesh.faceRankOf(h->face());
      if (face < 0) continue;
      const double area = f.ft[face]->area;
      const double term = (side1 + side2 - edge2) / (8.0 * area);
      // A face of zero area divides by zero; its term is dropped so that it cannot spoil the
      // edge's weight.
      if (std::isfinite(term)) weight += term;
    }
    f.et[i]->weight = weight;
  }
}

// Harmonic energy leaves the map free to drift by Möbius transformations; moving the centre back
// towards the origin holds it. Scaling to unit length afterwards means one call centres only
// approximately.
void HarmonicOptimizer::shift_mass_center() {
  const Point c = mass_center();
  for (OPTIMIZERVertexTrait* t : flat().vt) {
    const Point u = t->conformal - c;
    const double l = len(u);
    if (l > 0.0 && std::isfinite(l)) t->conformal = u / l;
  }
}

void HarmonicOptimizer::Optimize(double step, double threshold) {
  descend(*this, step, threshold, [this] { shift_mass_center(); });
}

// ---- Driver ----

void Process_CG0_CM::AddTrait() {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new OPTIMIZERVertexTrait);
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it)
    attachTrait(it.value()->trait(), new OPTIMIZEREdgeTrait);
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it)
    attachTrait(it.value()->trait(), new OPTIMIZERFaceTrait);
}

// conformal_to_positions reads the vertex traits, so it has to be called before this.
void Process_CG0_CM::RemTrait() {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    detachTrait(it.value()->trait(), &trait<OPTIMIZERVertexTrait>(it.value()));
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it)
    detachTrait(it.value()->trait(), &trait<OPTIMIZEREdgeTrait>(it.value()));
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it)
    detachTrait(it.value()->trait(), &trait<OPTIMIZERFaceTrait>(it.value()));
}

void Process_CG0_CM::Process(double threshold, double tutte_step, double harmonic_step) {
  // Normals, areas and weights are taken in the working pose, so that a
  // scaled copy of the mesh gets the same map; the positions come back.
  std::vector<Point> input;
  input.reserve(static_cast<std::size_t>(mesh->numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    input.push_back(it.value()->point);
  moveToWorkingPose(*mesh);
  TuetteOptimizer tutte(mesh);
  tutte.compute_parameter();
  tutte.Optimize(tutte_step, threshold);
  // Has its own flat view but reaches the same traits, so it starts from the images the Tutte
  // stage left and replaces the unit weights.
  HarmonicOptimizer harmonic(mesh);
  harmonic.compute_parameter();
  harmonic.Optimize(harmonic_step, threshold);
  std::size_t r = 0;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    it.value()->point = input[r++];
}

void Process_CG0_CM::conformal_to_positions() {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    it.value()->point = trait<OPTIMIZERVertexTrait>(it.value()).conformal;
}

}  // namespace Tessary
