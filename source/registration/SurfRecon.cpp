#include "registration/SurfRecon.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/Constants.h"
#include "core/FlatCross.h"
#include "core/RunEnd.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "registration/FundForm.h"

namespace Tessary {

namespace {

// Outgoing halfedges of v from the most clockwise to the most counter-clockwise.
std::vector<HalfEdge*> outgoing(Vertex* v) {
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
    h[1] = h[0]->next();
    h[2] = h[0]->prev();
    for (int k = 0; k < 3; ++k) {
      E[k] = h[k]->target()->point - h[k]->source()->point;
      len2[k] = E[k] * E[k];
    }
    N = E[0] ^ E[1];
    // A face of no area lends no direction, as in UpdateNormals.
    flat = crossIsFlat(E[0], E[1], N);
    if (flat) N = Point(0, 0, 0);
  }
  HalfEdge* h[3];
  Point E[3];
  double len2[3];
  Point N;
  bool flat;
};

Point localCoords(const Point& a, const Point& e1, const Point& e2) {
  return Point(a * e1, a * e2, 0.0);
}

double metricLength(const Point& g, const Point& u) {
  return g.x * u.x * u.x + 2.0 * g.y * u.x * u.y + g.z * u.y * u.y;
}

// An approximate inverse of the cost's Gauss-Newton Hessian for motions
// along the normals, symmetric and positive definite, so that the step it
// gives always descends. On the closed regular sphere of bandwidth bw its
// smooth part is the unit sphere's: a radial motion of degree l changes the
// mean curvature by (l(l+1) - 2)/2 times itself, so the gradient's density
// (the gradient over the transform's quadrature weights) has its degree-l
// part divided by twice that factor squared; degree 1 (a translation, which
// the cost does not see) is left out. The Hessian's diagonal takes what the
// transform cannot hold (degrees bw and above) and the two poles, which
// also follow the mean of their neighbouring row.
class NormalPreconditioner {
 public:
  NormalPreconditioner(int bw, size_t n)
      : bw_(bw), ring_(static_cast<size_t>(4 * bw * bw)), density_(n, 0.0) {
    if (bw < 1 || n != ring_ + 2) return;
    const double pi = kPi;
    weight_.resize(ring_);
    const int rows = 2 * bw;
    for (size_t k = 0; k < ring_; ++k) {
      // Driscoll-Healy weight of the sample's row (the same on both hemispheres).
      const double th = pi * (2 * (static_cast<int>(k) / rows) + 1) / (4.0 * bw);
      double sum = 0.0;
      for (int i = 0; i < bw; ++i) sum += std::sin((2 * i + 1) * th) / (2 * i + 1);
      weight_[k] = 2.0 / bw * std::sin(th) * sum;
    }
    for (int l = 0; l < bw; ++l) {
      const double J = 0.5 * (l * (l + 1) - 2);
      filter_.push_back(l == 1 ? 0.0 : 1.0 / (2.0 * J * J));
    }
    transform_ = std::make_unique<FST>(density_.data(), bw, true);
  }

  void apply(const std::vector<double>& g, const std::vector<double>& diag,
             std::vector<double>& z) {
    const size_t n = g.size();
    for (size_t k = 0; k < n; ++k) z[k] = diag[k] > 0.0 ? g[k] / diag[k] : 0.0;
    if (!transform_) return;
    for (size_t k = 0; k < ring_; ++k) density_[k] = g[k] / weight_[k];
    transform_->Process_FST();
    for (int l = 0; l < bw_; ++l)
      for (int m = -l; m <= l; ++m) {
        const int index = tarnindex(m, l, bw_);
        transform_->re1[static_cast<size_t>(index)] *= filter_[static_cast<size_t>(l)];
        transform_->im1[static_cast<size_t>(index)] *= filter_[static_cast<size_t>(l)];
      }
    transform_->inverse_general(bw_);
    for (size_t k = 0; k < ring_; ++k) z[k] += density_[k];
    // Ring entries start at the z = -1 pole's row; the poles follow them.
    const size_t row = static_cast<size_t>(2 * bw_);
    for (size_t pole = 0; pole < 2; ++pole) {
      const size_t first = pole == 0 ? 0 : ring_ - row;
      double mean = 0.0;
      for (size_t k = first; k < first + row; ++k) mean += density_[k];
      z[ring_ + pole] += mean / static_cast<double>(row);
    }
  }

 private:
  int bw_;
  size_t ring_;
  std::vector<double> density_, weight_, filter_;
  std::unique_ptr<FST> transform_;
};

// Limited-memory BFGS: the last few steps s and gradient changes y give an
// estimate H of the inverse Hessian; direction() returns H g.
class LbfgsMemory {
 public:
  static constexpr size_t kPairs = 10;

  void clear() { pairs_.clear(); }
  bool empty() const { return pairs_.empty(); }

  // Kept only when s . y > 0 (the cost curves upwards along s).
  void add(std::vector<double> s, std::vector<double> y) {
    const double sy = dot(s, y);
    if (!(sy > 0.0)) return;
    if (pairs_.size() == kPairs) pairs_.erase(pairs_.begin());
    pairs_.push_back({std::move(s), std::move(y), 1.0 / sy});
  }

  // `start` applies the starting estimate H0 (symmetric, positive
  // definite), scaled by the last pair.
  template <class Start>
  void direction(const std::vector<double>& g, std::vector<double>& d, Start&& start) const {
    std::vector<double> q = g;
    std::vector<double> alpha(pairs_.size());
    for (size_t j = pairs_.size(); j-- > 0;) {
      alpha[j] = pairs_[j].rho * dot(pairs_[j].s, q);
      axpy(-alpha[j], pairs_[j].y, q);
    }
    start(q, d);
    if (!pairs_.empty()) {
      const Pair& last = pairs_.back();
      std::vector<double> Hy;
      start(last.y, Hy);
      const double scale = 1.0 / (last.rho * dot(last.y, Hy));
      for (double& v : d) v *= scale;
    }
    for (size_t j = 0; j < pairs_.size(); ++j) {
      const double beta = pairs_[j].rho * dot(pairs_[j].y, d);
      axpy(alpha[j] - beta, pairs_[j].s, d);
    }
  }

  static double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
    return sum;
  }

 private:
  static void axpy(double a, const std::vector<double>& x, std::vector<double>& y) {
    for (size_t k = 0; k < y.size(); ++k) y[k] += a * x[k];
  }
  struct Pair {
    std::vector<double> s, y;
    double rho;
  };
  std::vector<Pair> pairs_;
};

}  // namespace

SurfRecon::SurfRecon(Solid* sphere_, Point* metrics_, float* curvatures_)
    : sphere(sphere_),
      metrics(metrics_),
      curvatures(curvatures_),
      length_grad(static_cast<size_t>(sphere_->numVertices())),
      curvature_grad(static_cast<size_t>(sphere_->numVertices())) {}

void SurfRecon::initialize(Solid* surface) {
  curvature = std::make_unique<DiscreteCurvature>(sphere);
  double maxRoot = 0.0, minRoot = 100000.0, maxDif = 0.0, maxCotDif = 0.0;
  const FlatMesh sphereFlat(*sphere, 0u);
  for (Vertex* v : sphereFlat.vertex) {
    const Point p = v->point;
    const Point g = metrics[v->id2 - 1];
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
      if (a * a < 1e-10 || b * b < 1e-10 || c * c < 1e-10) refuseInput("zero edge length\n");
      HalfEdge* e = surface->idHalfedge(v->id, qv->id);
      if (!e)
        throw std::out_of_range("SurfRecon: the surface has no edge " + std::to_string(v->id) +
                                " " + std::to_string(qv->id));
      auto* length = new CurvatureMatrixHalfEdgeTrait;
      attachTrait(e->trait(), length);
      length->cot = metricLength(g, localCoords(a, e1, e2));
      if (length->cot <= 0.0) refuseInput("metric tensor not Positive Definite\n");

      const Point g_o = metrics[ov->id2 - 1];
      Point o1, o2;
      FundForm::tangentFrame(ov->point, o1, o2);
      const Point b_o = localCoords(b, o1, o2);
      const Point c_o = localCoords(c, o1, o2);
      const Point R = g_o.SymRoot();
      const double num =
          g_o.x * c_o.x * b_o.x + g_o.y * (c_o.x * b_o.y + c_o.y * b_o.x) + g_o.z * c_o.y * b_o.y;
      const Point Rc(R.x * c_o.x + R.y * c_o.y, R.y * c_o.x + R.z * c_o.y, 0.0);
      const Point Rb(R.x * b_o.x + R.y * b_o.y, R.y * b_o.x + R.z * b_o.y, 0.0);
      double cross = std::fabs(Rc.x * Rb.y - Rb.x * Rc.y);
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
  std::printf("max, min forms: %lf %lf\n", maxRoot, minRoot);
  std::printf("max dif from Id: %lf\n", maxDif);
  std::printf("max cot dif from Id: %lf\n", maxCotDif);
  buildTables(surface);
}

void SurfRecon::buildTables(Solid* surface) {
  tablesFor_ = surface;
  sphereFlat_ = std::make_unique<FlatMesh>(*sphere, 0u);
  surfaceFlat_ = std::make_unique<FlatMesh>(*surface, FlatMesh::kVertexFaces);
  const std::vector<Vertex*>& sphereVertices = sphereFlat_->vertex;
  const FlatMesh& surfaceById = *surfaceFlat_;
  const size_t n = sphereVertices.size();
  surfaceVertices_.assign(n, nullptr);
  areas_.assign(n, nullptr);
  spokeStart_.assign(n + 1, 0);
  spokes_.clear();
  for (size_t k = 0; k < n; ++k) {
    Vertex* v = sphereVertices[k];
    surfaceVertices_[k] = surfaceById.vertexOfId(v->id);
    if (!surfaceVertices_[k])
      throw std::out_of_range("SurfRecon: the surface has no vertex " + std::to_string(v->id));
    areas_[k] = &trait<CurvatureMatrixVertexTrait>(v);
    spokeStart_[k] = static_cast<int>(spokes_.size());
    for (HalfEdge* h : outgoing(v)) {
      Vertex* j = surfaceById.vertexOfId(h->target()->id);
      HalfEdge* e = surface->idHalfedge(v->id, h->target()->id);
      HalfEdge* twin = h->twin();
      const double cotSum = halfedgeTrait(h).cot + (twin ? halfedgeTrait(twin).cot : 0.0);
      spokes_.push_back({j, halfedgeTrait(e).cot, cotSum});
    }
  }
  spokeStart_[n] = static_cast<int>(spokes_.size());
}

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
    const double r = d * d - spoke.target;
    G += d * r;
    C_len += r * r;
    Lap += d * spoke.cotSum;
  }
  G = G * 4.0;
  const double A = areas_[k]->area;
  const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
  const double H = (nv * Lap) / fourA;
  const double err = H - curvatures[v->id2 - 1];
  normal_part[v->id2 - 1] = G * nv;
  if (!cost_only) {
    length_grad[v->id2 - 1] = G * A;
    curvature_grad[v->id2 - 1] = nv * (A * 2.0 * err);
  }
  const Point dir = nv * (2.0 * err);
  return Vector4(static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z),
                 static_cast<float>(err * err + C_len));
}

double SurfRecon::evaluate_cost(Solid* surface, double* scratch) {
  if (tablesFor_ != surface) buildTables(surface);
  double E = 0.0;
  for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
    const Vector4 w = process_vertex(surface, sphereFlat_->vertex[k]->id, scratch, true);
    E += areas_[k]->area * w[3];
  }
  return E;
}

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
      dE[k] = D[slotOf(h[k]->source())] - D[slotOf(h[k]->target())];
      dlen2[k] = 2.0 * (E[k] * dE[k]);
    }
    const Point dN = frame.flat ? Point() : (dE[0] ^ E[1]) + (E[0] ^ dE[1]);
    for (int k = 0; k < 3; ++k) {
      const double w = len2[k] * len2[(k + 1) % 3];
      if (!(w > 0.0)) continue;
      const double dw = dlen2[k] * len2[(k + 1) % 3] + len2[k] * dlen2[(k + 1) % 3];
      const size_t t = slotOf(h[k]->target());
      m[t] += N / w;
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
    const double dH = (dn * Lap + nv * dLap) / fourA;
    rate += A * (2.0 * err * dH + lengthRate);
  }
  return rate;
}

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
      const double gw = -(g * N) / (w * w);
      glen2[k] += gw * len2[k1];
      glen2[k1] += gw * len2[k];
    }
    if (!flat) {
      gE[0] += E[1] ^ gN;
      gE[1] += gN ^ E[0];
    }
    for (int k = 0; k < 3; ++k) {
      gE[k] += E[k] * (2.0 * glen2[k]);
      grad[slotOf(h[k]->target())] += gE[k];
      grad[slotOf(h[k]->source())] += gE[k] * -1.0;
    }
  }
}

void SurfRecon::normalHessianDiagonal(std::vector<double>& diag) {
  // Gauss-Newton diagonal for motions along the current normals: every
  // residual's squared slope, weighted as the cost weights the residual.
  diag.assign(sphereFlat_->vertex.size(), 0.0);
  for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
    Vertex* P = surfaceVertices_[k];
    const size_t slot = static_cast<size_t>(P->id2 - 1);
    const Point nv = P->normal;
    const double A = areas_[k]->area;
    const double fourA = A <= 1e-10 ? 4e-10 : 4.0 * A;
    double self = 0.0;
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const size_t j = static_cast<size_t>(spoke.neighbour->id2 - 1);
      const Point nj = spoke.neighbour->normal;
      self += spoke.cotSum * (nv * nv);
      const double cross = spoke.cotSum * (nv * nj) / fourA;
      diag[j] += 2.0 * A * cross * cross;
      const Point d = P->point - spoke.neighbour->point;
      const double rv = 2.0 * (d * nv), rj = 2.0 * (d * nj);
      diag[slot] += 2.0 * A * rv * rv;
      diag[j] += 2.0 * A * rj * rj;
    }
    diag[slot] += 2.0 * A * (self / fourA) * (self / fourA);
  }
}

int SurfRecon::normalDescent(Solid* surface, int first, int maxIterations) {
  const size_t n = static_cast<size_t>(surface->numVertices());
  std::vector<double> N(n, 0.0), S(n, 0.0);
  FST smoother(N.data(), bw, true);
  const std::vector<Vertex*>& surfaceOrder = surfaceFlat_->vertex;
  std::vector<Point> D(n), X(n);

  // The step: preconditioned conjugate gradients (Polak-Ribiere+) on the
  // cost's true gradient along the normals. D, whose norm is printed, is not
  // followed: its curvature part pushes a uniformly scaled sphere away from
  // its target radius, and its area weighting leaves the cost in a narrow
  // valley.
  NormalPreconditioner preconditioner(bw, n);
  std::vector<Point> grad, stepDir(n);
  std::vector<double> g(n, 0.0), z(n, 0.0), gPrev(n, 0.0), dir(n, 0.0), diag(n, 0.0);
  double gzPrev = 0.0;
  auto setStep = [&](const std::vector<double>& along) {
    for (size_t k = 0; k < n; ++k) stepDir[k] = surfaceOrder[k]->normal * along[k];
    return -costRateAlong(surface, stepDir);
  };
  auto moveTo = [&](double sigma) {
    for (size_t k = 0; k < n; ++k) surfaceOrder[k]->point = X[k] - stepDir[k] * sigma;
  };

  double step = 0.003, c = 0.5;
  int i = 1;
  for (;; ++i) {
    double E = 0.0;
    for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
      Vertex* v = sphereFlat_->vertex[k];
      const size_t slot = static_cast<size_t>(v->id2 - 1);
      X[slot] = surfaceVertices_[k]->point;
      const Vector4 w = process_vertex(surface, v->id, N.data(), false);
      const double A = areas_[k]->area;
      E += A * w[3];
      D[slot] = Point(w[0], w[1], w[2]) * A;
    }
    smoother.Process_FST();
    smoother.convolve_gaussian2(0.01);
    smoother.inverse_general(bw);
    double norm = 0.0;
    for (size_t k = 0; k < sphereFlat_->vertex.size(); ++k) {
      const size_t slot = static_cast<size_t>(sphereFlat_->vertex[k]->id2 - 1);
      D[slot] += surfaceVertices_[k]->normal * (areas_[k]->area * N[slot]);
      norm += D[slot].norm();
    }
    std::printf("iter %i cost, deriv norm, step = %lf, %lf, %lf\n", first + i - 1, E, norm, step);

    costGradient(surface, grad);
    normalHessianDiagonal(diag);
    for (size_t k = 0; k < n; ++k) g[k] = grad[k] * surfaceOrder[k]->normal;
    preconditioner.apply(g, diag, z);
    double gz = 0.0, gPrevZ = 0.0;
    for (size_t k = 0; k < n; ++k) {
      gz += g[k] * z[k];
      gPrevZ += gPrev[k] * z[k];
    }
    const double beta = gzPrev > 0.0 ? std::fmax(0.0, (gz - gPrevZ) / gzPrev) : 0.0;
    for (size_t k = 0; k < n; ++k) dir[k] = z[k] + beta * dir[k];
    // The sufficient-decrease test needs the true rate at which the cost
    // falls along the step; a direction that does not descend restarts.
    double slope = setStep(dir);
    if (!(slope > 0.0) && beta > 0.0) {
      dir = z;
      slope = setStep(dir);
    }
    if (!(slope > 0.0)) {
      for (size_t k = 0; k < n; ++k) dir[k] = diag[k] > 0.0 ? g[k] / diag[k] : 0.0;
      slope = setStep(dir);
    }
    gPrev = g;
    gzPrev = gz;

    double rho = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const Point p = surfaceOrder[k]->point;
      double total = 0.0;
      const FlatMesh& ring = *surfaceFlat_;
      const int count = ring.faceFirst[k + 1] - ring.faceFirst[k];
      for (int r = ring.faceFirst[k]; r < ring.faceFirst[k + 1]; ++r)
        total += (p - ring.vertex[ring.faceAfter[r]]->point).norm();
      if (count == 0 || total <= 0.0) continue;
      const double ratio = count * stepDir[k].norm() / total;
      if (ratio > rho) rho = ratio;
    }
    // A direction that is zero everywhere leaves nothing to move.
    if (!(rho > 0.0) || !std::isfinite(rho)) break;
    double Enew = E;
    double tau = step / 0.3535533905932738;
    for (;;) {
      tau = tau / 2.0;
      const double sigma = tau / rho;
      if (sigma >= 1e-20) {
        moveTo(sigma);
        surface->UpdateNormals();
        Enew = evaluate_cost(surface, S.data());
        if (E - Enew >= c * slope * sigma) {
          step = tau;
          break;
        }
      } else {
        moveTo(step / rho);
        c = 0.8 * c;
        Enew = evaluate_cost(surface, S.data());
        surface->UpdateNormals();
        break;
      }
    }
    if (i > 1 && ((E - Enew) / E < 1e-10 || i >= maxIterations)) break;
  }
  return i;
}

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

int SurfRecon::fullDescent(Solid* surface, int first, int maxIterations, double settled) {
  const size_t n = static_cast<size_t>(surface->numVertices());
  const std::vector<Vertex*>& surfaceOrder = surfaceFlat_->vertex;
  std::vector<double> S(n, 0.0), x(3 * n), xNew(3 * n), g(3 * n), gNew(3 * n), d(3 * n);
  std::vector<Point> grad;
  auto place = [&](const std::vector<double>& at) {
    for (size_t k = 0; k < n; ++k)
      surfaceOrder[k]->point = Point(at[3 * k], at[3 * k + 1], at[3 * k + 2]);
    surface->UpdateNormals();
  };
  auto gradientAt = [&](std::vector<double>& out) {
    costGradient(surface, grad);
    for (size_t k = 0; k < n; ++k)
      for (int a = 0; a < 3; ++a) out[3 * k + static_cast<size_t>(a)] = grad[k][a];
  };
  auto identity = [](const std::vector<double>& q, std::vector<double>& out) { out = q; };
  double meanEdge = surface->average_edge_length();
  if (!(meanEdge > 0.0) || !std::isfinite(meanEdge)) meanEdge = 1.0;

  for (size_t k = 0; k < n; ++k)
    for (int a = 0; a < 3; ++a) x[3 * k + static_cast<size_t>(a)] = surfaceOrder[k]->point[a];
  double E = evaluate_cost(surface, S.data());
  gradientAt(g);
  LbfgsMemory memory;
  double hundredAgo = E;
  int i = 1;
  for (; i <= maxIterations; ++i) {
    double norm = 0.0;
    for (size_t k = 0; k < n; ++k) norm += grad[k].norm();
    memory.direction(g, d, identity);
    double slope = LbfgsMemory::dot(d, g);
    double step = 1.0;
    if (memory.empty() || !(slope > 0.0)) {
      memory.clear();
      d = g;
      slope = LbfgsMemory::dot(d, g);
      // A first step moving no vertex by more than a tenth of an edge.
      double largest = 0.0;
      for (size_t k = 0; k < n; ++k) largest = std::fmax(largest, grad[k].norm());
      step = largest > 0.0 ? 0.1 * meanEdge / largest : 0.0;
    }
    std::printf("iter %i cost, deriv norm, step = %lf, %lf, %lf\n", first + i - 1, E, norm, step);
    if (!(slope > 0.0) || !(step > 0.0)) break;
    double Enew = E;
    bool accepted = false;
    for (int halving = 0; halving < 40; ++halving, step *= 0.5) {
      for (size_t k = 0; k < 3 * n; ++k) xNew[k] = x[k] - step * d[k];
      place(xNew);
      Enew = evaluate_cost(surface, S.data());
      accepted = Enew <= E - 1e-4 * step * slope;
      if (accepted) break;
    }
    if (!accepted) {
      place(x);
      // Even the steepest descent finds no drop: settled.
      if (memory.empty()) break;
      memory.clear();
      continue;
    }
    gradientAt(gNew);
    std::vector<double> sDiff(3 * n), yDiff(3 * n);
    for (size_t k = 0; k < 3 * n; ++k) {
      sDiff[k] = xNew[k] - x[k];
      yDiff[k] = gNew[k] - g[k];
    }
    memory.add(std::move(sDiff), std::move(yDiff));
    x.swap(xNew);
    g.swap(gNew);
    E = Enew;
    if (!(E > 0.0)) break;
    if (i % 100 == 0) {
      if (hundredAgo - E < settled * E) break;
      hundredAgo = E;
    }
  }
  place(x);
  return std::min(i, maxIterations);
}

void SurfRecon::Process(Solid* surface) {
  if (surface->numVertices() != sphere->numVertices() || surface->numFaces() != sphere->numFaces())
    Tessary::refuseInput(
        "init & spherical param have different number of verts/faces: %d "
        "vertices and %d faces, the parameterisation %d and %d\n",
        surface->numVertices(), surface->numFaces(), sphere->numVertices(), sphere->numFaces());
  surface->reset_id2s();
  sphere->reset_id2s();
  surface->UpdateNormals();
  initialize(surface);

  const size_t n = static_cast<size_t>(surface->numVertices());
  const std::vector<Vertex*>& surfaceOrder = surfaceFlat_->vertex;
  std::vector<Point> P0(n);
  for (size_t k = 0; k < n; ++k) P0[k] = surfaceOrder[k]->point;
  auto finish = [&]() {
    double dif = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const Point diff = surfaceOrder[k]->point - P0[k];
      dif += diff * diff;
    }
    std::printf("dif from orig %lf\n", dif);
  };

  // First the descent along the normals aimed straight at the targets.
  // Vertices that only move along their normals cannot slide along the
  // surface, which a metric asks of them as much as a shape (a sphere
  // reshaped into an ellipsoid that way bulges to meet the lengths). Where
  // that descent ends with the cost still sloping along the surface (over a
  // hundredth of the start's whole slope), a second run from the start moves
  // every coordinate and reaches the targets in stages, from the start's own
  // squared lengths and measured curvatures: aimed straight at far targets
  // it folds (a cap pushed in keeps every length). The run of lower cost is
  // kept.
  std::vector<Point> grad;
  auto slopes = [&](double& whole, double& along) {
    costGradient(surface, grad);
    whole = along = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const Point nk = surfaceOrder[k]->normal;
      whole += grad[k].norm();
      along += (grad[k] - nk * (nk * grad[k])).norm();
    }
  };
  double startSlope = 0.0, startAlong = 0.0, endSlope = 0.0, endAlong = 0.0;
  slopes(startSlope, startAlong);
  int iteration = normalDescent(surface, 0, 1000);
  slopes(endSlope, endAlong);
  if (!(endAlong > 1e-2 * startSlope)) {
    finish();
    return;
  }
  std::vector<double> S(n, 0.0);
  const double normalCost = evaluate_cost(surface, S.data());
  std::vector<Point> normalRun(n);
  for (size_t k = 0; k < n; ++k) {
    normalRun[k] = surfaceOrder[k]->point;
    surfaceOrder[k]->point = P0[k];
  }
  surface->UpdateNormals();

  const size_t sphereCount = sphereFlat_->vertex.size();
  std::vector<double> startLength(spokes_.size()), finalLength(spokes_.size());
  for (size_t k = 0; k < sphereCount; ++k)
    for (int s = spokeStart_[k]; s < spokeStart_[k + 1]; ++s) {
      const Spoke& spoke = spokes_[static_cast<size_t>(s)];
      const Point d = surfaceVertices_[k]->point - spoke.neighbour->point;
      startLength[static_cast<size_t>(s)] = d * d;
      finalLength[static_cast<size_t>(s)] = spoke.target;
    }
  float* const given = curvatures;
  std::vector<float> startCurvature(sphereCount), stageCurvature(sphereCount);
  for (size_t k = 0; k < sphereCount; ++k) {
    const size_t slot = static_cast<size_t>(sphereFlat_->vertex[k]->id2 - 1);
    startCurvature[slot] = static_cast<float>(measuredCurvature(k));
  }
  curvatures = stageCurvature.data();
  // Each stage moves every coordinate, then settles the stiff curvature term
  // along the normals; the stages before the last only lead the way.
  const int kStages = 10;
  for (int stage = 1; stage <= kStages; ++stage) {
    const double t = static_cast<double>(stage) / kStages;
    const bool last = stage == kStages;
    for (size_t s = 0; s < spokes_.size(); ++s)
      spokes_[s].target = last ? finalLength[s] : (1 - t) * startLength[s] + t * finalLength[s];
    for (size_t k = 0; k < sphereCount; ++k)
      stageCurvature[k] =
          last ? given[k] : static_cast<float>((1 - t) * startCurvature[k] + t * given[k]);
    iteration += fullDescent(surface, iteration, last ? 1000 : 300, last ? 1e-6 : 1e-4);
    iteration += normalDescent(surface, iteration, last ? 1000 : 100);
  }
  curvatures = given;
  if (!(evaluate_cost(surface, S.data()) < normalCost)) {
    for (size_t k = 0; k < n; ++k) surfaceOrder[k]->point = normalRun[k];
    surface->UpdateNormals();
  }
  finish();
}

}  // namespace Tessary
