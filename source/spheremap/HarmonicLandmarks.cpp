// Landmark-constrained harmonic maps, curve tracking along principal
// directions, landmark colouring and edge splitting, averaging of meshes and
// the mesh writers of the harmonic optimizer.

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "OptimizerFiles.h"
#include "OptimizerFlat.h"
#include "meshproc/AnchorLocating.h"
#include "meshproc/pointlocator_2d.h"
#include "spheremap/Optimizer.h"
#include "spheremap/OptimizerTraits.h"

namespace Tessary {

namespace {

// Reads per-vertex values from trait strings, pulls a sphere map toward landmark positions by
// gradient steps, tracks curves along a direction field, colours and splits landmarks, averages
// meshes and writes results. The members work mostly through flat(), where f.mesh.vertex[v] and
// f.vt[v] belong to the same vertex, so a value stored by one member is there for the next. A
// reader therefore has to run before the member that uses its field, and must not run again once
// that field has been computed. The Process_CG0_CM members at the end build one optimizer per call
// and forward to it.
constexpr double kNoLandmark = -99999.0;
constexpr int kLandmarkSteps = 8000;
constexpr int kTrackingPasses = 100;

// Up to `count` numbers of a key's value, through single precision; returns
// how many were read.
int readKey(const Vertex* v, const char* key, int count, double* out) {
  // The numbers pass through float, so a stored 0.1 reaches the double output as about
  // 0.100000001; digits beyond roughly the seventh are lost.
  float f[3] = {0.0f, 0.0f, 0.0f};
  const std::string value = Trait::getTraitValue(v->string, key);
  const int n = count == 2 ? std::sscanf(value.c_str(), "%f %f", &f[0], &f[1])
                           : std::sscanf(value.c_str(), "%f %f %f", &f[0], &f[1], &f[2]);
  // sscanf returns a negative EOF for an empty value, which counts here as zero numbers read.
  const int got = n < 0 ? 0 : n;
  // Only the numbers found are stored. A value "0.5 0.25" read with count 3 sets out[0] and out[1]
  // and leaves out[2] as the caller filled it.
  for (int i = 0; i < got; ++i) out[i] = f[i];
  return got;
}

// Starts from the point's present coordinates, so a missing key or a short value keeps the old
// ones instead of zeroing them.
void readPoint(const Vertex* v, const char* key, Point& p) {
  double c[3] = {p.x, p.y, p.z};
  readKey(v, key, 3, c);
  p = Point(c[0], c[1], c[2]);
}

// Tests x alone, and exactly, against the marker that readlandmarkpos stores. The marker is a
// whole number that double holds without rounding, so the comparison is reliable.
bool isLandmark(const OPTIMIZERVertexTrait* t) { return t->landmarkpos.x != kNoLandmark; }

Point unit(const Point& p) { return p / p.norm(); }

// Callers use the result without a null check, so an unknown id has to end in an exception here.
Vertex* vertexOf(Solid* mesh, int id) {
  Vertex* v = mesh->idVertex(id);
  if (!v) throw std::out_of_range("vertex id " + std::to_string(id) + " is not in the mesh");
  return v;
}

// "n" then n pairs "a b".
void readPairs(std::istream& in, std::vector<int>& a, std::vector<int>& b) {
  // Each block carries its own count, which leaves the stream just behind the last pair, ready for
  // another call to read the next block.
  int n = 0;
  if (!(in >> n)) throw std::runtime_error("cannot read a pair count");
  a.clear();
  b.clear();
  for (int i = 0; i < n; ++i) {
    int x = 0, y = 0;
    if (!(in >> x >> y)) throw std::runtime_error("list ends before its pairs");
    a.push_back(x);
    b.push_back(y);
  }
}

// T is the trait type looked for and has to be named by the caller; E follows from the argument.
// The element's list is searched first, so repeated calls do not stack up second traits of one
// type.
template <class T, class E>
void addMissingTrait(E* element) {
  for (Trait* t = element->trait(); t; t = t->next)
    if (dynamic_cast<T*>(t)) return;
  attachTrait(element->trait(), new T);
}

void addMissingTraits(Solid& mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    addMissingTrait<OPTIMIZERVertexTrait>(it.value());
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    addMissingTrait<OPTIMIZEREdgeTrait>(it.value());
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it)
    addMissingTrait<OPTIMIZERFaceTrait>(it.value());
}

// Changes the trait only, not the vertex string. read_rgb has to come before it, since a later
// read would put the string's colour back over the blue.
void colourBlue(Solid* mesh, int id) {
  trait<OPTIMIZERVertexTrait>(vertexOf(mesh, id)).rgb = Point(0, 0, 1);
}

}  // namespace

// ---- Trait-string readers ----

void HarmonicOptimizer::read_rgb() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) readPoint(f.mesh.vertex[v], "rgb", f.vt[v]->rgb);
}

// Fills the same pdmin field as reading_pd, but from a two-number key and with z set to 0;
// whichever of the two runs last decides what the field holds.
void HarmonicOptimizer::readpd() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    Point& p = f.vt[v]->pdmin;
    double c[2] = {p.x, p.y};
    readKey(f.mesh.vertex[v], "pdmin_conf", 2, c);
    p = Point(c[0], c[1], 0.0);
  }
}

void HarmonicOptimizer::reading_pd() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) readPoint(f.mesh.vertex[v], "pdmin", f.vt[v]->pdmin);
}

// Current values are the defaults, so a vertex without the key keeps its uv.
void HarmonicOptimizer::readuv() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    double c[2] = {f.vt[v]->uv_u, f.vt[v]->uv_v};
    readKey(f.mesh.vertex[v], "uv", 2, c);
    f.vt[v]->uv_u = c[0];
    f.vt[v]->uv_v = c[1];
  }
}

void HarmonicOptimizer::readconformal() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v)
    readPoint(f.mesh.vertex[v], "conformal", f.vt[v]->conformal);
}

// Unlike the other readers, this one overwrites the field when the key is absent, so a landmark
// from an earlier read cannot linger.
void HarmonicOptimizer::readlandmarkpos() {
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    Point& p = f.vt[v]->landmarkpos;
    // A vertex without the key is no landmark.
    if (Trait::getTraitValue(f.mesh.vertex[v]->string, "landmarkpos").empty()) {
      p = Point(kNoLandmark, 0, 0);
      continue;
    }
    readPoint(f.mesh.vertex[v], "landmarkpos", p);
  }
}

// ---- Landmark map ----

float HarmonicOptimizer::EnergyWithLandmarkEnergy(double lambda) {
  // Half the sum of weight times squared edge length over the inner edges, plus lambda times the
  // squared distance of each landmark vertex from its target. One edge of weight 2 and length 1,
  // with one landmark 2 away at lambda 0.5, gives 0.5 * (2 + 2) = 2.
  Flat& f = flat();
  float S = 0.0f;
  for (size_t i = 0; i < f.mesh.edge.size(); ++i) {
    if (f.boundary[i]) continue;
    const int a = f.mesh.end1[i], b = f.mesh.end2[i];
    if (a < 0 || b < 0) continue;
    const Point d = f.vt[a]->conformal - f.vt[b]->conformal;
    // Each term is added in double, then the sum is rounded to float. The last digits thus depend
    // on the order of the edges, and a wider sum could change the pass at which LandmarkEnergy
    // stops.
    S = static_cast<float>(static_cast<double>(S) + f.et[i]->weight * (d * d));
  }
  for (OPTIMIZERVertexTrait* t : f.vt) {
    if (!isLandmark(t)) continue;
    const Point d = t->conformal - t->landmarkpos;
    S = static_cast<float>(static_cast<double>(S) + lambda * (d * d));
  }
  return static_cast<float>(0.5 * S);
}

// The landmark part is added onto the gradient that Laplacian() leaves in grad, so that call has
// to come first. lambda * (conformal - landmarkpos) is the derivative of the energy's 0.5 * lambda
// * d * d.
void HarmonicOptimizer::LaplacianWithLandmarkEnergy(double lambda) {
  Laplacian();
  for (OPTIMIZERVertexTrait* t : flat().vt)
    if (isLandmark(t)) t->grad += (t->conformal - t->landmarkpos) * lambda;
}

// Removes the part of the gradient along the vertex's radius, so that a step moves along the
// sphere. With conformal (0, 0, 2) and gradient (1, 0, 3), n is (0, 0, 1) and (1, 0, 0) remains.
void HarmonicOptimizer::AbsoluteDifferentiationWithLandmarkEnergy(double lambda) {
  LaplacianWithLandmarkEnergy(lambda);
  for (OPTIMIZERVertexTrait* t : flat().vt) {
    const double l = t->conformal.norm();
    // A point at the origin has no tangent plane: its gradient stays whole.
    if (!(l > 0.0) || !std::isfinite(l)) continue;
    const Point n = t->conformal / l;
    t->grad = t->grad - n * (t->grad * n);
  }
}

// Gradient descent that starts from the conformal and landmarkpos keys of the vertex strings. The
// result stays in the traits' conformal field, and only the log is written here.
void HarmonicOptimizer::LandmarkEnergy(float lambda, float step, float threshold,
                                       const char* log_path) {
  readconformal();
  readlandmarkpos();
  BufferedOut log(log_path);
  // Far above an ordinary energy, so the first pass does not look settled before a step has been
  // made.
  double previous = 1e10;
  for (int i = 0; i < kLandmarkSteps; ++i) {
    const double E = EnergyWithLandmarkEnergy(lambda);
    // Compares the energies at the start of two successive passes, which is the change made by the
    // last step. The absolute value means that a small rise ends the loop as well as a small fall.
    if (static_cast<double>(threshold) > std::fabs(previous - E)) {
      std::fprintf(stderr, "Energey differency is too small\n");
      break;
    }
    // The gradient belongs to the present positions, so it is computed anew before each Update.
    AbsoluteDifferentiationWithLandmarkEnergy(lambda);
    Update(step);
    const double Enew = EnergyWithLandmarkEnergy(lambda);
    const double Eh = Energy();
    if (i % 10 == 0) {
      std::fprintf(stderr, "Energy(harmonic+landmark) is %f\n", Enew);
      std::fprintf(stderr, "Energy(harmonic) is %f\n", Eh);
      std::fprintf(stderr, "Energy(landmark) is %f\n", Enew - Eh);
      log.out << "Step" << i << '\n'
              << "Energy(harmonic+landmark) is:" << Enew << '\n'
              << "Energy(harmonic) is:" << Eh << '\n'
              << "Energy(landmark) is:" << Enew - Eh << "\n\n\n";
    }
    // Keeps the energy from before the step, not Enew; the next pass computes the energy after it
    // and compares the two.
    previous = E;
  }
  log.finish();
}

// ---- Curve tracking ----

double HarmonicOptimizer::Energy_tracking(int n, const Point* P, const Point* D) {
  // Mean squared difference between D[i] and the unit direction of segment i. P must hold n + 1
  // points and D n directions. For D[i] = (1, 0, 0) and a segment (0, 2, 0), the difference is (1,
  // -1, 0) and adds 2 to the sum.
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const Point s = P[i + 1] - P[i];
    const double l = s.norm();
    // A segment without length has no direction and adds nothing, but still counts in the divisor
    // n.
    if (!(l > 0.0)) continue;
    const Point d = D[i] - s / l;
    sum += d * d;
  }
  return sum / n;
}

// Takes the curve as a list of vertex ids, and its directions from the pd field of each vertex's
// pointlocator2dVertexTrait, which must be filled beforehand.
void HarmonicOptimizer::tracking_fast(const char* list_path, const char* out_path) {
  std::vector<int> ids;
  {
    BufferedIn list(list_path);
    int n = 0;
    if (!(list.in >> n) || n < 0) throw std::runtime_error(std::string("cannot read ") + list_path);
    for (int i = 0; i < n; ++i) {
      int id = 0;
      if (!(list.in >> id)) throw std::runtime_error(std::string("cannot read ") + list_path);
      ids.push_back(id);
    }
  }
  const int n = static_cast<int>(ids.size());
  // P and D keep the curve's starting points and directions; Q holds the moved points and A the
  // directions sampled there. P never changes, so each pass offsets the starting curve afresh and
  // only A carries over from the pass before.
  std::vector<Point> P(n), D(n), A(n), Q(n);
  for (int i = 0; i < n; ++i) {
    Vertex* v = vertexOf(mesh, ids[i]);
    P[i] = v->point;
    D[i] = trait<pointlocator2dVertexTrait>(v).pd;
    A[i] = D[i];
  }
  Q = P;
  // The energies run over the curve's n - 1 segments.
  double previous = Energy_tracking(n - 1, P.data(), A.data());
  for (int pass = 0; n >= 2 && pass < kTrackingPasses; ++pass) {
    Q[0] = P[0];
    Q[n - 1] = P[n - 1];
    Q[1] = P[1] + (D[0] - unit(P[1] - P[0])) * 0.1;
    {
      pointlocator_2d locator(mesh);
      A[0] = locator.pdsample(Q[0]);
      for (int j = 1; j <= n - 2; ++j) {
        // The order along the curve matters: point j uses Q[j - 1] and A[j - 1], both already
        // renewed in this pass. With A[j - 1] = (1, 0, 0) and t = (0, 1, 0), the point lands at
        // P[j] + (0.1, -0.1, 0).
        const Point t = unit(P[j] - Q[j - 1]);
        Q[j] = P[j] + (A[j - 1] - t) * 0.1;
        A[j] = locator.pdsample(Q[j]);
      }
    }
    const double E = Energy_tracking(n - 1, Q.data(), A.data());
    const double drop = previous - E;
    // Another pass follows only a fall of at least 0.5, or a drop that is not a number. Otherwise
    // the loop ends, and the points of this last pass are the ones written.
    if (drop >= 0.5 || std::isnan(drop)) {
      previous = E;
      continue;
    }
    break;
  }
  BufferedOut out(out_path);
  out.out << n << '\n';
  for (const Point& q : Q) out.out << q.x << ' ' << q.y << ' ' << q.z << '\n';
  out.finish();
}

void HarmonicOptimizer::variational(const char* list_path, const char* out_path, int*, int*,
                                    int n) {
  reading_pd();
  if (n < 2) tracking_fast(list_path, out_path);
}

// ---- Landmark colouring and edge splitting ----

namespace {

// Writes rgb as the only key in the braces, so other keys of the vertex strings do not reach the
// output.
void writeColoured(Solid* mesh, const char* path) {
  BufferedOut out(path);
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point& c = trait<OPTIMIZERVertexTrait>(v).rgb;
    out.out << "Vertex " << v->id << ' ' << v->point.x << ' ' << v->point.y << ' ' << v->point.z
            << " {rgb=(" << c.x << ' ' << c.y << ' ' << c.z << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face  ");
  out.finish();
}

}  // namespace

// Both id arrays must hold n entries. Colouring comes before the output is opened, so an unknown
// id throws without touching that file.
void HarmonicOptimizer::addlandmark_blue(const char*, int* ids1, int* ids2, int n,
                                         const char* out_path) {
  read_rgb();
  for (int i = 0; i < n; ++i) {
    colourBlue(mesh, ids1[i]);
    colourBlue(mesh, ids2[i]);
  }
  writeColoured(mesh, out_path);
}

void HarmonicOptimizer::addinitiallandmark1(const char* list_path, const char* out_path) {
  read_rgb();
  std::vector<int> a, b;
  {
    BufferedIn list(list_path);
    readPairs(list.in, a, b);
  }
  for (size_t i = 0; i < a.size(); ++i) {
    colourBlue(mesh, a[i]);
    colourBlue(mesh, b[i]);
  }
  writeColoured(mesh, out_path);
}

void HarmonicOptimizer::edgesplitvariational(const char* list_path) { edgeSplit(list_path, false); }

void HarmonicOptimizer::edgeSplit(const char* list_path, bool parametersAfterFirstMessage) {
  std::vector<int> a, b;
  {
    BufferedIn list(list_path);
    // The first block is read only to get past it, yet it must be present and complete: a list
    // with a single block throws at the second read.
    readPairs(list.in, a, b);
    // The second block replaces the first.
    readPairs(list.in, a, b);
  }
  std::cout << "Variational: Edge Splitting"
            << "\n\n";
  if (parametersAfterFirstMessage) compute_parameter();
  std::cout << "Edge Splitting for landmark..."
            << "\n\n";
  AnchorLocating anchors(mesh);
  for (size_t i = 0; i < a.size(); ++i) {
    // Pairs are split in file order, each on the mesh as the earlier splits left it.
    anchors.AddVertexTracking(a[i], b[i], 0.5);
    forget();
    std::cout << i << " edge splitted!" << '\n';
  }
  // The new elements get traits too, so that the mesh keeps one on every
  // element and Process_CG0_CM::RemTrait can take them all off again.
  addMissingTraits(*mesh);
  // A relative name, so the mesh lands in the working directory and replaces the result of an
  // earlier run.
  BufferedOut out("brain_landmarksplit.m");
  mesh->write(out.out);
  out.finish();
}

// ---- Averaging ----

void HarmonicOptimizer::addcoordintates(Solid* other) {
  // Vertices are matched by id, not by position in the tree; an id that this mesh lacks throws.
  for (AVL::TreeIterator<Vertex> it(other->vertices); !it.end(); ++it) {
    Vertex* u = it.value();
    trait<OPTIMIZERVertexTrait>(vertexOf(mesh, u->id)).coord_sum += u->point;
  }
}

void HarmonicOptimizer::dividecoordintates(int n) {
  const double d = static_cast<double>(n);
  for (OPTIMIZERVertexTrait* t : flat().vt) t->coord_sum = t->coord_sum / d;
}

void HarmonicOptimizer::averaging(Solid* m1, Solid* m2, Solid* m3, Solid* m4, Solid* m5, Solid* m6,
                                  Solid* m7) {
  // The sums are cleared first, so a second call does not add to the first one's means.
  for (OPTIMIZERVertexTrait* t : flat().vt) t->coord_sum = Point();
  for (Solid* m : {m1, m2, m3, m4, m5, m6, m7}) addcoordintates(m);
  // The divisor must equal the number of meshes in the list above. Coordinates 1 to 7 sum to 28
  // and give 4, which stays in coord_sum; the vertices' points are not moved.
  dividecoordintates(7);
}

// ---- Writers ----

void HarmonicOptimizer::meshtouv(const char* path) {
  readuv();
  read_rgb();
  BufferedOut out(path);
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    const OPTIMIZERVertexTrait* t = f.vt[v];
    out.out << "Vertex " << f.mesh.vertex[v]->id << ' ' << t->uv_u << ' ' << t->uv_v << ' ' << "0"
            << " {rgb=(" << t->rgb.x << ' ' << t->rgb.y << ' ' << t->rgb.z << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face  ");
  out.finish();
}

void HarmonicOptimizer::meshtosphere(const char* path) {
  readconformal();
  read_rgb();
  BufferedOut out(path);
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    const OPTIMIZERVertexTrait* t = f.vt[v];
    out.out << "Vertex " << f.mesh.vertex[v]->id << ' ' << t->conformal.x << ' ' << t->conformal.y
            << ' ' << t->conformal.z << "{rgb=(" << t->rgb.x << ' ' << t->rgb.y << ' ' << t->rgb.z
            << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face ");
  out.finish();
}

// Rereads only the colours. The conformal field is written as the traits hold it, because
// readconformal here would replace an optimized map with the one in the strings.
void HarmonicOptimizer::writeoutmesh(const char* path) {
  read_rgb();
  BufferedOut out(path);
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    const Vertex* x = f.mesh.vertex[v];
    const OPTIMIZERVertexTrait* t = f.vt[v];
    out.out << "Vertex " << x->id << ' ' << x->point.x << ' ' << x->point.y << ' ' << x->point.z
            << " {rgb=(" << t->rgb.x << ' ' << t->rgb.y << ' ' << t->rgb.z << ") conformal=("
            << t->conformal.x << ' ' << t->conformal.y << ' ' << t->conformal.z << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face ");
  out.finish();
}

// ---- Forwarding members ----

void Process_CG0_CM::addinitiallandmark1(const char* list_path, const char* out_path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.addinitiallandmark1(list_path, out_path);
}

void Process_CG0_CM::averaging(Solid* m1, Solid* m2, Solid* m3, Solid* m4, Solid* m5, Solid* m6,
                               Solid* m7) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.averaging(m1, m2, m3, m4, m5, m6, m7);
}

void Process_CG0_CM::meshtosphere(const char* path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.meshtosphere(path);
}

void Process_CG0_CM::variationaloptimized(float lambda, float step, float threshold,
                                          const char* log_path, const char* out_path) {
  // One optimizer serves both calls: writeoutmesh writes the map that LandmarkEnergy has just left
  // in the traits.
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.LandmarkEnergy(lambda, step, threshold, log_path);
  h.writeoutmesh(out_path);
}

void Process_CG0_CM::tracking_fast(const char* list_path, const char* out_path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.tracking_fast(list_path, out_path);
}

void Process_CG0_CM::meshtouv(const char* path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.meshtouv(path);
}

void Process_CG0_CM::addlandmarkblue(const char* unused, int* ids1, int* ids2, int n,
                                     const char* out_path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.addlandmark_blue(unused, ids1, ids2, n, out_path);
}

void Process_CG0_CM::edgesplitvariational(const char* list_path) {
  HarmonicOptimizer h(mesh);
  // No compute_parameter here, unlike the other forwarding members: the true argument makes
  // edgeSplit call it between its two messages.
  h.edgeSplit(list_path, true);
}

void Process_CG0_CM::variational(const char* list_path, const char* out_path, int* ids1, int* ids2,
                                 int n) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.variational(list_path, out_path, ids1, ids2, n);
}

}  // namespace Tessary
