// Conjugate-gradient conformal map onto the unit sphere.

#include "spheremap/CM_CG0.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/Contract.h"
#include "meshproc/PMRecords.h"
#include "spheremap/FoldRepair.h"
#include "spheremap/MapChecks.h"
#include "spheremap/SphereMap.h"
#include "spheremap/SurfaceFrame.h"

namespace Tessary {

namespace {

constexpr double kFullTurn = 6.2831853072;

inline double len(const Point& p) { return std::sqrt(p * p); }

// Gives the heap's free pages back to the system. Memory that a stage
// frees stays in the process, in holes that later small allocations fill
// page by page: at the peak it would stand beside what that stage keeps.
void giveBackFreeHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

Vertex* creationCorner(const Face* f, int c) {
  HalfEdge* h = f->halfedge();
  for (int i = 0; i < c; ++i) h = h->next();
  return h->target();
}

}  // namespace

class CM_CG0::Session {
 public:
  explicit Session(CM_CG0& owner) : owner_(owner) {
    if (owner_.depth_++ == 0) owner_.load();
  }
  ~Session() {
    if (--owner_.depth_ == 0) owner_.store();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  CM_CG0& owner_;
};

CM_CG0::CM_CG0(Solid* m) : mesh(m), adj_(*m, FlatMesh::kConnectivity | FlatMesh::kFaces) {
  const int n = adj_.size();
  auto rankOf = [&](const Vertex* v) {
    const int r = adj_.rankOf(v);
    if (r < 0) throw std::out_of_range("CM_CG0: a face corner is not a vertex of the mesh");
    return r;
  };
  // Half the cotangent of the corner opposite the edge, per face of the
  // edge. A face without area has no such corner and adds nothing. The
  // weights and the vertex areas come from the working pose, so that a
  // scaled copy of the mesh gets the same bits.
  std::vector<Point> pose = framedWorkingPositions(*mesh);
  auto at = [&](const Vertex* v) { return pose[rankOf(v)]; };
  auto area = [](const Point& a, const Point& b, const Point& c) {
    return 0.5 * len((c - a) ^ (b - a));
  };
  vt_.reserve(static_cast<std::size_t>(n));
  for (Vertex* v : adj_.vertex) {
    auto* t = new CM_CG0VertexTrait;
    attachTrait(v->trait(), t);
    vt_.push_back(t);
  }
  edgeWeight_.resize(adj_.edge.size());
  for (size_t i = 0; i < adj_.edge.size(); ++i) {
    Edge* e = adj_.edge[i];
    auto* t = new CM_CG0EdgeTrait;
    attachTrait(e->trait(), t);
    double weight = 0.0;
    HalfEdge* he = e->halfedge(0);
    GYRANT_CHECK(he != nullptr);
    for (HalfEdge* h : {he, e->halfedge(1)}) {
      if (!h || !h->face()) continue;
      const Point a = at(h->source()), b = at(h->target()), c = at(h->next()->target());
      const double edge2 = (b - a) * (b - a);
      const double side1 = (c - b) * (c - b), side2 = (a - c) * (a - c);
      const double term = (side1 + side2 - edge2) / (8.0 * area(a, b, c));
      if (std::isfinite(term)) weight += term;
    }
    t->weight = weight;
    edgeWeight_[i] = weight;
  }
  std::size_t corner = 0;  // the face's first corner in adj_.corner (faces by rank: tree order)
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it, corner += 3) {
    Face* f = it.value();
    auto* t = new CM_CG0FaceTrait;
    attachTrait(f->trait(), t);
    if (!f->halfedge()) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      if (adj_.corner[corner + k] < 0) {
        throw std::out_of_range("CM_CG0: a face corner is not a vertex of the mesh");
      }
    }
    const Point p0 = creationCorner(f, 0)->point, p1 = creationCorner(f, 1)->point,
                p2 = creationCorner(f, 2)->point;
    t->area = 0.5 * len((p2 - p0) ^ (p1 - p0));
  }
  for (int r = 0; r < n; ++r) {
    Vertex* v = adj_.vertex[r];
    if (v->id > max_id) max_id = v->id;
    vt_[r]->saved_point = v->point;
  }
  vertexArea_.assign(n, 0.0);
  for (std::size_t f = 0; f < adj_.corner.size(); f += 3) {
    const int* c = &adj_.corner[f];
    if (c[0] < 0) continue;
    const double third = area(pose[c[0]], pose[c[1]], pose[c[2]]) / 3.0;
    for (int k = 0; k < 3; ++k) vertexArea_[c[k]] += third;
  }
  for (int r = 0; r < n; ++r) areaTotal_ += vertexArea_[r];
  frameDirection_.resize(pose.size());
  for (std::size_t r = 0; r < pose.size(); ++r) {
    const double d = len(pose[r]);
    frameDirection_[r] = d > 0.0 ? pose[r] / d : Point(0, 0, 1);
  }
  std::vector<Point>().swap(pose);
  slotWeight_.resize(adj_.edgeIndex.size(), 0.0);
  W_.assign(n, 0.0);
  for (int r = 0; r < n; ++r) {
    for (int k = adj_.edgeFirst[r]; k < adj_.edgeFirst[r + 1]; ++k) {
      const int e = adj_.edgeIndex[k];
      slotWeight_[k] = e >= 0 ? edgeWeight_[e] : 0.0;
      W_[r] += slotWeight_[k];
    }
  }
  // The conjugate gradients are preconditioned by the diagonal of the
  // operator: on the sliver faces of a marching-cubes surface the weights
  // span many orders of magnitude, and plain conjugate gradients then
  // crawl. A vertex whose weights sum to nothing useful (negative
  // cotangents) takes the mean.
  double positiveSum = 0.0;
  int positive = 0;
  for (int r = 0; r < n; ++r)
    if (W_[r] > 0.0 && std::isfinite(W_[r])) {
      positiveSum += W_[r];
      ++positive;
    }
  const double typical = positive > 0 ? positiveSum / positive : 1.0;
  inverseDiagonal_.resize(n);
  for (int r = 0; r < n; ++r)
    inverseDiagonal_[r] = 1.0 / (W_[r] > 1e-3 * typical && std::isfinite(W_[r]) ? W_[r] : typical);
  free_.assign(n, 1);
  // What building the adjacency and the weights took for a while.
  giveBackFreeHeap();
}

CM_CG0::~CM_CG0() {
  for (Vertex* v : adj_.vertex)
    if (auto* t = findTrait<CM_CG0VertexTrait>(v)) detachTrait(v->trait(), t);
  for (Edge* e : adj_.edge)
    if (auto* t = findTrait<CM_CG0EdgeTrait>(e)) detachTrait(e->trait(), t);
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    Face* f = it.value();
    if (auto* t = findTrait<CM_CG0FaceTrait>(f)) detachTrait(f->trait(), t);
  }
}

// ---- Flat arrays ----

void CM_CG0::loadPositions() {
  for (int r = 0; r < adj_.size(); ++r) x_[r] = adj_.vertex[r]->point;
}

void CM_CG0::refreshFree() {
  for (int r = 0; r < adj_.size(); ++r) {
    const Vertex* v = adj_.vertex[r];
    free_[r] = (v != fixed && v != fixed2) ? 1 : 0;
  }
}

namespace {

// Whether p is (+0, +0, +0) bit for bit, as a sum over no terms is.
bool positiveZero(const Point& p) {
  return p.x == 0.0 && p.y == 0.0 && p.z == 0.0 && !std::signbit(p.x) && !std::signbit(p.y) &&
         !std::signbit(p.z);
}

}  // namespace

void CM_CG0::load() {
  const std::size_t n = adj_.vertex.size();
  for (auto* v : {&x_, &residual_, &direction_, &a_direction_, &last_}) v->resize(n);
  loadPositions();
  pulled_ = false;
  for (std::size_t r = 0; r < n; ++r) {
    const CM_CG0VertexTrait* t = vt_[r];
    residual_[r] = t->residual;
    direction_[r] = t->direction;
    a_direction_[r] = t->a_direction;
    last_[r] = t->last_point;
    if (!positiveZero(t->rhs)) pulled_ = true;
  }
  refreshFree();
}

void CM_CG0::store() {
  for (int r = 0; r < adj_.size(); ++r) {
    adj_.vertex[r]->point = x_[r];
    CM_CG0VertexTrait* t = vt_[r];
    t->residual = residual_[r];
    t->direction = direction_[r];
    t->a_direction = a_direction_[r];
    t->last_point = last_[r];
  }
  for (auto* v : {&x_, &residual_, &direction_, &a_direction_, &last_, &base_})
    std::vector<Point>().swap(*v);
}

inline Point CM_CG0::rhsOf(int v) const { return pulled_ ? vt_[v]->rhs : Point(); }

inline Point CM_CG0::graphOperator(const std::vector<Point>& y, int v) const {
  Point sum;
  for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
    const int u = adj_.edgeOther[k];
    if (u >= 0 && free_[u]) sum += y[u] * slotWeight_[k];
  }
  return y[v] * W_[v] - sum;
}

bool CM_CG0::neighbourMean(int v, Point& out) const {
  Point sum;
  for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
    const int u = adj_.edgeOther[k];
    if (u >= 0) sum += x_[u] * slotWeight_[k];
  }
  return unitOf(sum / W_[v], out);
}

void CM_CG0::checkpoint() {
  for (int r = 0; r < adj_.size(); ++r)
    if (free_[r]) vt_[r]->saved_point = x_[r];
}

void CM_CG0::restore() {
  for (int r = 0; r < adj_.size(); ++r)
    if (free_[r]) x_[r] = vt_[r]->saved_point;
}

// ---- The whole map ----

bool CM_CG0::general_process(double eps) {
  // The map, kept once the working arrays are released: the conformal items
  // are written after them.
  std::vector<Point> map;
  if (!mapInSession(eps, map)) return false;
  // The working arrays, released, make room for the items.
  giveBackFreeHeap();
  for (int r = 0; r < adj_.size(); ++r) setConformalItem(adj_.vertex[r], map[r]);
  std::cout.flush();
  return true;
}

bool CM_CG0::mapInSession(double eps, std::vector<Point>& map) {
  Session session(*this);
  for (int r = 0; r < adj_.size(); ++r) vt_[r]->input_point = x_[r];
  spheremap();
  loadPositions();
  std::cout << "intiailized" << '\n';

  set_fix_vertex();
  if (!fixed) {
    std::cout << "set fixed vertice failure" << '\n';
    std::cout.flush();
    for (int r = 0; r < adj_.size(); ++r) x_[r] = vt_[r]->input_point;
    return false;
  }
  // The fixed vertex holds the map in place through removeDrift, which
  // turns it back after every move; held still during the moves as well,
  // it would keep its fan from relaxing and fold it.
  fixedRank_ = adj_.rankOf(fixed);
  pinned_ = x_[fixedRank_];
  std::fill(free_.begin(), free_.end(), 1);
  removeDrift();

  int j = 0, stuckSteps = 0;
  for (int k = 0; k < 10000;) {
    bool converged = false;
    if (j == 0)
      converged = conjugate_gradient(eps);
    else if (j == 1)
      converged = point_steepest(eps);
    else
      converged = steepest_decendent(eps);
    ++k;
    if (k % 10 == 0) std::cout << "General Process Energy is " << energy() << '\n';
    if (converged) break;
    // No step length helps any of the three kinds of step: the map is as
    // low as these steps take it.
    stuckSteps = stuck_ ? stuckSteps + 1 : 0;
    if (stuckSteps == 3) break;
    j = (j + 1) % 3;
  }
  // The descent holds one vertex, not the turn about it: the map goes into
  // the surface's own frame, so that it does not depend on where the
  // surface lies nor on the path the descent took.
  turnMapOnto(x_, frameDirection_, vertexArea_);
  // The descent may leave faces turned over: on the sliver faces that
  // marching cubes makes, the energy's minimum can lie past a fold. Their
  // corners move into the places where all their faces turn the right way;
  // then every point goes to one the items can write, without turning a
  // face, so that what is checked is what is written (where a long
  // structure's ends are squeezed, faces are a few of the items' last
  // decimals wide). nonflipping is not the repair here: its angle-sum test
  // also moves every vertex of a sound but coarse map, and its move to the
  // neighbours' mean need not unturn a face.
  FoldRepair repair(adj_, x_, WrittenForm::kDecimals, &slotWeight_);
  const int sign = repair.orientation();
  // Where the descent leaves a part of the map laid over itself (a squeezed
  // end, whose share of the energy is too small for the descent to settle),
  // no one vertex has a place to go: such folds are laid out anew first.
  repair.settleFolds(sign);
  repair.unfold(sign, false);
  // Spread as little as the written map needs (most maps need none): a
  // wider spread when a narrower one leaves faces turned.
  const std::vector<Point> unfolded = x_;
  for (double wide : {0.0, 4e-6, 2e-5, 1e-4}) {
    if (wide > 0.0) {
      x_ = unfolded;
      spreadCrowding(repair, sign, wide);
    }
    repair.writtenMap(sign);
    turned_over = repair.unfold(sign, true);
    if (turned_over == 0) break;
  }
  map_area = mapArea();

  // In base_'s memory, which the moves no longer need.
  map = std::move(base_);
  map = x_;
  for (int r = 0; r < adj_.size(); ++r) x_[r] = vt_[r]->input_point;
  return true;
}

double CM_CG0::mapArea() const {
  double sum = 0.0;
  for (std::size_t f = 0; f < adj_.corner.size(); f += 3) {
    const int* c = &adj_.corner[f];
    if (c[0] >= 0) sum += 0.5 * len((x_[c[1]] - x_[c[0]]) ^ (x_[c[2]] - x_[c[0]]));
  }
  return sum;
}

void CM_CG0::removeDrift() {
  const int n = adj_.size();
  const double total = areaTotal_;
  const bool ready = momentsReady_;
  momentsReady_ = false;
  if (!(total > 0.0)) return;
  // The Moebius map of the sphere that takes the area-weighted centroid of
  // the map to the origin, found by Newton's method: a map moved this way
  // is left where it is by the next call, and the move is conformal, so it
  // leaves a conformal map's energy as it is. (Projecting each point from
  // the centroid, once, left a remainder that the next candidate's call
  // moved again: every candidate paid for a finite move of its own, which
  // outweighed the gain of any short step.) The moments of the map are
  // summed in the pass that moves it.
  Moments moments;
  if (ready) {
    moments = moments_;
  } else {
    for (int r = 0; r < n; ++r) moments.add(x_[r], vertexArea_[r]);
  }
  Point& sum = moments.sum;
  double(&m)[3][3] = moments.m;
  for (int iteration = 0; iteration < 20; ++iteration) {
    const Point centre = sum / total;
    if (!(len(centre) > 1e-13)) break;
    if (!(len(centre) < 1.0)) return;
    // sigma_a(x) = (1 - |a|^2)(x - a) / |x - a|^2 - a moves the centroid
    // by -2 (I - M) a to first order (M the second moments of the map):
    // a := (I - M)^-1 centre / 2, kept inside the ball.
    double k[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) k[i][j] = (i == j ? 1.0 : 0.0) - m[i][j] / total;
    const Point c0(k[0][0], k[1][0], k[2][0]), c1(k[0][1], k[1][1], k[2][1]),
        c2(k[0][2], k[1][2], k[2][2]);
    const double det = c0 * (c1 ^ c2);
    Point a = centre * 0.5;
    if (std::fabs(det) > 1e-12) {
      // Cramer's rule.
      a = Point(centre * (c1 ^ c2), c0 * (centre ^ c2), c0 * (c1 ^ centre)) / (2.0 * det);
    }
    if (!(len(a) < 0.5)) a = a * (0.5 / len(a));
    const double shrink = 1.0 - a * a;
    moments = Moments();
    for (int r = 0; r < n; ++r) {
      const Point d = x_[r] - a;
      const double dd = d * d;
      if (dd > 0.0) {
        Point p;
        if (unitOf(d * (shrink / dd) - a, p)) x_[r] = p;
      }
      moments.add(x_[r], vertexArea_[r]);
    }
  }
  if (fixedRank_ < 0) return;
  // The rotation about a x b taking a = the fixed vertex's new place to b =
  // its old one (Rodrigues' formula with k = a x b, |k| = sin, a.b = cos).
  const Point a = x_[fixedRank_], b = pinned_;
  const Point k = a ^ b;
  const double sin2 = k * k, cosine = a * b;
  if (sin2 > 0.0 && cosine > -0.5) {
    const double f = (1.0 - cosine) / sin2;
    for (int r = 0; r < n; ++r) {
      const Point& v = x_[r];
      Point q = v * cosine + (k ^ v) + k * ((k * v) * f);
      if (unitOf(q, q)) x_[r] = q;
    }
  }
  x_[fixedRank_] = pinned_;
}

bool CM_CG0::backtrack(double t0, double energyBefore, const std::function<void(double)>& propose,
                       double& energyAfter, double* accepted) {
  base_ = x_;
  double t = t0;
  for (int halvings = 0; halvings < 40 && std::isfinite(t) && t != 0.0; ++halvings, t *= 0.5) {
    propose(t);
    // Candidates are compared with their drift removed, as the map they
    // would leave.
    removeDrift();
    const double E = energy();
    if (E < energyBefore) {
      if (accepted) *accepted = t;
      energyAfter = E;
      return true;
    }
  }
  x_ = base_;
  energyAfter = energyBefore;
  return false;
}

void CM_CG0::setConformalItem(Vertex* v, const Point& c) {
  char value[128];
  std::snprintf(value, sizeof value, "%lf %lf %lf", c.x, c.y, c.z);
  std::string& s = v->string;
  // Readers take the first "conformal" item, so an existing one is replaced.
  const std::string head = "conformal=(";
  const std::string::size_type at = s.compare(0, head.size(), head) == 0 ? 0 : s.find(" " + head);
  if (at != std::string::npos && s.find(')', at) != std::string::npos) {
    Trait::updateTraitString(s, "conformal", value);
    return;
  }
  const std::string item = head + value + ")";
  s = s.empty() ? item : s + " " + item;
}

bool CM_CG0::spheremap() {
  if (start_map.size() == adj_.vertex.size()) {
    for (std::size_t r = 0; r < start_map.size(); ++r) adj_.vertex[r]->point = start_map[r];
    std::vector<Point>().swap(start_map);
    return true;
  }
  SphereMap map(mesh);
  map.angle_wt = 0.0;
  Solid* sphere = map.Process();
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (Vertex* s = sphere->idVertex(v->id)) v->point = s->point;
  }
  return true;
}

bool CM_CG0::set_fix_vertex() {
  Session session(*this);
  for (int v = 0; v < adj_.size(); ++v) {
    bool rejected = false;
    for (int k = adj_.faceFirst[v]; k < adj_.faceFirst[v + 1] && !rejected; ++k) {
      const int a = adj_.faceAfter[k], b = adj_.faceBefore[k];
      if (a < 0 || b < 0) continue;
      const Point A = x_[a] - x_[v], B = x_[b] - x_[v];
      const double s = (x_[v] * (B ^ A)) / (len(A) * len(B));
      if (s > 0.0) rejected = true;
    }
    if (!rejected) {
      fixed = adj_.vertex[v];
      std::printf("vertex %d is fixed.\n", fixed->id);
      std::fflush(stdout);
      break;
    }
  }
  fixed2 = nullptr;
  refreshFree();
  return true;
}

double CM_CG0::energy() {
  Session session(*this);
  double E = 0.0;
  for (size_t i = 0; i < adj_.edge.size(); ++i) {
    const int a = adj_.end1[i], b = adj_.end2[i];
    if (a < 0 || b < 0) continue;
    const Point d = x_[a] - x_[b];
    E += edgeWeight_[i] * (d * d);
  }
  return E;
}

// ---- Conjugate gradients ----

void CM_CG0::calculate_Uf() {
  Session session(*this);
  for (int v = 0; v < adj_.size(); ++v) {
    if (!free_[v]) continue;
    const Point g = rhsOf(v) - graphOperator(x_, v);
    residual_[v] = g - x_[v] * ((x_[v] * g) / (x_[v] * x_[v]));
  }
}

void CM_CG0::calculate_Ax() {
  Session session(*this);
  for (int v = 0; v < adj_.size(); ++v)
    if (free_[v]) a_direction_[v] = graphOperator(direction_, v);
}

double CM_CG0::residualAndBeta() {
  double num = 0.0, den = 0.0;
  for (int v = 0; v < adj_.size(); ++v) {
    if (!free_[v]) continue;
    // Both operators in one walk over the edges at v (the same sums).
    Point sumDirection, sumX;
    for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
      const int u = adj_.edgeOther[k];
      if (u >= 0 && free_[u]) {
        sumDirection += direction_[u] * slotWeight_[k];
        sumX += x_[u] * slotWeight_[k];
      }
    }
    a_direction_[v] = direction_[v] * W_[v] - sumDirection;
    const Point g = rhsOf(v) - (x_[v] * W_[v] - sumX);
    residual_[v] = g - x_[v] * ((x_[v] * g) / (x_[v] * x_[v]));
    den += direction_[v] * a_direction_[v];
    num += residual_[v] * (a_direction_[v] * inverseDiagonal_[v]);
  }
  return std::fabs(den) < 1e-10 ? 0.0 : num / den;
}

void CM_CG0::moveDirection(double beta) {
  for (int v = 0; v < adj_.size(); ++v)
    if (free_[v]) direction_[v] = residual_[v] * inverseDiagonal_[v] - direction_[v] * beta;
}

double CM_CG0::operatorAndAlpha() {
  double num = 0.0, den = 0.0;
  for (int v = 0; v < adj_.size(); ++v) {
    if (!free_[v]) continue;
    a_direction_[v] = graphOperator(direction_, v);
    den += direction_[v] * a_direction_[v];
    num += direction_[v] * residual_[v];
  }
  return std::fabs(den) < 1e-10 ? 0.0 : num / den;
}

double CM_CG0::calculate_alpha() {
  Session session(*this);
  double num = 0.0, den = 0.0;
  for (int v = 0; v < adj_.size(); ++v) {
    if (!free_[v]) continue;
    den += direction_[v] * a_direction_[v];
    num += direction_[v] * residual_[v];
  }
  return std::fabs(den) < 1e-10 ? 0.0 : num / den;
}

double CM_CG0::calculate_beta() {
  Session session(*this);
  double num = 0.0, den = 0.0;
  for (int v = 0; v < adj_.size(); ++v) {
    if (!free_[v]) continue;
    den += direction_[v] * a_direction_[v];
    num += residual_[v] * a_direction_[v];
  }
  return std::fabs(den) < 1e-10 ? 0.0 : num / den;
}

void CM_CG0::move_p(double beta) {
  Session session(*this);
  for (int v = 0; v < adj_.size(); ++v)
    if (free_[v]) direction_[v] = residual_[v] - direction_[v] * beta;
}

void CM_CG0::move_x(double alpha) {
  Session session(*this);
  if (alpha == 0.0 || !std::isfinite(alpha)) return;
  for (int v = 0; v < adj_.size(); ++v) {
    if (!free_[v]) continue;
    Point moved;
    if (!unitOf(x_[v] + direction_[v] * alpha, moved)) continue;
    last_[v] = x_[v];
    x_[v] = moved;
    direction_[v] = (x_[v] - last_[v]) / alpha;
  }
}

bool CM_CG0::conjugate_gradient(double eps) {
  Session session(*this);
  std::printf("conjugate gradient...\n");
  std::fflush(stdout);
  stuck_ = false;
  double E = energy();
  double previous = E;
  const int n = adj_.size();
  // rhs: the pull of the vertices that do not move on their free
  // neighbours, so that the residual is the energy's own descent direction
  // (with rhs 0 the fixed vertex would count as sitting at the origin, and
  // its neighbours would be pushed away from it across its faces).
  bool pulled = false;
  for (int v = 0; v < n; ++v) {
    if (!free_[v]) {
      if (!positiveZero(vt_[v]->rhs)) pulled = true;
      continue;
    }
    direction_[v] = a_direction_[v] = residual_[v] = Point();
    Point pull;
    for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
      const int u = adj_.edgeOther[k];
      if (u >= 0 && !free_[u]) pull += x_[u] * slotWeight_[k];
    }
    vt_[v]->rhs = pull;
    if (!positiveZero(pull)) pulled = true;
  }
  pulled_ = pulled;
  calculate_Uf();
  for (int v = 0; v < n; ++v)
    if (free_[v]) direction_[v] = residual_[v] * inverseDiagonal_[v];
  calculate_Ax();
  double rr = 0.0, rAd = 0.0;
  for (int v = 0; v < n; ++v) {
    if (!free_[v]) continue;
    rr += direction_[v] * residual_[v];
    rAd += direction_[v] * a_direction_[v];
  }
  // move_x as a backtracking move: the free vertices along `direction`,
  // which then holds the move taken per unit of its length.
  auto moveAlong = [&](double t) {
    moments_ = Moments();
    for (int v = 0; v < n; ++v) {
      if (free_[v]) {
        Point moved;
        x_[v] = unitOf(base_[v] + direction_[v] * t, moved) ? moved : base_[v];
      }
      moments_.add(x_[v], vertexArea_[v]);
    }
    momentsReady_ = true;
  };
  auto step = [&](double alpha) {
    double taken = 0.0;
    if (!(alpha > 0.0) || !backtrack(alpha, E, moveAlong, E, &taken)) return false;
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      last_[v] = base_[v];
      direction_[v] = (x_[v] - base_[v]) / taken;
    }
    return true;
  };
  if (!step(std::fabs(rAd) < 1e-10 ? 0.0 : rr / rAd)) {
    stuck_ = true;
    return false;
  }
  calculate_Ax();
  for (int j = 0;;) {
    // Each step is calculate_Ax, calculate_Uf, beta, the new direction,
    // calculate_Ax, calculate_alpha, move_x, with beta and the direction
    // taken from the preconditioned residual: the first three sweeps run as
    // one, and so do the next two (same values, same order of sums). The
    // step's last calculate_Ax is the next step's first; on leaving it runs
    // on its own.
    moveDirection(residualAndBeta());
    if (!step(operatorAndAlpha())) {
      // Not a way down: start again along the residual.
      for (int v = 0; v < n; ++v)
        if (free_[v]) direction_[v] = residual_[v] * inverseDiagonal_[v];
      if (!step(operatorAndAlpha())) {
        stuck_ = true;
        calculate_Ax();
        return false;
      }
    }
    ++j;
    if (j % 100 == 0) {
      std::printf("conjugate gradient %d \n", j / 100);
      std::fflush(stdout);
    }
    if (std::fabs(previous - E) > eps && j <= 9999) {
      previous = E;
      continue;
    }
    calculate_Ax();
    return eps >= std::fabs(previous - E);
  }
}

// ---- Relaxation and steepest descent ----

bool CM_CG0::point_steepest(double eps) {
  Session session(*this);
  stuck_ = false;
  double previous = energy(), before = 1e60;
  // The sweep works in place; a shortened sweep moves each vertex that part
  // of the way to its neighbours' mean.
  auto sweep = [&](double t) {
    x_ = base_;
    for (int v = 0; v < adj_.size(); ++v) {
      Point p;
      if (!free_[v] || !neighbourMean(v, p)) continue;
      if (t == 1.0) {
        x_[v] = p;
      } else {
        Point q;
        if (unitOf(x_[v] + (p - x_[v]) * t, q)) x_[v] = q;
      }
    }
  };
  for (int i = 0;;) {
    const double d = std::fabs(before - previous);
    if (!(d > eps) || i > 9999) return eps > d;
    double E = previous;
    if (!backtrack(1.0, previous, sweep, E)) {
      stuck_ = true;
      return false;
    }
    ++i;
    before = previous;
    previous = E;
  }
}

bool CM_CG0::steepest_decendent(double eps) {
  Session session(*this);
  stuck_ = false;
  const int n = adj_.size();
  double previous = energy(), before = 1e60;
  auto move = [&](double t) {
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      Point delta = residual_[v] * t;
      delta = delta - base_[v] * ((base_[v] * delta) / len(base_[v]));
      Point moved;
      x_[v] = unitOf(base_[v] + delta, moved) ? moved : base_[v];
    }
  };
  for (int i = 0;;) {
    const double d = std::fabs(before - previous);
    if (!(d > eps) || i > 999) return eps > d;
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      Point r;
      for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
        const int u = adj_.edgeOther[k];
        if (u >= 0) r += (x_[u] - x_[v]) * slotWeight_[k];
      }
      residual_[v] = r;
    }
    double rr = 0.0, rd = 0.0;
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      direction_[v] = graphOperator(residual_, v);
    }
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      rr += residual_[v] * residual_[v];
      rd += residual_[v] * direction_[v];
    }
    // No descent direction left: nothing moves, and the step is stuck.
    const double t = (rd != 0.0 && std::isfinite(rr / rd)) ? rr / rd : 0.0;
    double E = previous;
    if (!(t > 0.0) || !backtrack(t, previous, move, E)) {
      stuck_ = true;
      return false;
    }
    ++i;
    before = previous;
    previous = E;
  }
}

// ---- Fold repair ----

int CM_CG0::spreadCrowding(FoldRepair& repair, int sign, double wide) {
  // The conformal map squeezes the end of a long structure exponentially
  // with its length: faces there can be far below the items' last decimal,
  // where no written point keeps them turning the right way. Their share of
  // the energy is as small as they are, so they may be drawn wider at
  // little cost to the rest of the map.
  const int n = adj_.size();
  const std::size_t faces = adj_.corner.size() / 3;
  auto sideOf = [](const Point& a, const Point& b, const Point& c) {
    return std::max(len(a - b), std::max(len(b - c), len(c - a)));
  };
  std::vector<int> slot(n, -1), near;
  std::vector<double> radius;
  std::vector<Planar> at;
  std::vector<std::size_t> local;
  int kept = 0;
  for (int round = 0; round < 16; ++round) {
    std::size_t smallest = faces;
    double least = HUGE_VAL;
    for (std::size_t f = 0; f < faces; ++f) {
      const int* c = &adj_.corner[3 * f];
      if (c[0] < 0) continue;
      const double side = sideOf(x_[c[0]], x_[c[1]], x_[c[2]]);
      if (side < least) {
        least = side;
        smallest = f;
      }
    }
    if (smallest == faces || !(least < wide)) break;
    // The gnomonic chart about the middle of the smallest face: a radial map
    // about a point inside a face keeps that face turning as it does.
    const int* sc = &adj_.corner[3 * smallest];
    Point centre;
    if (!unitOf(x_[sc[0]] + x_[sc[1]] + x_[sc[2]], centre)) break;
    Point e1, e2;
    if (!tangentFrame(centre, e1, e2)) break;
    for (int v : near) slot[v] = -1;
    near.clear();
    at.clear();
    radius.clear();
    for (int v = 0; v < n; ++v) {
      const double h = x_[v] * centre;
      if (!(h > 0.9)) continue;
      slot[v] = static_cast<int>(near.size());
      near.push_back(v);
      at.push_back({(x_[v] * e1) / h, (x_[v] * e2) / h});
      radius.push_back(std::hypot(at.back().x, at.back().y));
    }
    double inner = 0.0;
    for (int k = 0; k < 3; ++k)
      if (slot[sc[k]] >= 0) inner = std::max(inner, radius[slot[sc[k]]]);
    if (!(inner > 0.0)) break;
    local.clear();
    for (std::size_t f = 0; f < faces; ++f) {
      const int* c = &adj_.corner[3 * f];
      if (c[0] >= 0 && (slot[c[0]] >= 0 || slot[c[1]] >= 0 || slot[c[2]] >= 0)) local.push_back(f);
    }
    // Power maps r -> R (r / R)^a within chart radius R: monotone, the
    // identity from R on, conformal only at a = 1. Of those that widen
    // every face they move to `wide`, the one kept moves the fewest faces
    // the least far from conformal; the faces it turns (slivers across its
    // scales) are left to unfold, and count against it.
    auto place = [&](int v, double R, double a, Point& p) {
      const int i = slot[v];
      p = x_[v];
      if (i < 0 || !(radius[i] < R) || !(radius[i] > 0.0)) return;
      const double scale = std::pow(radius[i] / R, a - 1.0);
      Point q;
      if (unitOf(centre + e1 * (at[i].x * scale) + e2 * (at[i].y * scale), q)) p = q;
    };
    double bestCost = HUGE_VAL, bestR = 0.0, bestA = 1.0;
    for (double R = 2.0 * inner; R <= 0.4; R *= 2.0) {
      for (double a : {0.7, 0.5, 0.35, 0.25, 0.18, 0.12, 0.08, 0.05}) {
        double widest = HUGE_VAL;
        std::size_t count = 0, turned = 0;
        for (std::size_t f : local) {
          const int* c = &adj_.corner[3 * f];
          bool inside = false;
          for (int k = 0; k < 3; ++k)
            inside = inside || (slot[c[k]] >= 0 && radius[slot[c[k]]] < R);
          if (!inside) continue;
          Point p[3];
          for (int k = 0; k < 3; ++k) place(c[k], R, a, p[k]);
          turned += !(sign * turnOf(p[0], p[1], p[2]) > 0.0);
          widest = std::min(widest, sideOf(p[0], p[1], p[2]));
          ++count;
        }
        if (!(widest >= wide)) continue;
        const double cost = static_cast<double>(count) * std::log(1.0 / a) + 2.0 * turned;
        if (cost < bestCost) {
          bestCost = cost;
          bestR = R;
          bestA = a;
        }
      }
    }
    if (!(bestCost < HUGE_VAL)) break;
    std::vector<Point> before = x_;
    for (int v : near) place(v, bestR, bestA, x_[v]);
    if (repair.unfold(sign, false) > 0) {
      x_ = std::move(before);
      break;
    }
    ++kept;
  }
  return kept;
}

void CM_CG0::nonflipping() {
  Session session(*this);
  for (int v = 0; v < adj_.size(); ++v) {
    double S = 0.0;
    for (int k = adj_.faceFirst[v]; k < adj_.faceFirst[v + 1]; ++k) {
      const int a = adj_.faceAfter[k], b = adj_.faceBefore[k];
      if (a < 0 || b < 0) continue;
      const Point B = x_[b] - x_[v], A = x_[a] - x_[v];
      const double lengths = len(B) * len(A);
      // A corner without sides has no angle to add.
      if (!(lengths > 0.0)) continue;
      const Point n = (B ^ A) / lengths;
      const double sine = len(n);
      const double cosine = (B * A) / lengths;
      S += std::atan2(x_[v] * n >= 0.0 ? sine : -sine, cosine);
    }
    if (std::fabs(S - kFullTurn) > 0.01 && std::fabs(S + kFullTurn) > 0.01) {
      Point p;
      if (neighbourMean(v, p)) x_[v] = p;
    }
  }
}

// ---- Variants and helpers ----

bool CM_CG0::point_conjugate(double eps) {
  Session session(*this);
  const int n = adj_.size();
  auto moveAll = [&]() {
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      const double dd = direction_[v] * direction_[v];
      if (!(dd > 0.0) || !(W_[v] != 0.0)) continue;
      const double s = (direction_[v] * residual_[v]) / dd / W_[v];
      Point moved;
      if (!unitOf(x_[v] + direction_[v] * s, moved)) continue;
      last_[v] = x_[v];
      x_[v] = moved;
      direction_[v] = x_[v] - last_[v];
    }
  };
  calculate_Uf();
  for (int v = 0; v < n; ++v)
    if (free_[v]) direction_[v] = residual_[v];
  moveAll();
  double previous = energy(), reference = previous, before = 1e60;
  for (int i = 0;;) {
    const double d = std::fabs(before - previous);
    if (!(d > eps) || i > 9999) return before >= previous && eps >= d;
    calculate_Uf();
    for (int v = 0; v < n; ++v) {
      if (!free_[v]) continue;
      const double dd = direction_[v] * direction_[v];
      if (dd > 0.0)
        direction_[v] = residual_[v] - direction_[v] * ((residual_[v] * direction_[v]) / dd);
      else
        direction_[v] = residual_[v];
    }
    moveAll();
    const double E = energy();
    ++i;
    if (i % 10 == 0) {
      if (E > reference) {
        restore();
        return false;
      }
      checkpoint();
      reference = E;
    }
    before = previous;
    previous = E;
  }
}

bool CM_CG0::gauss_projection() {
  Session session(*this);
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    Face* f = it.value();
    if (!f->halfedge()) continue;
    const Point p0 = creationCorner(f, 0)->point, p1 = creationCorner(f, 1)->point,
                p2 = creationCorner(f, 2)->point;
    const Point nrm = (p1 - p0) ^ (p2 - p0);
    const double l = len(nrm);
    trait<CM_CG0FaceTrait>(f).normal = l < 1e-10 ? Point() : nrm / l;
  }
  for (int r = 0; r < adj_.size(); ++r) {
    Point m;
    int count = 0;
    for (HalfEdge *first = adj_.vertex[r]->most_clw_out_halfedge(),
                  *last = adj_.vertex[r]->most_ccw_out_halfedge(), *h = first;
         h;) {
      if (const CM_CG0FaceTrait* t = findTrait<CM_CG0FaceTrait>(h->face())) m += t->normal;
      ++count;
      if (h == last) break;
      h = h->ccw_rotate_about_source();
      if (h == first) break;
    }
    if (count > 0) m = m / static_cast<double>(count);
    if (len(m) > 0.001) m = m / len(m);
    vt_[r]->gauss_normal = m;
    x_[r] = m;
  }
  return true;
}

bool CM_CG0::star_map_projection() {
  Session session(*this);
  Point c;
  for (int r = 0; r < adj_.size(); ++r) c += x_[r];
  c = c / static_cast<double>(mesh->numVertices());
  for (int r = 0; r < adj_.size(); ++r) {
    Point p;
    if (unitOf(x_[r] - c, p)) x_[r] = p;
  }
  return true;
}

void CM_CG0::undo_movex() {
  Session session(*this);
  for (int r = 0; r < adj_.size(); ++r)
    if (free_[r]) x_[r] = last_[r];
}

void CM_CG0::undo_copy_o10() {
  Session session(*this);
  restore();
}

void CM_CG0::copy_old10() {
  Session session(*this);
  checkpoint();
}

bool CM_CG0::set_id() {
  // Strictly increasing renumbering: edge keys keep their order too.
  std::vector<int> renumbered(adj_.size());
  int previous = 0;
  for (int r = 0; r < adj_.size(); ++r) {
    const int id = adj_.vertex[r]->id;
    const int next = r == 0 ? (id < 1 ? id : 1) : (id < previous + 1 ? id : previous + 1);
    renumbered[r] = previous = next;
  }
  for (size_t i = 0; i < adj_.edge.size(); ++i) {
    Edge* e = adj_.edge[i];
    HalfEdge* h = e->halfedge(0);
    if (!h || adj_.end1[i] < 0 || adj_.end2[i] < 0) continue;
    const int a = renumbered[adj_.end1[i]], b = renumbered[adj_.end2[i]];
    e->vertex(0) = a < b ? a : b;
    e->vertex(1) = a < b ? b : a;
  }
  for (int r = 0; r < adj_.size(); ++r) adj_.vertex[r]->id = renumbered[r];
  return true;
}

void CM_CG0::save(std::ostream& os) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    os << "Vertex " << v->id << " " << v->point.x << " " << v->point.y << " " << v->point.z
       << std::endl;
  }
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    const Face* f = it.value();
    os << "Face " << f->id << " ";
    if (f->halfedge())
      for (int c = 0; c < 3; ++c) os << creationCorner(f, c)->id << " ";
    os << std::endl;
  }
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it) {
    Edge* e = it.value();
    os << "Edge " << mesh->edgeVertex1(e)->id << " " << mesh->edgeVertex2(e)->id << std::endl;
  }
}

}  // namespace Tessary
