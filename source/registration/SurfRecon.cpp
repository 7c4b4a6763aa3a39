/*
 * Moves a surface's vertices until its edges have the squared lengths set by metric tensors on a
 * matching sphere and its mean curvatures meet given values. initialize turns the metrics into
 * areas, cotangents and edge targets, and buildTables flattens these into arrays shared by the
 * cost, gradient and matrix routines. Process tries several starts, one of them from the same
 * problem on a half-size grid, and descend takes damped Gauss-Newton steps from the cheapest.
 * Metrics and curvatures are indexed by id2 - 1, and vertex normals must be refreshed whenever
 * points move, because exactCost reads the stored ones.
 */
#include "registration/SurfRecon.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/FlatCross.h"
#include "core/RunEnd.h"
#include "registration/FundForm.h"

namespace Tessary {

namespace {

// Outgoing halfedges of v from the most clockwise to the most counter-clockwise.
std::vector<HalfEdge*> outgoing(Vertex* v) {
  // The walk ends in one of two ways: on a closed fan the rotation comes back to start, and on an
  // open one it runs out and yields null. A vertex without an outgoing halfedge gives an empty
  // list.
  std::vector<HalfEdge*> out;
  HalfEdge* start = v->most_clw_out_halfedge();
  for (HalfEdge* h = start; h;) {
    out.push_back(h);
    h = h->ccw_rotate_about_source();
    if (h == start) break;
  }
  return out;
}

// The newest halfedge trait of h: the one initialize pushed last.
CurvatureMatrixHalfEdgeTrait& halfedgeTrait(HalfEdge* h) {
  return trait<CurvatureMatrixHalfEdgeTrait>(h);
}

// A face's halfedges, edge vectors, squared lengths and unnormalised normal
// E0 x E1 as the vertex normals build them ((1, 0, 0) for a face too flat
// to have one).
struct FaceFrame {
  explicit FaceFrame(Face* f) {
    h[0] = f->halfedge();
    // With next at 1 and prev at 2, edge (k + 1) % 3 follows edge k round the triangle. The target
    // of h[k] is therefore the corner where E[k] and E[(k + 1) % 3] meet, which the normal weights
    // rely on.
    h[1] = h[0]->next();
    h[2] = h[0]->prev();
    for (int k = 0; k < 3; ++k) {
      E[k] = h[k]->target()->point - h[k]->source()->point;
      len2[k] = E[k] * E[k];
    }
    N = E[0] ^ E[1];
    // A face of no area lends no direction, as in UpdateNormals.
    flat = crossIsFlat(E[0], E[1], N);
    // A zero N lets the loops over faces run unchanged: the face adds nothing to its corners'
    // normals even where its squared lengths are positive.
    if (flat) N = Point(0, 0, 0);
  }
  HalfEdge* h[3];
  Point E[3];
  double len2[3];
  Point N;
  bool flat;
};

// Drops the component of a along the frame's normal, so a chord of the sphere becomes a
// two-dimensional tangent vector with z left at zero.
Point localCoords(const Point& a, const Point& e1, const Point& e2) {
  return Point(a * e1, a * e2, 0.0);
}

// The result is a squared length, u.g u, with g stored as (xx, xy, yy). For g = (1, 0, 4) and u =
// (3, 1) it is 9 + 0 + 4 = 13.
double metricLength(const Point& g, const Point& u) {
  return g.x * u.x * u.x + 2.0 * g.y * u.x * u.y + g.z * u.y * u.y;
}

}  // namespace

// Keeps the three pointers without copying, so the sphere and both arrays must outlive this
// object. The arrays need an entry for each id2 of the sphere. The bandwidth bw is not among the
// arguments, yet coarseStart reads it.
SurfRecon::SurfRecon(Solid* sphere_, Point* metrics_, float* curvatures_)
    : sphere(sphere_),
      metrics(metrics_),
      curvatures(curvatures_),
      length_grad(static_cast<size_t>(sphere_->numVertices())),
      curvature_grad(static_cast<size_t>(sphere_->numVertices())) {}

// Needs id2 already numbered on both solids and the same ids on matching vertices. It hangs a
// target squared length on the surface's halfedges, rewrites the sphere's cotangents and areas for
// the given metric, and ends by rebuilding the tables, which copy those values.
void SurfRecon::initialize(Solid* surface) {
  curvature = std::make_unique<DiscreteCurvature>(sphere);
  double maxRoot = 0.0, minRoot = 100000.0, maxDif = 0.0, maxCotDif = 0.0;
  const FlatMesh sphereFlat(*sphere, 0u);
  for (Vertex* v : sphereFlat.vertex) {
    const Point p = v->point;
    const Point g = metrics[v->id2 - 1];
    // The root of the determinant is the factor by which the metric stretches area, so it turns
    // the area stored at the vertex into the area wanted on the surface. For g = (4, 0, 9) the
    // factor is 6.
    const double s = std::sqrt(g.SymDet());
    CurvatureMatrixVertexTrait& area = trait<CurvatureMatrixVertexTrait>(v);
    area.area = s * area.area;
    if (s > maxRoot) maxRoot = s;
    if (s < minRoot) minRoot = s;
    const double dif = Point(1.0 - g.x, -g.y, 1.0 - g.z).SymNorm();
    if (dif > maxDif) maxDif = dif;
    Point e1, e2;
    FundForm::tangentFrame(p, e1, e2);
    for (HalfEdge* h : outgoing(v)) {
      Vertex* qv = h->target();
      Vertex* ov = h->next()->target();
      const Point a = qv->point - p;
      const Point b = p - ov->point;
      const Point c = qv->point - ov->point;
      // An edge shorter than 1e-5 on the sphere is refused, since the cotangents and the relative
      // lengths below would be built on rounding error.
      if (a * a < 1e-10 || b * b < 1e-10 || c * c < 1e-10) refuseInput("zero edge length\n");
      // The two solids are matched by id, not by pointer or position, so an edge of the sphere
      // that the surface lacks is an error rather than something to skip.
      HalfEdge* e = surface->idHalfedge(v->id, qv->id);
      if (!e)
        throw std::out_of_range("SurfRecon: the surface has no edge " + std::to_string(v->id) +
                                " " + std::to_string(qv->id));
      auto* length = new CurvatureMatrixHalfEdgeTrait;
      attachTrait(e->trait(), length);
      // The field named cot holds a squared length on the surface's halfedges and a cotangent on
      // the sphere's. buildTables reads both, each from its own solid.
      length->cot = metricLength(g, localCoords(a, e1, e2));
      if (length->cot <= 0.0) refuseInput("metric tensor not Positive Definite\n");

      const Point g_o = metrics[ov->id2 - 1];
      Point o1, o2;
      FundForm::tangentFrame(ov->point, o1, o2);
      const Point b_o = localCoords(b, o1, o2);
      const Point c_o = localCoords(c, o1, o2);
      // With R the symmetric root of g_o, the plain cross product of R c and R b is the
      // parallelogram's area in the metric, just as num is the inner product c.g_o b. Their
      // quotient is the cotangent of the angle at ov, opposite the edge, as the metric sees it.
      const Point R = g_o.SymRoot();
      const double num =
          g_o.x * c_o.x * b_o.x + g_o.y * (c_o.x * b_o.y + c_o.y * b_o.x) + g_o.z * c_o.y * b_o.y;
      const Point Rc(R.x * c_o.x + R.y * c_o.y, R.y * c_o.x + R.z * c_o.y, 0.0);
      const Point Rb(R.x * b_o.x + R.y * b_o.y, R.y * b_o.x + R.z * b_o.y, 0.0);
      double cross = std::fabs(Rc.x * Rb.y - Rb.x * Rc.y);
      // The floor keeps the cotangent finite for a sliver triangle. The relative change below has
      // a similar floor, so two zero cotangents compare as 0 instead of dividing zero by zero.
      if (cross < 1e-12) cross = 1e-12;
      const double cot = num / cross;
      CurvatureMatrixHalfEdgeTrait& old = halfedgeTrait(h);
      double scale = std::fmax(std::fabs(old.cot), std::fabs(cot));
      if (scale == 0.0) scale = 1e-12;
      const double change = std::fabs(old.cot - cot) / scale;
      if (change > maxCotDif) maxCotDif = change;
      old.cot = cot;
    }
  }
  // Each end's metric gives the edge's chord with an error of the first
  // order in its length wherever the metric changes along it (their signs
  // are opposite); the mean of the two is good to the second order. Weighted
  // by the ends' areas, which differ most from ring to ring near the poles,
  // the first-order part remained and folded the thin triangles there.
  for (Vertex* v : sphereFlat.vertex)
    for (HalfEdge* h : outgoing(v)) {
      // Visits an edge from its lower-numbered end, so the pair is averaged once. Targets of 0.040
      // and 0.044 both become 0.042, and afterwards the two directions agree.
      if (h->target()->id < v->id) continue;
      HalfEdge* forward = surface->idHalfedge(v->id, h->target()->id);
      HalfEdge* backward = surface->idHalfedge(h->target()->id, v->id);
      if (!forward || !backward) continue;
      const double mean = 0.5 * (halfedgeTrait(forward).cot + halfedgeTrait(backward).cot);
      halfedgeTrait(forward).cot = mean;
      halfedgeTrait(backward).cot = mean;
    }
  if (!quiet_) {
    std::printf("max, min forms: %lf %lf\n", maxRoot, minRoot);
    std::printf("max dif from Id: %lf\n", maxDif);
    std::printf("max cot dif from Id: %lf\n", maxCotDif);
  }
  // The tables copy the edge targets and cotangent sums, so this must follow both the cotangent
  // pass and the averaging.
  buildTables(surface);
}

// Two orders meet here. Index k is the position in the sphere's flat list, while the slots are id2
// - 1, used for positions, metrics and gradients. The other methods rebuild only when handed a
// different surface pointer, so new metrics or traits for the same surface need an explicit
// rebuild, as initialize does.
void SurfRecon::buildTables(Solid* surface) {
  tablesFor_ = surface;
  sphereFlat_ = std::make_unique<FlatMesh>(*sphere, 0u);
  surfaceFlat_ = std::make_unique<FlatMesh>(*surface, FlatMesh::kVertexFaces);
  const std::vector<Vertex*>& sphereVertices = sphereFlat_->vertex;
  const FlatMesh& surfaceById = *surfaceFlat_;
  const size_t n = sphereVertices.size();
  surfaceVertices_.assign(n, nullptr);
  areas_.assign(n, nullptr);
  curvatureSlot_.assign(n, 0);
  // The extra last entry lets the spokes of vertex k be read as the range from spokeStart_[k] up
  // to spokeStart_[k + 1], with no special case for the last vertex. With 5 and 6 spokes on the
  // first two vertices the starts are 0, 5, 11.
  spokeStart_.assign(n + 1, 0);
  spokes_.clear();
  for (size_t k = 0; k < n; ++k) {
    Vertex* v = sphereVertices[k];
    surfaceVertices_[k] = surfaceById.vertexOfId(v->id);
    if (!surfaceVertices_[k])
      throw std::out_of_range("SurfRecon: the surface has no vertex " + std::to_string(v->id));
    // Held as a pointer into the trait, so a later change to the area is seen without a rebuild,
    // unlike the copied targets and cotangents.
    areas_[k] = &trait<CurvatureMatrixVertexTrait>(v);
    curvatureSlot_[k] = static_cast<size_t>(v->id2 - 1);
    spokeStart_[k] = static_cast<int>(spokes_.size());
    for (HalfEdge* h : outgoing(v)) {
      Vertex* j = surfaceById.vertexOfId(h->target()->id);
      HalfEdge* e = surface->idHalfedge(v->id, h->target()->id);
      HalfEdge* twin = h->twin();
      // The two halfedges of an edge carry the cotangents of the angles facing it from either
      // side. A border edge has no twin and counts one angle.
      const double cotSum = halfedgeTrait(h).cot + (twin ? halfedgeTrait(twin).cot : 0.0);
      spokes_.push_back({j, halfedgeTrait(e).cot, cotSum});
    }
  }
  spokeStart_[n] = static_cast<int>(spokes_.size());
  faceSlots_.clear();
  // Corners are stored as slots so that linearize, the matrix product and the fold test can run
  // over plain arrays without walking the halfedges again.
  for (AVL::TreeIterator<Face> it(surface->faces); !it.end(); ++it) {
    const FaceFrame frame(it.value());
    FaceSlots f;
    for (int k = 0; k < 3; ++k) {
      f.source[k] = static_cast<size_t>(frame.h[k]->source()->id2 - 1);
      f.target[k] = static_cast<size_t>(frame.h[k]->target()->id2 - 1);
    }
    faceSlots_.push_back(f);
  }
}

// Gives one vertex's cost, not weighted by area, in the fourth component and the curvature error
// along the normal in the first three. normal_part is written even when cost_only is set, so the
// caller must supply an array with room for each id2. It relies on the stored vertex normal being
// up to date.
Vector4 SurfRecon::process_vertex(Solid* surface, int id, double* normal_part, bool cost_only) {
  if (tablesFor_ != surface) buildTables(surface);
  // Ids equal id2 on the regular sphere; fall back to a search otherwise.
  size_t k = static_cast<size_t>(id - 1);
  if (k >= sphereFlat_->vertex.size() || sphereFlat_->vertex[k]->id != id) {
    k = 0;
    while (k < sphereFlat_->vertex.size() && sphereFlat_->vertex[k]->id != id) ++k;
    if (k == sphereFlat_->vertex.size())
      throw std::out_of_range("SurfRecon: the sphere has no vertex " + std::to_string(id));
  }
  Vertex* v = sphereFlat_->vertex[k];
  Vertex* P = surfaceVertices_[k];
  const Point pv = P->point;
  const Point nv = P->normal;
  Point G, Lap;
  double C_len = 0.0;
  for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
    const Spoke& spoke = spokes_[static_cast<size_t>(s)];
    const Point d = pv - spoke.neighbour->point;
    // The residual compares squared lengths, which keeps it a polynomial in the positions: its
    // slope is 2 d, with no root and no division by a length.
    const double r = d * d - spoke.target;
    G += d * r;
    C_len += r * r;
    Lap += d * spoke.cotSum;
  }
  // The slope of r * r with respect to this vertex is 2 r times 2 d, hence the factor 4. The area
  // weight comes in only when the gradient is stored.
  G = G * 4.0;
  const double A = areas_[k]->area;
  // Areas at or below 1e-10 are treated as 1e-10, so the division below stays finite. The other
  // cost and gradient routines repeat this floor and must change together with it, or the gradient
  // no longer matches the cost.
  const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
  // This is the cotangent formula for mean curvature: the sum of cotSum times (vertex - neighbour)
  // points along the normal with length 4 A H. The sign is positive where the surface bulges
  // towards its normal.
  const double H = (nv * Lap) / fourA;
  const double err = H - curvatures[v->id2 - 1];
  normal_part[v->id2 - 1] = G * nv;
  if (!cost_only) {
    length_grad[v->id2 - 1] = G * A;
    curvature_grad[v->id2 - 1] = nv * (A * 2.0 * err);
  }
  const Point dir = nv * (2.0 * err);
  // The cost is narrowed to float here. exactCost repeats the sum in double for the descent, which
  // has to compare costs that differ very little.
  return Vector4(static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z),
                 static_cast<float>(err * err + C_len));
}

// Sums the per-vertex costs weighted by area. scratch receives the normal parts as a side effect
// and needs an entry for each vertex; the stored gradients are left alone.
double SurfRecon::evaluate_cost(Solid* surface, double* scratch) {
  if (tablesFor_ != surface) buildTables(surface);
  double E = 0.0;
  for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
    const Vector4 w = process_vertex(surface, sphereFlat_->vertex[k]->id, scratch, true);
    E += areas_[k]->area * w[3];
  }
  return E;
}

// Returns the cost's derivative at t = 0 when the positions move to x - t D, so D = gradient gives
// a descent and a negative rate. D is indexed by id2 - 1 and sets the number of slots. The edge
// targets, cotangents and areas are held fixed.
double SurfRecon::costRateAlong(Solid* surface, const std::vector<Point>& D) {
  if (tablesFor_ != surface) buildTables(surface);
  // Vertex normals and their rates of change, built as UpdateNormals builds
  // them: the normalised sum over the faces of each face's cross product
  // divided by the squared lengths of the vertex's two edges in that face.
  const size_t n = D.size();
  std::vector<Point> m(n), dm(n);
  auto slotOf = [](const Vertex* v) { return static_cast<size_t>(v->id2 - 1); };
  for (AVL::TreeIterator<Face> it(surface->faces); !it.end(); ++it) {
    const FaceFrame frame(it.value());
    HalfEdge* const* h = frame.h;
    const Point* E = frame.E;
    const double* len2 = frame.len2;
    const Point& N = frame.N;
    Point dE[3];
    double dlen2[3];
    for (int k = 0; k < 3; ++k) {
      // The source comes first because the points move against D: the edge is target minus source,
      // and its rate is -D[target] + D[source].
      dE[k] = D[slotOf(h[k]->source())] - D[slotOf(h[k]->target())];
      dlen2[k] = 2.0 * (E[k] * dE[k]);
    }
    const Point dN = frame.flat ? Point() : (dE[0] ^ E[1]) + (E[0] ^ dE[1]);
    for (int k = 0; k < 3; ++k) {
      const double w = len2[k] * len2[(k + 1) % 3];
      // Written as a negation so that a NaN weight is skipped as well as a zero one, which an edge
      // of no length would give.
      if (!(w > 0.0)) continue;
      const double dw = dlen2[k] * len2[(k + 1) % 3] + len2[k] * dlen2[(k + 1) % 3];
      const size_t t = slotOf(h[k]->target());
      m[t] += N / w;
      // Quotient rule for N / w.
      dm[t] += dN / w - N * (dw / (w * w));
    }
  }

  double rate = 0.0;
  for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
    Vertex* v = sphereFlat_->vertex[k];
    Vertex* P = surfaceVertices_[k];
    const size_t slot = slotOf(P);
    const double len = m[slot].norm();
    Point nv = m[slot], dn = dm[slot];
    if (len > 0.0) {
      nv = m[slot] / len;
      // Normalising removes the part of the change along the normal: only the sideways part turns
      // a unit vector, and it does so by an amount divided by the length. A vertex whose faces
      // lend no direction keeps its raw sum instead of dividing by zero.
      dn = (dm[slot] - nv * (nv * dm[slot])) / len;
    }
    const Point pv = P->point;
    const Point dv = D[slot] * -1.0;
    Point Lap, dLap;
    double lengthRate = 0.0;
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = pv - spoke.neighbour->point;
      const Point dd = dv + D[slotOf(spoke.neighbour)];
      const double r = d * d - spoke.target;
      lengthRate += 2.0 * r * (2.0 * (d * dd));
      Lap += d * spoke.cotSum;
      dLap += dd * spoke.cotSum;
    }
    const double A = areas_[k]->area;
    const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
    const double err = (nv * Lap) / fourA - curvatures[v->id2 - 1];
    // H is the product n.Lap over a fixed 4 A, so both factors contribute: the turning of the
    // normal and the movement of the vertex and its neighbours.
    const double dH = (dn * Lap + nv * dLap) / fourA;
    rate += A * (2.0 * err * dH + lengthRate);
  }
  return rate;
}

// Fills grad, indexed by id2 - 1, with the slope of the cost for all positions in one pass. It
// rebuilds the normals from the present points and does not read the stored ones. Contributions
// are added in equal and opposite pairs, so the entries sum to zero but for rounding and the
// surface's centre is not pushed.
void SurfRecon::costGradient(Solid* surface, std::vector<Point>& grad) {
  if (tablesFor_ != surface) buildTables(surface);
  // The reverse of costRateAlong: first the positions' own terms and the
  // cost's slopes with respect to each unnormalised vertex normal, then those
  // slopes carried back through the faces that build the normals.
  const size_t n = static_cast<size_t>(surface->numVertices());
  grad.assign(n, Point());
  auto slotOf = [](const Vertex* v) { return static_cast<size_t>(v->id2 - 1); };
  std::vector<Point> m(n);
  for (AVL::TreeIterator<Face> it(surface->faces); !it.end(); ++it) {
    const FaceFrame frame(it.value());
    HalfEdge* const* h = frame.h;
    const double* len2 = frame.len2;
    const Point& N = frame.N;
    for (int k = 0; k < 3; ++k) {
      const double w = len2[k] * len2[(k + 1) % 3];
      if (w > 0.0) m[slotOf(h[k]->target())] += N / w;
    }
  }

  std::vector<Point> gm(n);  // slope of the cost with respect to m
  for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
    Vertex* v = sphereFlat_->vertex[k];
    Vertex* P = surfaceVertices_[k];
    const size_t slot = slotOf(P);
    const Point pv = P->point;
    Point Lap;
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = pv - spoke.neighbour->point;
      Lap += d * spoke.cotSum;
    }
    const double len = m[slot].norm();
    const Point nv = len > 0.0 ? m[slot] / len : m[slot];
    const double A = areas_[k]->area;
    const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
    const double err = (nv * Lap) / fourA - curvatures[v->id2 - 1];
    // Away from the area floor this is simply err / 2, because 2 A err / (4 A) cancels the area.
    const double lambda = 2.0 * A * err / fourA;  // slope with respect to n . Lap
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = pv - spoke.neighbour->point;
      const double r = d * d - spoke.target;
      const Point g = d * (4.0 * A * r) + nv * (lambda * spoke.cotSum);
      grad[slot] += g;
      grad[slotOf(spoke.neighbour)] += g * -1.0;
    }
    const Point gn = Lap * lambda;
    // The same projection and division as in costRateAlong; the matrix is symmetric, so carrying
    // slopes back uses it unchanged.
    gm[slot] = len > 0.0 ? (gn - nv * (nv * gn)) / len : gn;
  }

  for (AVL::TreeIterator<Face> it(surface->faces); !it.end(); ++it) {
    const FaceFrame frame(it.value());
    HalfEdge* const* h = frame.h;
    const Point* E = frame.E;
    const double* len2 = frame.len2;
    const Point& N = frame.N;
    const bool flat = frame.flat;
    Point gN, gE[3];
    double glen2[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      const int k1 = (k + 1) % 3;
      const double w = len2[k] * len2[k1];
      if (!(w > 0.0)) continue;
      const Point& g = gm[slotOf(h[k]->target())];
      gN += g / w;
      // The corner's term is g.N / w with w a product of two squared lengths. Its slope with
      // respect to w is spread to each of the two by multiplying with the other.
      const double gw = -(g * N) / (w * w);
      glen2[k] += gw * len2[k1];
      glen2[k1] += gw * len2[k];
    }
    if (!flat) {
      // For N = E0 x E1, the triple product gives gN.(dE0 x E1) = dE0.(E1 x gN) and gN.(E0 x dE1)
      // = dE1.(gN x E0). The order of the factors carries the sign.
      gE[0] += E[1] ^ gN;
      gE[1] += gN ^ E[0];
    }
    for (int k = 0; k < 3; ++k) {
      gE[k] += E[k] * (2.0 * glen2[k]);
      // An edge is target minus source, so its slope goes to the target as it is and to the source
      // with the sign turned.
      grad[slotOf(h[k]->target())] += gE[k];
      grad[slotOf(h[k]->source())] += gE[k] * -1.0;
    }
  }
}

namespace {

// A symmetric 3x3 block (xx, yy, zz, xy, xz, yz).
struct Block {
  double m[6] = {0, 0, 0, 0, 0, 0};
  void addOuter(const Point& a, double w) {
    m[0] += w * a.x * a.x;
    m[1] += w * a.y * a.y;
    m[2] += w * a.z * a.z;
    m[3] += w * a.x * a.y;
    m[4] += w * a.x * a.z;
    m[5] += w * a.y * a.z;
  }
  Point times(const Point& v) const {
    return Point(m[0] * v.x + m[3] * v.y + m[4] * v.z, m[3] * v.x + m[1] * v.y + m[5] * v.z,
                 m[4] * v.x + m[5] * v.y + m[2] * v.z);
  }
  // The inverse of (scale B + shift I); the diagonal's where that is singular.
  Block inverseOf(double scale, double shift) const {
    double a[6];
    for (int i = 0; i < 6; ++i) a[i] = scale * m[i];
    for (int i = 0; i < 3; ++i) a[i] += shift;
    Block inv;
    const double c0 = a[1] * a[2] - a[5] * a[5];
    const double c1 = a[4] * a[5] - a[3] * a[2];
    const double c2 = a[3] * a[5] - a[4] * a[1];
    const double det = a[0] * c0 + a[3] * c1 + a[4] * c2;
    const double trace = a[0] + a[1] + a[2];
    if (!(std::fabs(det) > 1e-14 * trace * trace * trace)) {
      for (int i = 0; i < 3; ++i) inv.m[i] = a[i] > 0.0 ? 1.0 / a[i] : 0.0;
      return inv;
    }
    inv.m[0] = c0 / det;
    inv.m[1] = (a[0] * a[2] - a[4] * a[4]) / det;
    inv.m[2] = (a[0] * a[1] - a[3] * a[3]) / det;
    inv.m[3] = c1 / det;
    inv.m[4] = c2 / det;
    inv.m[5] = (a[4] * a[3] - a[0] * a[5]) / det;
    return inv;
  }
};

// Eigenvalues and eigenvectors (columns of V) of a symmetric 3x3 matrix, by Jacobi rotations.
void symmetricEigen3(double a[3][3], double V[3][3], double d[3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) V[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    // Stops when the squared off-diagonal part is negligible next to the squared diagonal. The
    // test also ends the loop on a zero matrix or on NaN.
    if (!(off > 1e-30 * diag)) break;
    for (int p = 0; p < 3; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the rotation within 45 degrees.
        // With equal diagonal entries theta is 0 and t is 1, exactly 45 degrees.
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), sn = t * c;
        // Columns first, then rows, applies the rotation on both sides and clears a[p][q]. V takes
        // the column step alone, so it gathers the product of the rotations.
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - sn * akq;
          a[k][q] = sn * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - sn * aqk;
          a[q][k] = sn * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = V[k][p], vkq = V[k][q];
          V[k][p] = c * vkp - sn * vkq;
          V[k][q] = sn * vkp + c * vkq;
        }
      }
  }
  for (int i = 0; i < 3; ++i) d[i] = a[i][i];
}

// Solves the n x n system A x = b in place by elimination with partial
// pivoting; false when A is singular.
bool solveDense(std::vector<std::vector<double>> A, std::vector<double>& b) {
  const size_t n = b.size();
  double scale = 0.0;
  for (size_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(A[i][i]));
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
    if (!(std::fabs(A[pivot][col]) > 1e-13 * scale)) return false;
    std::swap(A[col], A[pivot]);
    std::swap(b[col], b[pivot]);
    for (size_t r = col + 1; r < n; ++r) {
      const double f = A[r][col] / A[col][col];
      for (size_t c = col; c < n; ++c) A[r][c] -= f * A[col][c];
      b[r] -= f * b[col];
    }
  }
  // Back substitution from the last row; the loop condition decrements before use, so the unsigned
  // index reaches row 0 and stops without wrapping.
  for (size_t row = n; row-- > 0;) {
    for (size_t c = row + 1; c < n; ++c) b[row] -= A[row][c] * b[c];
    b[row] /= A[row][row];
  }
  return true;
}

double dotAll(const std::vector<Point>& a, const std::vector<Point>& b) {
  double sum = 0.0;
  for (size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
  return sum;
}

}  // namespace

// The index k is a position in the sphere's list, not a slot, and the stored normal must match the
// present points.
double SurfRecon::measuredCurvature(size_t k) const {
  const Point pv = surfaceVertices_[k]->point;
  Point Lap;
  for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s)
    Lap += (pv - spokes_[static_cast<size_t>(s)].neighbour->point) *
           spokes_[static_cast<size_t>(s)].cotSum;
  const double A = areas_[k]->area;
  const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
  return (surfaceVertices_[k]->normal * Lap) / fourA;
}

// The same cost as evaluate_cost without the passage through float. It reads stored normals, so
// points moved without UpdateNormals give a cost that belongs to no single shape.
double SurfRecon::exactCost() const {
  double E = 0.0;
  for (size_t k = 0; k < surfaceVertices_.size(); ++k) {
    const Vertex* P = surfaceVertices_[k];
    const Point pv = P->point;
    Point Lap;
    double lengths = 0.0;
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = pv - spoke.neighbour->point;
      const double r = d * d - spoke.target;
      lengths += r * r;
      Lap += d * spoke.cotSum;
    }
    const double A = areas_[k]->area;
    const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
    const double err = (P->normal * Lap) / fourA - curvatures[curvatureSlot_[k]];
    E += A * (lengths + err * err);
  }
  return E;
}

// Freezes everything gaussNewtonProduct needs at the present positions: edge vectors, weights,
// unit normals, Laplacian sums and spoke vectors. It must run again after the points move and
// before the next product.
void SurfRecon::linearize() {
  const size_t n = surfaceFlat_->vertex.size();
  at_.resize(n);
  // The position in the surface's flat list is taken as the slot id2 - 1, since at_ is filled by
  // one and read by the other. leastSquares, descend and Process depend on the same agreement.
  for (size_t a = 0; a < n; ++a) at_[a] = surfaceFlat_->vertex[a]->point;
  std::vector<Point> normalSum(n);
  faceFrames_.resize(faceSlots_.size());
  for (size_t i = 0; i < faceSlots_.size(); ++i) {
    const FaceSlots& f = faceSlots_[i];
    LinearFace& frame = faceFrames_[i];
    for (int k = 0; k < 3; ++k) {
      frame.E[k] = at_[f.target[k]] - at_[f.source[k]];
      frame.len2[k] = frame.E[k] * frame.E[k];
    }
    frame.N = frame.E[0] ^ frame.E[1];
    frame.flat = crossIsFlat(frame.E[0], frame.E[1], frame.N);
    for (int k = 0; k < 3; ++k) {
      // A zero weight marks a corner that lends nothing to its normal, so the product can skip it
      // with one test.
      frame.w[k] = frame.flat ? 0.0 : frame.len2[k] * frame.len2[(k + 1) % 3];
      if (frame.w[k] > 0.0) normalSum[f.target[k]] += frame.N / frame.w[k];
    }
  }
  linearVertices_.resize(surfaceVertices_.size());
  spokeVectors_.resize(spokes_.size());
  for (size_t k = 0; k < surfaceVertices_.size(); ++k) {
    LinearVertex& lv = linearVertices_[k];
    lv.slot = static_cast<size_t>(surfaceVertices_[k]->id2 - 1);
    const double A = areas_[k]->area;
    const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
    lv.rootA = std::sqrt(A);
    // Scales n.Lap into the curvature residual: sqrt(A) H = c (n.Lap). Its square times 2 is the
    // weight on the curvature part of the matrix product.
    lv.c = lv.rootA / fourA;
    lv.length = normalSum[lv.slot].norm();
    lv.normal = lv.length > 0.0 ? normalSum[lv.slot] / lv.length : normalSum[lv.slot];
    lv.lap = Point();
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = at_[lv.slot] - at_[static_cast<size_t>(spoke.neighbour->id2 - 1)];
      spokeVectors_[static_cast<size_t>(s)] = d;
      lv.lap += d * spoke.cotSum;
    }
  }
}

// Multiplies by the matrix without ever storing it, at a cost in proportion to faces and spokes.
// linearize must have run at the present positions. out must not be v, which is still read after
// out is cleared, and since the scratch arrays belong to the object, calls on one object must not
// overlap.
void SurfRecon::gaussNewtonProduct(const std::vector<Point>& v, std::vector<Point>& out) const {
  // J v, then 2 J^T (J v): the residuals are the square roots of the cost's
  // terms, sqrt(A) (|d|^2 - L) per spoke and sqrt(A) (H - target) per
  // vertex, H moving with the positions and with the normals they build.
  const size_t n = v.size();
  std::vector<Point>& dm = scratchNormal_;
  std::vector<Point>& gn = scratchSlope_;  // slope with respect to each unit normal
  dm.assign(n, Point());
  gn.assign(n, Point());
  for (size_t i = 0; i < faceSlots_.size(); ++i) {
    const LinearFace& frame = faceFrames_[i];
    if (frame.flat) continue;
    const FaceSlots& f = faceSlots_[i];
    Point dE[3];
    double dlen2[3];
    for (int k = 0; k < 3; ++k) {
      dE[k] = v[f.target[k]] - v[f.source[k]];
      dlen2[k] = 2.0 * (frame.E[k] * dE[k]);
    }
    const Point dN = (dE[0] ^ frame.E[1]) + (frame.E[0] ^ dE[1]);
    for (int k = 0; k < 3; ++k) {
      const double w = frame.w[k];
      if (!(w > 0.0)) continue;
      const int k1 = (k + 1) % 3;
      const double dw = dlen2[k] * frame.len2[k1] + frame.len2[k] * dlen2[k1];
      dm[f.target[k]] += dN / w - frame.N * (dw / (w * w));
    }
  }
  out.assign(n, Point());
  for (size_t k = 0; k < linearVertices_.size(); ++k) {
    const LinearVertex& lv = linearVertices_[k];
    const size_t a = lv.slot;
    const Point& nv = lv.normal;
    // dm is the rate of the unnormalised normal, and this turns it into the rate of the unit
    // normal.
    const Point dn = lv.length > 0.0 ? (dm[a] - nv * (nv * dm[a])) / lv.length : dm[a];
    Point dLap;
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const size_t b = static_cast<size_t>(spoke.neighbour->id2 - 1);
      const Point& d = spokeVectors_[static_cast<size_t>(s)];
      const Point dd = v[a] - v[b];
      // The spoke's residual rate 2 sqrt(A) d.dd, times 2 sqrt(A) d back.
      const Point back = d * (8.0 * lv.rootA * lv.rootA * (d * dd));
      out[a] += back;
      out[b] += back * -1.0;
      dLap += dd * spoke.cotSum;
    }
    // The residual's rate is c (dn.Lap + n.dLap). Multiplying by 2 c here leaves just the slopes
    // of n.Lap, cotSum n for the positions and Lap for the normal, to be applied below.
    const double y = 2.0 * lv.c * lv.c * (dn * lv.lap + nv * dLap);
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point push = nv * (y * spoke.cotSum);
      out[a] += push;
      out[static_cast<size_t>(spoke.neighbour->id2 - 1)] += push * -1.0;
    }
    const Point g = lv.lap * y;
    gn[a] = lv.length > 0.0 ? (g - nv * (nv * g)) / lv.length : g;
  }
  // The normals' share, carried back through the faces that build them.
  for (size_t i = 0; i < faceSlots_.size(); ++i) {
    const LinearFace& frame = faceFrames_[i];
    if (frame.flat) continue;
    const FaceSlots& f = faceSlots_[i];
    Point gN, gE[3];
    double glen2[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      const double w = frame.w[k];
      if (!(w > 0.0)) continue;
      const int k1 = (k + 1) % 3;
      const Point& g = gn[f.target[k]];
      gN += g / w;
      const double gw = -(g * frame.N) / (w * w);
      glen2[k] += gw * frame.len2[k1];
      glen2[k1] += gw * frame.len2[k];
    }
    gE[0] += frame.E[1] ^ gN;
    gE[1] += gN ^ frame.E[0];
    for (int k = 0; k < 3; ++k) {
      gE[k] += frame.E[k] * (2.0 * glen2[k]);
      out[f.target[k]] += gE[k];
      out[f.source[k]] += gE[k] * -1.0;
    }
  }
}

// Damped Gauss-Newton descent towards the targets now in spokes_ and curvatures. It returns the
// number of accepted steps and leaves the surface at the last accepted positions with fresh
// normals. lambda is passed by reference so that the next stage starts with the damping this one
// reached.
int SurfRecon::leastSquares(Solid* surface, int first, int maxIterations, double settled,
                            double& lambda) {
  const std::vector<Vertex*>& order = surfaceFlat_->vertex;
  const size_t n = order.size();
  std::vector<Point> X(n), trial(n), g, delta(n), r(n), z(n), p(n), q(n), Hd;
  std::vector<Block> blocks(n), inverse(n);
  for (size_t a = 0; a < n; ++a) X[a] = order[a]->point;
  // Points and normals are always written together, because exactCost and the block diagonal read
  // the stored normals.
  auto place = [&](const std::vector<Point>& at) {
    for (size_t a = 0; a < n; ++a) order[a]->point = at[a];
    surface->UpdateNormals();
  };
  double E = exactCost();
  costGradient(surface, g);
  double nu = 2.0;
  int accepted = 0;
  std::vector<double> history{E};  // the cost after each accepted step
  // Rejected attempts count towards the second limit but not the first, so a run that keeps
  // failing still ends. With maxIterations = 5 there are at most 60 attempts.
  for (int attempt = 0; accepted < maxIterations && attempt < 4 * maxIterations + 40; ++attempt) {
    // Block diagonal of the Gauss-Newton matrix at the current positions
    // (the normals held).
    linearize();
    double largest = 0.0;
    for (Block& b : blocks) b = Block();
    for (size_t k = 0; k < surfaceVertices_.size(); ++k) {
      const Vertex* P = surfaceVertices_[k];
      const size_t a = static_cast<size_t>(P->id2 - 1);
      const double A = areas_[k]->area;
      const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
      // With the normal held, moving the vertex changes sqrt(A) H by sqrt(A) / (4 A) times its
      // total cotangent along the normal, and a neighbour by its own cotSum. Twice the square of
      // that slope is the weight used here.
      const double c2 = 2.0 * A / (fourA * fourA);
      double cotTotal = 0.0;
      for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
        const Spoke& spoke = spokes_[static_cast<size_t>(s)];
        const size_t b = static_cast<size_t>(spoke.neighbour->id2 - 1);
        const Point d = P->point - spoke.neighbour->point;
        blocks[a].addOuter(d, 8.0 * A);
        blocks[b].addOuter(d, 8.0 * A);
        blocks[b].addOuter(P->normal, c2 * spoke.cotSum * spoke.cotSum);
        cotTotal += spoke.cotSum;
      }
      blocks[a].addOuter(P->normal, c2 * cotTotal * cotTotal);
    }
    for (const Block& b : blocks) largest = std::fmax(largest, b.m[0] + b.m[1] + b.m[2]);
    // A tiny share of the largest trace, so that a vertex whose own block is zero still receives
    // some damping.
    const double shift = 1e-12 * largest;
    std::vector<double> damp(n);
    for (size_t a = 0; a < n; ++a) {
      // The damping follows the mean diagonal entry of the vertex's own block, which makes lambda
      // a pure number regardless of mesh size or area.
      damp[a] = lambda * ((blocks[a].m[0] + blocks[a].m[1] + blocks[a].m[2]) / 3.0 + shift);
      inverse[a] = blocks[a].inverseOf(1.0, damp[a]);
    }
    // (H + lambda D) delta = -g by preconditioned conjugate gradients, D
    // the same in every direction at a vertex.
    auto apply = [&](const std::vector<Point>& v, std::vector<Point>& out) {
      gaussNewtonProduct(v, out);
      for (size_t a = 0; a < n; ++a) out[a] += v[a] * damp[a];
    };
    for (size_t a = 0; a < n; ++a) {
      delta[a] = Point();
      r[a] = g[a] * -1.0;
      z[a] = inverse[a].times(r[a]);
    }
    p = z;
    double rz = dotAll(r, z);
    const double rhs = std::sqrt(dotAll(r, r));
    int it = 0;
    for (; it < kMaxInnerIterations && rz > 0.0; ++it) {
      apply(p, q);
      const double pq = dotAll(p, q);
      // No curvature along p means there is no step length to compute. The loop keeps the delta
      // gathered so far, and the trial below decides whether it is of use.
      if (!(pq > 0.0)) break;
      const double alpha = rz / pq;
      for (size_t a = 0; a < n; ++a) {
        delta[a] += p[a] * alpha;
        r[a] += q[a] * -alpha;
      }
      // An inexact solution is enough, as the step is tested against the true cost afterwards.
      if (std::sqrt(dotAll(r, r)) < kInnerTolerance * rhs) break;
      for (size_t a = 0; a < n; ++a) z[a] = inverse[a].times(r[a]);
      const double rzNew = dotAll(r, z);
      const double beta = rzNew / rz;
      rz = rzNew;
      for (size_t a = 0; a < n; ++a) p[a] = z[a] + p[a] * beta;
    }
    gaussNewtonProduct(delta, Hd);
    // The fall in cost promised by the quadratic model, g.delta + delta.H delta / 2 with its sign
    // turned. The product is taken without the damping, which is no part of the cost.
    const double predicted = -(dotAll(g, delta) + 0.5 * dotAll(delta, Hd));
    for (size_t a = 0; a < n; ++a) trial[a] = X[a] + delta[a];
    // A step that turns a face over by more than a right angle folds the
    // surface: the model says nothing of what lies beyond.
    bool folds = false;
    for (const FaceSlots& f : faceSlots_) {
      const Point before = (X[f.target[0]] - X[f.source[0]]) ^ (X[f.target[1]] - X[f.source[1]]);
      const Point after =
          (trial[f.target[0]] - trial[f.source[0]]) ^ (trial[f.target[1]] - trial[f.source[1]]);
      // The two crossings are compared by their dot product. Written as a negation, the test also
      // refuses a face that has lost its area or turned into NaN.
      if (!(before * after > 0.0)) {
        folds = true;
        break;
      }
    }
    double Enew = E;
    if (!folds) {
      place(trial);
      Enew = exactCost();
    }
    // The ratio of real to promised gain. It is near 1 where the model is good, and -1 stands for
    // a step that was not tried or promised nothing.
    const double rho = predicted > 0.0 && !folds ? (E - Enew) / predicted : -1.0;
    if (Enew < E && rho > 1e-4) {
      double step = 0.0, norm = 0.0;
      for (size_t a = 0; a < n; ++a) norm += g[a].norm();
      for (size_t k = 0; k < surfaceVertices_.size(); ++k) {
        const size_t a = static_cast<size_t>(surfaceVertices_[k]->id2 - 1);
        double total = 0.0;
        for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s)
          total +=
              (X[a] - X[static_cast<size_t>(spokes_[static_cast<size_t>(s)].neighbour->id2 - 1)])
                  .norm();
        const int count = spokeStart_[k + 1] - spokeStart_[k];
        // The move is measured against the vertex's mean spoke length, in the old positions. Six
        // spokes with a total of 3.0 average 0.5, so a move of 0.01 counts as 0.02.
        if (total > 0.0) step = std::fmax(step, count * delta[a].norm() / total);
      }
      if (!quiet_)
        std::printf("iter %i cost, deriv norm, step = %lf, %lf, %lf\n", first + accepted, E, norm,
                    step);
      ++accepted;
      const double drop = (E - Enew) / E;
      // After the swap X holds the accepted positions. The surface already stands there, so
      // costGradient can run without placing the points again.
      X.swap(trial);
      E = Enew;
      costGradient(surface, g);
      const double t = 2.0 * rho - 1.0;
      // rho = 1 cuts lambda to a third, rho = 0.5 leaves it alone, and rho = 0.1 gives t = -0.8
      // and raises it by 1.512. Damping thus follows how well the model predicted.
      lambda *= std::fmax(1.0 / 3.0, 1.0 - t * t * t);
      nu = 2.0;
      history.push_back(E);
      // Diminishing returns: the last few steps gained next to nothing of
      // what the descent has gained.
      const size_t h = history.size() - 1;
      const bool stalled =
          h >= kStallSteps && history[h - kStallSteps] - E < kStallShare * (history[0] - E);
      if (drop < settled || step < kSettledMove || stalled || !(E > 0.0)) break;
    } else {
      // Puts the points and normals back, since the next linearize reads them from the surface. g
      // still belongs to X and is kept. The doubling of nu makes successive failures raise lambda
      // by 2, 4, 8 and so on.
      place(X);
      lambda *= nu;
      nu *= 2.0;
      if (lambda > 1e16) break;
    }
  }
  place(X);
  return accepted;
}

// Returns false, with out untouched, when the fit is singular or M is not positive definite and so
// has no real root B. On success out holds the ellipsoid's points by surface slot, centred on the
// origin; the caller moves them.
bool SurfRecon::linearFit(std::vector<Point>& out) const {
  // Least squares over the sphere's samples, weighted by their areas on the
  // sphere, for the six entries of M = B^2: (E, F, G) = (e1.M e1, e1.M e2,
  // e2.M e2) in each sample's frame.
  std::vector<std::vector<double>> N(6, std::vector<double>(6, 0.0));
  std::vector<double> rhs(6, 0.0);
  auto coefficients = [](const Point& a, const Point& b, double row[6]) {
    // The coefficients of a.M b in the order xx, yy, zz, xy, xz, yz. An off-diagonal entry of M
    // occurs twice in the product, hence the paired sums.
    row[0] = a.x * b.x;
    row[1] = a.y * b.y;
    row[2] = a.z * b.z;
    row[3] = a.x * b.y + a.y * b.x;
    row[4] = a.x * b.z + a.z * b.x;
    row[5] = a.y * b.z + a.z * b.y;
  };
  const std::vector<Vertex*>& sphereOrder = sphereFlat_->vertex;
  for (size_t k = 0; k < sphereOrder.size(); ++k) {
    const Point p = sphereOrder[k]->point / sphereOrder[k]->point.norm();
    const Point g = metrics[curvatureSlot_[k]];
    const double root = std::sqrt(g.SymDet());
    if (!(root > 0.0)) continue;
    // initialize multiplied the area by this root, and dividing by it brings back the weight on
    // the sphere. A sample whose determinant is not positive has been left out above.
    const double w = areas_[k]->area / root;
    Point e1, e2;
    FundForm::tangentFrame(p, e1, e2);
    double rows[3][6];
    coefficients(e1, e1, rows[0]);
    coefficients(e1, e2, rows[1]);
    coefficients(e2, e2, rows[2]);
    const double values[3] = {g.x, g.y, g.z};
    // The mixed entry appears twice in the symmetric tensor, so its squared error counts double.
    // That makes the fit independent of how the tangent frame is turned.
    const double weights[3] = {w, 2.0 * w, w};
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 6; ++i) {
        rhs[static_cast<size_t>(i)] += weights[r] * rows[r][i] * values[r];
        for (int j = 0; j < 6; ++j)
          N[static_cast<size_t>(i)][static_cast<size_t>(j)] += weights[r] * rows[r][i] * rows[r][j];
      }
  }
  if (!solveDense(N, rhs)) return false;
  double M[3][3] = {{rhs[0], rhs[3], rhs[4]}, {rhs[3], rhs[1], rhs[5]}, {rhs[4], rhs[5], rhs[2]}};
  double V[3][3], d[3];
  symmetricEigen3(M, V, d);
  if (!(d[0] > 0.0 && d[1] > 0.0 && d[2] > 0.0)) return false;
  double B[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      B[i][j] = 0.0;
      // B = V sqrt(D) V^T is the symmetric root of M, so an edge vector u on the sphere maps to B
      // u with squared length u.M u.
      for (int k = 0; k < 3; ++k) B[i][j] += V[i][k] * std::sqrt(d[k]) * V[j][k];
    }
  const std::vector<Vertex*>& order = surfaceFlat_->vertex;
  out.assign(order.size(), Point());
  for (size_t k = 0; k < sphereOrder.size(); ++k) {
    const Point p = sphereOrder[k]->point / sphereOrder[k]->point.norm();
    out[static_cast<size_t>(surfaceVertices_[k]->id2 - 1)] =
        Point(B[0][0] * p.x + B[0][1] * p.y + B[0][2] * p.z,
              B[1][0] * p.x + B[1][1] * p.y + B[1][2] * p.z,
              B[2][0] * p.x + B[2][1] * p.y + B[2][2] * p.z);
  }
  return true;
}

// Solves the same problem at half the bandwidth and interpolates the answer back to the fine grid.
// start and out are indexed by id - 1. It returns false, leaving out untouched, when the sphere is
// not the expected regular grid or is too coarse to halve.
bool SurfRecon::coarseStart(const std::vector<Point>& start, std::vector<Point>& out) {
  // The closed regular sphere of bandwidth bw: ids 1..4bw^2 the grid in
  // rings of 2bw from the z = -1 pole, then that pole and the other.
  const int half = bw / 2;
  const int ring = 2 * bw;
  const size_t grid = static_cast<size_t>(4 * bw * bw);
  const std::vector<Vertex*>& sphereOrder = sphereFlat_->vertex;
  // For bw = 8 the list must hold 256 + 2 vertices, and the coarse grid then has 64 + 2.
  if (bw % 2 != 0 || half < kCoarsest || sphereOrder.size() != grid + 2) return false;
  for (size_t i = 0; i < grid + 2; ++i) {
    const Vertex* v = sphereOrder[i];
    // The arithmetic below turns ring and column straight into an index, so numbering and
    // positions are both checked before any of it is used.
    if (v->id != static_cast<int>(i) + 1 || v->id2 != v->id) return false;
    if (i < grid) {
      const Point p = v->point / v->point.norm();
      if ((p - Solid::point_on_sphere(static_cast<int>(i), bw)).norm() > 1e-6) return false;
    }
  }
  // Coarse sample (j, k) lies midway along its meridian between fine
  // samples (2j, 2k) and (2j + 1, 2k), whose frames share their first axis.
  const int coarseRing = 2 * half;
  const size_t coarseGrid = static_cast<size_t>(4 * half * half);
  std::vector<Point> coarseMetrics(coarseGrid + 2), coarseStartAt(coarseGrid + 2);
  std::vector<float> coarseCurvatures(coarseGrid + 2);
  auto fine = [&](int j, int k) { return static_cast<size_t>(j * ring + k); };
  for (int j = 0; j < coarseRing; ++j)
    for (int k = 0; k < coarseRing; ++k) {
      const size_t c = static_cast<size_t>(j * coarseRing + k);
      // With bw = 8, coarse sample (1, 3) has index 11 and averages fine samples 38 and 54, that
      // is (2, 6) and (3, 6).
      const size_t f1 = fine(2 * j, 2 * k), f2 = fine(2 * j + 1, 2 * k);
      coarseMetrics[c] = (metrics[f1] + metrics[f2]) * 0.5;
      coarseCurvatures[c] = 0.5f * (curvatures[f1] + curvatures[f2]);
      coarseStartAt[c] = (start[f1] + start[f2]) * 0.5;
    }
  for (size_t pole = 0; pole < 2; ++pole) {
    coarseMetrics[coarseGrid + pole] = metrics[grid + pole];
    coarseCurvatures[coarseGrid + pole] = curvatures[grid + pole];
    coarseStartAt[coarseGrid + pole] = start[grid + pole];
  }
  // These solids and arrays are declared before the solver that points into them, so they outlive
  // it.
  Solid coarseSphere, coarseSurface;
  coarseSphere.generate_regular_sphere(half, 0, 0);
  coarseSphere.close_std_shape(half, 0, 0);
  coarseSurface.generate_regular_sphere(half, 0, 0);
  coarseSurface.close_std_shape(half, 0, 0);
  if (static_cast<size_t>(coarseSurface.numVertices()) != coarseGrid + 2) return false;
  for (AVL::TreeIterator<Vertex> it(coarseSurface.vertices); !it.end(); ++it)
    it.value()->point = coarseStartAt[static_cast<size_t>(it.value()->id - 1)];
  SurfRecon coarse(&coarseSphere, coarseMetrics.data(), coarseCurvatures.data());
  coarse.bw = half;
  coarse.quiet_ = true;
  // Process calls coarseStart again with the halved bandwidth, so the grids form a chain. It ends
  // when the bandwidth is odd or its half falls below kCoarsest.
  coarse.Process(&coarseSurface);
  std::vector<Point> X(coarseGrid + 2);
  for (AVL::TreeIterator<Vertex> it(coarseSurface.vertices); !it.end(); ++it)
    X[static_cast<size_t>(it.value()->id - 1)] = it.value()->point;

  // Back on the fine grid by cubic interpolation: to the fine longitudes
  // along each coarse ring (halfway between two), then along the meridians,
  // where the fine rings lie a quarter of a coarse ring from the nearer
  // coarse one. Beyond a pole a meridian goes on half a turn round.
  const double half4[4] = {-1.0 / 16, 9.0 / 16, 9.0 / 16, -1.0 / 16};
  // Cubic Lagrange weights at 0.25 for nodes at -1, 0, 1 and 2. Like half4 they sum to 1, so a
  // constant is reproduced exactly.
  const double quarter4[4] = {-0.0546875, 0.8203125, 0.2734375, -0.0390625};
  auto alongRing = [&](int j, int k) {
    if (j < 0) {
      // Ring -1 is ring 0 seen across the pole, and -2 is ring 1. Adding bw to a longitude counted
      // in 2 bw steps gives the half turn.
      j = -1 - j;
      k += bw;
    } else if (j >= coarseRing) {
      j = 2 * coarseRing - 1 - j;
      k += bw;
    }
    k %= ring;
    const size_t base = static_cast<size_t>(j * coarseRing);
    if (k % 2 == 0) return X[base + static_cast<size_t>(k / 2)];
    Point p;
    for (int t = 0; t < 4; ++t) {
      // k = 1 asks for column -1 first, which C++ leaves negative after %, so the ring length is
      // added before the second %.
      const int c = ((k / 2 - 1 + t) % coarseRing + coarseRing) % coarseRing;
      p += X[base + static_cast<size_t>(c)] * half4[t];
    }
    return p;
  };
  out.assign(grid + 2, Point());
  for (int i = 0; i < ring; ++i)
    for (int k = 0; k < ring; ++k) {
      // Fine ring i lies at coarse position i / 2 - 1 / 4: a quarter of
      // the way from coarse ring first + 1 to first + 2 for odd i, three
      // quarters from first + 1 to first + 2 for even i, read from the end.
      const int j = i / 2;
      // Fine ring 5 lies at 2.25 and takes coarse rings 1, 2, 3, 4. Fine ring 4 lies at 1.75 and
      // takes 3, 2, 1, 0, so the same weights serve from the other side.
      Point p;
      for (int t = 0; t < 4; ++t) {
        if (i % 2 == 1)
          p += alongRing(j - 1 + t, k) * quarter4[t];
        else
          p += alongRing(j + 1 - t, k) * quarter4[t];
      }
      out[fine(i, k)] = p;
    }
  out[grid] = X[coarseGrid];
  out[grid + 1] = X[coarseGrid + 1];
  return true;
}

// Expects the surface at the chosen start with current normals. It overwrites the spoke targets
// and the curvatures pointer for each stage; at the end both hold the given values again.
void SurfRecon::descend(Solid* surface) {
  const std::vector<Vertex*>& order = surfaceFlat_->vertex;
  const size_t n = order.size();
  const size_t sphereCount = surfaceVertices_.size();
  // From the start's own squared lengths and measured curvatures to the
  // targets, in stages when they lie far apart: aimed straight at far
  // targets the surface folds (a cap pushed in keeps every length).
  std::vector<double> startLength(spokes_.size()), finalLength(spokes_.size());
  double misfit = 0.0, scale2 = 0.0;
  for (size_t k = 0; k < sphereCount; ++k)
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = surfaceVertices_[k]->point - spoke.neighbour->point;
      startLength[static_cast<size_t>(s)] = d * d;
      finalLength[static_cast<size_t>(s)] = spoke.target;
      const double r = d * d - spoke.target;
      misfit += areas_[k]->area * r * r;
      scale2 += areas_[k]->area * spoke.target * spoke.target;
    }
  const double relative = scale2 > 0.0 ? std::sqrt(misfit / scale2) : 0.0;
  // The relative misfit sets the number of stages, from 1 up to kMostStages. If it is 2.3 times
  // kMisfitPerStage there are 3 stages, with t at 1/3, 2/3 and 1.
  const int stages =
      std::max(1, std::min(kMostStages, static_cast<int>(std::ceil(relative / kMisfitPerStage))));
  float* const given = curvatures;
  std::vector<float> startCurvature(n), stageCurvature(n);
  for (size_t k = 0; k < sphereCount; ++k)
    startCurvature[curvatureSlot_[k]] = static_cast<float>(measuredCurvature(k));
  double lambda = 1e-3;
  int iteration = 0;
  // exactCost and costGradient read the targets through this member, so redirecting it is enough
  // to aim them at the stage's values. It must be pointed back before stageCurvature goes out of
  // scope.
  curvatures = stageCurvature.data();
  for (int stage = 1; stage <= stages; ++stage) {
    const double t = static_cast<double>(stage) / stages;
    const bool last = stage == stages;
    for (size_t s = 0; s < spokes_.size(); ++s)
      spokes_[s].target = last ? finalLength[s] : (1 - t) * startLength[s] + t * finalLength[s];
    for (size_t k = 0; k < n; ++k)
      stageCurvature[k] =
          last ? given[k] : static_cast<float>((1 - t) * startCurvature[k] + t * given[k]);
    iteration += leastSquares(surface, iteration, last ? kFinalIterations : kStageIterations,
                              last ? 1e-6 : 1e-3, lambda);
  }
  curvatures = given;
}

// The root of the area-weighted squared error over the weighted squared targets, so 0.01 means
// squared lengths are off by about one percent. Curvature plays no part. With no positive target
// in the tables the result is 0.
double SurfRecon::lengthMisfit() const {
  double misfit = 0.0, scale2 = 0.0;
  for (size_t k = 0; k < surfaceVertices_.size(); ++k)
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = surfaceVertices_[k]->point - spoke.neighbour->point;
      const double r = d * d - spoke.target;
      misfit += areas_[k]->area * r * r;
      scale2 += areas_[k]->area * spoke.target * spoke.target;
    }
  return scale2 > 0.0 ? std::sqrt(misfit / scale2) : 0.0;
}

// Entry point. The surface must share the sphere's vertex and face counts and its vertex ids, and
// its points are replaced by the solution. The achieved relative length error is left in misfit.
void SurfRecon::Process(Solid* surface) {
  if (surface->numVertices() != sphere->numVertices() || surface->numFaces() != sphere->numFaces())
    Tessary::refuseInput(
        "init & spherical param have different number of verts/faces: %d "
        "vertices and %d faces, the parameterisation %d and %d\n",
        surface->numVertices(), surface->numFaces(), sphere->numVertices(), sphere->numFaces());
  // The numbering must come before initialize, which indexes the metrics by id2 - 1, and it fixes
  // the slots the tables record.
  surface->reset_id2s();
  sphere->reset_id2s();
  surface->UpdateNormals();
  initialize(surface);

  const std::vector<Vertex*>& order = surfaceFlat_->vertex;
  const size_t n = order.size();
  // Kept as the reference for scaling, for the centre and for the final report of how far the
  // points moved.
  std::vector<Point> P0(n);
  for (size_t a = 0; a < n; ++a) P0[a] = order[a]->point;
  auto place = [&](const std::vector<Point>& at) {
    for (size_t a = 0; a < n; ++a) order[a]->point = at[a];
    surface->UpdateNormals();
  };

  // Starts: the given surface scaled about its centre so that its squared
  // edge lengths best meet the targets; the linear image B u of the
  // parameter sphere whose metric is nearest the given one (an ellipsoid,
  // the answer itself for an ellipsoid mapped linearly); and on a fine grid
  // the answer of the grid of half its bandwidth, solved the same way. The
  // descent starts from the one nearest the targets.
  Point centre;
  for (const Point& q : P0) centre += q;
  centre = centre / static_cast<double>(n);
  std::vector<Point> best(P0);
  {
    double num = 0.0, den = 0.0;
    for (size_t k = 0; k < surfaceVertices_.size(); ++k) {
      const double A = areas_[k]->area;
      for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
        const Spoke& spoke = spokes_[static_cast<size_t>(s)];
        const Point d = surfaceVertices_[k]->point - spoke.neighbour->point;
        num += A * (d * d) * spoke.target;
        den += A * (d * d) * (d * d);
      }
    }
    if (num > 0.0 && den > 0.0) {
      // Squared lengths grow with the square of the scale, and num / den is the least-squares
      // factor for them. If all targets are four times the present values, the quotient is 4 and
      // the scale is 2.
      const double scale = std::sqrt(num / den);
      for (size_t a = 0; a < n; ++a) best[a] = centre + (P0[a] - centre) * scale;
    }
  }
  place(best);
  double bestCost = exactCost();
  // Leaves the surface at the candidate even when it loses, so best has to be placed again before
  // the descent.
  auto consider = [&](const std::vector<Point>& candidate) {
    place(candidate);
    const double cost = exactCost();
    if (cost < bestCost) {
      bestCost = cost;
      best = candidate;
    }
  };
  std::vector<Point> candidate;
  if (linearFit(candidate)) {
    for (Point& q : candidate) q += centre;
    consider(candidate);
  }
  // The coarse grid starts from whichever of the first two candidates won, so this has to come
  // after both were compared.
  if (coarseStart(best, candidate)) {
    // The coarse grid's answer lies where its start did.
    Point shift;
    for (const Point& q : candidate) shift += q;
    // The cost does not change when the whole surface is shifted, so this affects only where the
    // result lies and not which start wins.
    shift = centre - shift / static_cast<double>(n);
    for (Point& q : candidate) q += shift;
    consider(candidate);
  }
  place(best);
  descend(surface);
  misfit = lengthMisfit();

  if (!quiet_) {
    double dif = 0.0;
    for (size_t a = 0; a < n; ++a) {
      const Point diff = order[a]->point - P0[a];
      dif += diff * diff;
    }
    std::printf("dif from orig %lf\n", dif);
  }
}

}  // namespace Tessary
