// Second fundamental forms from vertex normals, principal directions, their
// transfer into a planar parameter domain, curvature import and the exports
// of the harmonic optimizer.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "OptimizerFiles.h"
#include "OptimizerFlat.h"
#include "spheremap/Optimizer.h"
#include "spheremap/OptimizerTraits.h"

namespace Tessary {

namespace {

// Seeds the buffer from p and then copies back only the components that sscanf converted. A
// missing or empty trait therefore leaves p as it was, and "1 2" replaces x and y but keeps z.
// Parsed values pass through float, so they carry single precision.
void readPoint3(const Vertex* v, const char* key, Point& p) {
  float f[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  const int n =
      std::sscanf(Trait::getTraitValue(v->string, key).c_str(), "%f %f %f", &f[0], &f[1], &f[2]);
  if (n >= 1) p.x = f[0];
  if (n >= 2) p.y = f[1];
  if (n >= 3) p.z = f[2];
}

// "x y z" of a point.
struct Xyz {
  // Holds a reference, so it must not outlive the point; here it is built and printed within one
  // expression.
  const Point& p;
};
std::ostream& operator<<(std::ostream& out, Xyz v) {
  return out << v.p.x << ' ' << v.p.y << ' ' << v.p.z;
}

// Index of v among the corners c (in face order), -1 when absent.
int cornerIndex(Vertex* const c[3], const Vertex* v) {
  for (int k = 0; k < 3; ++k)
    if (c[k] == v) return k;
  return -1;
}

}  // namespace

// Builds a frame (e1, e2) at right angles to each vertex normal, which compute_II reads, so this
// must run first. The choice (n.y, -n.x, 0) has dot product 0 with n but vanishes when n lies
// along z, hence the second branch. For n = (0, 0, 1) that branch gives e1 = (-1, 0, 0) and e2 =
// (0, -1, 0).
void HarmonicOptimizer::coordinate() {
  for (OPTIMIZERVertexTrait* t : flat().vt) {
    const Point n = t->normal;
    if (n.x != 0 || n.y != 0)
      t->e1 = Point(n.y, -n.x, 0);
    else
      t->e1 = Point(-n.z, 0, n.x);
    t->e2 = n ^ t->e1;
  }
}

// Fits x, y, z to six equations in three pairs: a x + b y = g and a y + b z = h, then the same
// with (c, d, i, j) and (e, f, k, l). It forms the normal equations and solves them by cofactors.
void HarmonicOptimizer::leastsquare(double a, double b, double c, double d, double e, double f,
                                    double g, double h, double i, double j, double k, double l,
                                    double& x, double& y, double& z) {
  const double S00 = a * a + c * c + e * e, S01 = a * b + c * d + e * f;
  const double S11 = a * a + b * b + c * c + d * d + e * e + f * f, S22 = b * b + d * d + f * f;
  const double r0 = a * g + c * i + e * k;
  const double r1 = b * g + a * h + d * i + c * j + f * k + e * l;
  const double r2 = b * h + d * j + f * l;
  // The matrix has rows (S00, S01, 0), (S01, S11, S01) and (0, S01, S22), which is why so few
  // products remain. With (a, b) = (1, 0), (c, d) = (0, 1), (e, f) = (-1, 1), the sums are S00 =
  // 2, S01 = -1, S11 = 4, S22 = 2 and det = 12. A zero det gives non-finite results, which
  // compute_II filters out before summing.
  const double det = S00 * S11 * S22 - S00 * S01 * S01 - S01 * S01 * S22;
  x = ((S11 * S22 - S01 * S01) * r0 - S01 * S22 * r1 + S01 * S01 * r2) / det;
  y = (-S01 * S22 * r0 + S00 * S22 * r1 - S00 * S01 * r2) / det;
  z = (S01 * S01 * r0 - S00 * S01 * r1 + (S00 * S11 - S01 * S01) * r2) / det;
}

// Estimates the second fundamental form at v as a weighted mean over the surrounding faces. It
// needs vertex normals, the frames from coordinate() and the face areas to be in place. Each
// visited face also gets its own fitted form stored in second_form.
void HarmonicOptimizer::compute_II(Vertex* v) {
  Flat& fl = flat();
  OPTIMIZERVertexTrait& tv = trait<OPTIMIZERVertexTrait>(v);
  double W = 0, IIe = 0, IIf = 0, IIg = 0;
  HalfEdge* first = v->most_clw_out_halfedge();
  HalfEdge* last = v->most_ccw_out_halfedge();
  // The walk starts at the most clockwise halfedge, so a boundary vertex has its whole fan covered
  // in one direction. A vertex without outgoing halfedges skips the loop and gets a zero form.
  for (HalfEdge* he = first; he;) {
    Face* face = he->face();
    Vertex* c[3];
    const int fi = face ? fl.mesh.faceRankOf(face) : -1;
    if (fi >= 0 && faceCorners(face, c)) {
      const int k = cornerIndex(c, v);
      Point P[3], N[3];
      for (int m = 0; m < 3; ++m) {
        P[m] = c[m]->point;
        N[m] = trait<OPTIMIZERVertexTrait>(c[m]).normal;
      }
      // u follows the first edge and w = n ^ u lies in the face at right angles to it. For corners
      // (0,0,0), (1,0,0), (0,1,0) this gives u = (1,0,0), n = (0,0,1), w = (0,1,0). The basis
      // depends on the face's corner order, not on v, so the stored form does not change with the
      // vertex from which the face is reached.
      const Point u = P[1] - P[0];
      const Point n = (P[1] - P[0]) ^ (P[2] - P[1]);
      const Point w = n ^ u;
      const Point e10 = P[1] - P[0], e20 = P[2] - P[0], e21 = P[2] - P[1];
      const Point n10 = N[1] - N[0], n20 = N[2] - N[0], n21 = N[2] - N[1];
      double E, F, G;
      // Each edge supplies one pair of equations: its (u, w) coordinates on the left, and the
      // change of the normal along it on the right.
      leastsquare(e10 * u, e10 * w, e20 * u, e20 * w, e21 * u, e21 * w, n10 * u, n10 * w, n20 * u,
                  n20 * w, n21 * u, n21 * w, E, F, G);
      double* form = fl.ft[fi]->second_form;
      form[0] = E;
      form[1] = F;
      form[2] = G;
      const Point s1 = P[(k + 1) % 3] - P[k], s2 = P[(k + 2) % 3] - P[k];
      // The weight is the face area over the product of the squared lengths of the two edges at v,
      // so small nearby faces count more. A right corner with legs 1 and 2 has area 1 and weight 1
      // / (1 * 4) = 0.25.
      const double omega = fl.ft[fi]->area / ((s1 * s1) * (s2 * s2));
      const double al = tv.e1 * u, be = tv.e2 * u, ga = tv.e1 * w, de = tv.e2 * w;
      const double te = omega * (al * al * E + 2 * al * be * F + be * be * G);
      const double tf = omega * (al * ga * E + (al * de + be * ga) * F + be * de * G);
      const double tg = omega * (ga * ga * E + 2 * ga * de * F + de * de * G);
      // A singular fit or a corner without extent adds nothing.
      if (k >= 0 && std::isfinite(te) && std::isfinite(tf) && std::isfinite(tg) &&
          std::isfinite(omega)) {
        IIe += te;
        IIf += tf;
        IIg += tg;
        W += omega;
      }
    }
    // The test against last comes before the rotation, so a boundary fan ends without stepping
    // past its edge; the test against first after it closes a full ring.
    if (he == last) break;
    he = he->ccw_rotate_about_source();
    if (he == first) break;
  }
  // Without a weighted face the form stays 0 rather than 0/0.
  if (W != 0) {
    IIe /= W;
    IIf /= W;
    IIg /= W;
  }
  tv.II_e = IIe;
  tv.II_f = IIf;
  tv.II_g = IIg;
}

// Takes the eigenvalues of the symmetric matrix (e, f; f, g) from its trace and determinant, then
// expresses the eigenvectors in the frame e1, e2. For e = 2, f = 2, g = 5, s = 7 and D = 49 - 24 =
// 25, so kmin = 1 and kmax = 6. The directions are then e1 - 0.5 e2 and e1 + 2 e2, not scaled to
// unit length.
void HarmonicOptimizer::principaldirection(double e, double f, double g, Point e1, Point e2,
                                           Point& dmin, Point& dmax, double& kmin, double& kmax) {
  const double s = e + g;
  // Never below 0 for a symmetric form; rounding must not make it so.
  const double D = std::max(0.0, s * s - 4 * (e * g - f * f));
  kmin = (s - std::sqrt(D)) / 2;
  kmax = (s + std::sqrt(D)) / 2;
  if (f != 0) {
    dmin = e1 + e2 * ((kmin - e) / f);
    dmax = e1 + e2 * ((kmax - e) / f);
  } else {
    // With f = 0 the matrix is already diagonal, so the frame axes serve as directions and the
    // division by f is avoided.
    dmin = kmin == e ? e1 : e2;
    dmax = kmax == e ? e1 : e2;
  }
}

void HarmonicOptimizer::principal_output() {
  BufferedOut out("mesh_principaldirection.m");
  // The frames must exist before the loop, because compute_II projects onto them and
  // principaldirection builds its results from them.
  coordinate();
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    Vertex* x = f.mesh.vertex[v];
    OPTIMIZERVertexTrait* t = f.vt[v];
    compute_II(x);
    double kmin, kmax;
    principaldirection(t->II_e, t->II_f, t->II_g, t->e1, t->e2, t->pdmin, t->pdmax, kmin, kmax);
    out.out << "Vertex " << x->id << ' ' << Xyz{x->point} << " {II_e_f_g=(" << t->II_e << ' '
            << t->II_f << ' ' << t->II_g << ")"
            << " pdmin=(" << Xyz{t->pdmin} << ")"
            << " pdmax=(" << Xyz{t->pdmax} << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face ");
  out.finish();
}

// Carries each vertex's pdmin direction into the uv plane by finding where it crosses the opposite
// edge of a neighbouring face. All uv values are loaded in a first pass, since the second reads
// those of neighbours not yet visited.
void HarmonicOptimizer::addCurvatureRect(const char* path) {
  BufferedOut out(path);
  Flat& fl = flat();
  for (int v = 0; v < fl.mesh.size(); ++v) {
    float uv[2] = {0.0f, 0.0f};
    std::sscanf(Trait::getTraitValue(fl.mesh.vertex[v]->string, "uv").c_str(), "%f %f", &uv[0],
                &uv[1]);
    fl.vt[v]->conformal = Point(uv[0], uv[1], 0);
  }
  for (int v = 0; v < fl.mesh.size(); ++v) {
    Vertex* q = fl.mesh.vertex[v];
    OPTIMIZERVertexTrait* t = fl.vt[v];
    readPoint3(q, "normal", t->normal);
    readPoint3(q, "pdmin", t->pdmin);
    const Point d = t->pdmin;
    // Fallback: when no face sector contains the direction, or the crossing is not finite, the x
    // and y of pdmin itself are written.
    double rx = d.x, ry = d.y;
    HalfEdge* first = q->most_clw_out_halfedge();
    HalfEdge* last = q->most_ccw_out_halfedge();
    for (HalfEdge* he = first; he;) {
      Vertex* c[3];
      if (he->face() && faceCorners(he->face(), c)) {
        const int k = cornerIndex(c, q);
        if (k >= 0) {
          Vertex* c0 = c[k];
          Vertex* c1 = c[(k + 1) % 3];
          Vertex* c2 = c[(k + 2) % 3];
          const Point P0 = c0->point, P1 = c1->point, P2 = c2->point;
          const Point nn = (P1 - P0) ^ (P2 - P0);
          const Point nh = nn / nn.norm();
          // Removes the part of d along the face normal, leaving its projection in the face plane.
          // With edges (1,0,0) and (0,1,0), tt = (1,1,0) has cross products of opposite sign and a
          // dot product of 2 with the edge sum, so it passes the test below; -tt fails on the dot
          // product.
          const Point tt = d - nh * (nh * d);
          // Between the two edges at q: across the lines of both, and on
          // their side of q (the lines alone would also take the opposite
          // sector).
          if ((tt ^ (P2 - P0)) * (tt ^ (P1 - P0)) < 0 && tt * ((P1 - P0) + (P2 - P0)) > 0) {
            const double A = d * d, B = d * (P1 - P2), C = (P1 - P2) * (P1 - P2),
                         Dd = d * (P1 - P0), Fd = (P1 - P0) * (P1 - P2);
            // sigma is the fraction along the edge from P1 to P2 at which the line from P0 along d
            // comes closest, from a two-unknown least squares fit. For P0 at the origin, P1 =
            // (1,0,0), P2 = (0,1,0) and d = (1,1,0): A = 2, B = 0, C = 2, Dd = Fd = 1, so sigma =
            // 2 / 4 = 0.5.
            const double sigma = (A * Fd - B * Dd) / (A * C - B * B);
            const Point& U1 = trait<OPTIMIZERVertexTrait>(c1).conformal;
            const Point& U2 = trait<OPTIMIZERVertexTrait>(c2).conformal;
            if (std::isfinite(sigma)) {
              // The same fraction is applied to the uv edge, so the result is a position on that
              // edge rather than an offset from q.
              const Point r = U1 + (U2 - U1) * sigma;
              rx = r.x;
              ry = r.y;
            }
            break;
          }
        }
      }
      if (he == last) break;
      he = he->ccw_rotate_about_source();
      if (he == first) break;
    }
    out.out << "Vertex " << q->id << ' ' << Xyz{q->point} << " {conformal=(" << Xyz{t->conformal}
            << ") kmax=(" << t->kmax << ") kmin=(" << t->kmin << ") pdmax=(" << Xyz{t->pdmax}
            << ") pdmin=(" << Xyz{t->pdmin} << ") normal=(" << Xyz{t->normal} << ") pdmin_conf=("
            << rx << ' ' << ry << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face  ");
  out.finish();
}

// Imports curvature records into the vertex traits and writes them out with uv and rgb. The output
// is opened only after the import, so a record that names no vertex throws before out_path is
// touched.
void HarmonicOptimizer::addCurvatureInfo(const char* record_path, const char* out_path) {
  std::cout << "open!" << '\n';
  BufferedIn in(record_path);
  std::cout << "open!" << '\n';
  readconformal();
  readuv();
  read_rgb();
  std::cout << "open!" << '\n';
  int ignored1 = 0, ignored2 = 0;
  // Two leading integers are read and dropped. If they cannot be read, no record is imported and
  // the export shows the trait values as they stand.
  if (in.in >> ignored1 >> ignored2) {
    double r[11];
    // Records carry no id: the first belongs to vertex 1, the next to vertex 2, and so on.
    for (int id = 1;; ++id) {
      int got = 0;
      while (got < 11 && in.in >> r[got]) ++got;
      // A record needs all 11 numbers (kmax, kmin, then three each for pdmax, pdmin and normal).
      // With 25 numbers after the header, two records are stored and the last three numbers are
      // dropped.
      if (got < 11) break;
      Vertex* v = mesh->idVertex(id);
      if (!v)
        throw std::out_of_range("curvature record " + std::to_string(id) +
                                " names no vertex of the mesh");
      OPTIMIZERVertexTrait& t = trait<OPTIMIZERVertexTrait>(v);
      t.kmax = r[0];
      t.kmin = r[1];
      t.pdmax = Point(r[2], r[3], r[4]);
      t.pdmin = Point(r[5], r[6], r[7]);
      t.normal = Point(r[8], r[9], r[10]);
    }
  }
  BufferedOut out(out_path);
  Flat& f = flat();
  for (int v = 0; v < f.mesh.size(); ++v) {
    const Vertex* x = f.mesh.vertex[v];
    const OPTIMIZERVertexTrait* t = f.vt[v];
    out.out << "Vertex " << x->id << ' ' << Xyz{x->point} << " {uv=(" << t->uv_u << ' ' << t->uv_v
            << ") kmax=(" << t->kmax << ") kmin=(" << t->kmin << ") pdmax=(" << Xyz{t->pdmax}
            << ") pdmin=(" << Xyz{t->pdmin} << ") normal=(" << Xyz{t->normal} << ") rgb=("
            << Xyz{t->rgb} << ")}\n";
  }
  writeFaceLines(out.out, *mesh, "Face  ");
  out.finish();
}

namespace {

// Corner ids minus one, in face order.
void writeZeroBasedFaces(std::ostream& out, Solid& mesh, const char* head) {
  // The indices point at the right rows of writeScaledVertices only if vertex ids run from 1
  // without gaps, in the order the vertex tree yields them.
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    Vertex* c[3];
    if (!faceCorners(it.value(), c)) continue;
    out << head << c[0]->id - 1 << ' ' << c[1]->id - 1 << ' ' << c[2]->id - 1 << '\n';
  }
}

// Divides by scale, so 100 turns 250 into 2.5; scale must not be 0.
void writeScaledVertices(std::ostream& out, Solid& mesh, double scale) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    out << p.x / scale << ' ' << p.y / scale << ' ' << p.z / scale << '\n';
  }
}

}  // namespace

void HarmonicOptimizer::meshtoCurvatureInput(const char* path, double scale) {
  BufferedOut out(path);
  out.out << mesh->numVertices() << '\n' << mesh->numFaces() << '\n' << "4\n0\n";
  writeScaledVertices(out.out, *mesh, scale);
  writeZeroBasedFaces(out.out, *mesh, "");
  out.finish();
}

void HarmonicOptimizer::meshtoOFF(const char* path) {
  BufferedOut out(path);
  // The third count in an OFF header is the number of edges, which readers of the format ignore,
  // so 0 is enough. Each face line then starts with its corner count, 3.
  out.out << "OFF\n" << mesh->numVertices() << ' ' << mesh->numFaces() << " 0\n";
  writeScaledVertices(out.out, *mesh, 100.0);
  writeZeroBasedFaces(out.out, *mesh, "3  ");
  out.finish();
}

// G = u * u + v * v has the known gradient (2u, 2v), against which the estimates of gradfunc can
// be compared.
void HarmonicOptimizer::defineG() {
  readuv();
  for (OPTIMIZERVertexTrait* t : flat().vt) t->G = t->uv_u * t->uv_u + t->uv_v * t->uv_v;
}

// Estimates the gradient of G at each vertex as the plain mean of the gradients on its faces,
// taking G as linear over each face in the uv plane. defineG must come first, because the
// differences below use G at all three corners.
void HarmonicOptimizer::gradfunc() {
  defineG();
  readuv();
  Flat& fl = flat();
  for (int v = 0; v < fl.mesh.size(); ++v) {
    Vertex* q = fl.mesh.vertex[v];
    double g1 = 0, g2 = 0;
    int m = 0;
    HalfEdge* first = q->most_clw_out_halfedge();
    HalfEdge* last = q->most_ccw_out_halfedge();
    for (HalfEdge* he = first; he;) {
      Vertex* c[3];
      if (he->face() && faceCorners(he->face(), c)) {
        const int k = cornerIndex(c, q);
        if (k >= 0) {
          const OPTIMIZERVertexTrait& t0 = trait<OPTIMIZERVertexTrait>(c[k]);
          const OPTIMIZERVertexTrait& t1 = trait<OPTIMIZERVertexTrait>(c[(k + 1) % 3]);
          const OPTIMIZERVertexTrait& t2 = trait<OPTIMIZERVertexTrait>(c[(k + 2) % 3]);
          const double d1x = t1.uv_u - t0.uv_u, d1y = t1.uv_v - t0.uv_v;
          const double d2x = t2.uv_u - t0.uv_u, d2y = t2.uv_v - t0.uv_v;
          const double y1 = t1.G - t0.G, y2 = t2.G - t0.G;
          // delta is the determinant of the two uv edges, and Cramer's rule gives the gradient
          // from it. For corners (0,0), (1,0), (0,1), G is 0, 1, 1, delta is 1 and the face
          // gradient is (1, 1). Reversing the corner order flips numerator and delta together, so
          // the result is unchanged.
          const double delta = d1x * d2y - d1y * d2x;
          // A face without extent in the plane has no gradient: skipped.
          if (delta != 0 && std::isfinite(delta)) {
            g1 += (d2y * y1 - d1y * y2) / delta;
            g2 += (d1x * y2 - d2x * y1) / delta;
            ++m;
          }
        }
      }
      if (he == last) break;
      he = he->ccw_rotate_about_source();
      if (he == first) break;
    }
    // A vertex with no usable face gets a zero gradient instead of 0/0.
    fl.vt[v]->gradG1 = m > 0 ? g1 / m : 0.0;
    fl.vt[v]->gradG2 = m > 0 ? g2 / m : 0.0;
  }
  BufferedOut out("outputtgradinfo.txt");
  for (int v = 0; v < fl.mesh.size(); ++v) {
    const OPTIMIZERVertexTrait* t = fl.vt[v];
    out.out << "Vertex " << fl.mesh.vertex[v]->id << " 's grad info are: G = " << t->G
            << " ; (gradG1, gradG2) = (" << t->gradG1 << ' ' << t->gradG2 << ")\n";
  }
  out.finish();
}

// ---- Forwarding members ----

void Process_CG0_CM::meshtoOFF(const char* path) {
  // As in the other forwarding members, a fresh optimizer is built on the mesh and
  // compute_parameter() runs before the actual step.
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.meshtoOFF(path);
}

void Process_CG0_CM::PrincipalDirectionProcess() {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.coordinate();
}

void Process_CG0_CM::testgradfunc() {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.gradfunc();
}

void Process_CG0_CM::AddCurvatureRect(const char* path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.addCurvatureRect(path);
}

void Process_CG0_CM::AddCurvatureInfo(const char* record_path, const char* out_path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  h.addCurvatureInfo(record_path, out_path);
}

void Process_CG0_CM::meshtoCurvatureInput(const char* path) {
  HarmonicOptimizer h(mesh);
  h.compute_parameter();
  // The divisor 100 matches the one fixed in HarmonicOptimizer::meshtoOFF, so both exports have
  // the same size.
  h.meshtoCurvatureInput(path, 100.0);
}

}  // namespace Tessary
