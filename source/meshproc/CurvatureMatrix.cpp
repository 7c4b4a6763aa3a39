/*
 * Compares a mesh with its map to get a length ratio per vertex, and estimates principal
 * curvatures from the way normals change across faces. Both results live in traits that the
 * constructor hangs on the vertices and faces and the destructor takes off again, so the mesh has
 * to outlive the object. The constructor fills area; compute_II then handles one vertex at a time
 * and needs frame_normal, axis_u, axis_v and face_weight set beforehand. The principal values that
 * print writes are those compute_II left in the traits.
 */
#include "meshproc/CurvatureMatrix.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/Num_compute.h"
#include "core/OutputFile.h"
#include "mesh/VertexIterators.h"
#include "meshproc/PMRecords.h"

namespace Tessary {

namespace {

// The map position of a vertex ("%f %f %f"); numbers that cannot be read
// keep the values of the last ones read.
void mapPosition(const Vertex* v, float (&last)[3]) {
  // sscanf stops at the first number it cannot read: "0.5 0.25" replaces last[0] and last[1] and
  // leaves last[2] alone.
  std::sscanf(Trait::getTraitValue(v->string, "conformal").c_str(), "%f %f %f", &last[0], &last[1],
              &last[2]);
}

double distance(const float (&a)[3], const float (&b)[3]) {
  const double dx = static_cast<double>(a[0]) - b[0];
  const double dy = static_cast<double>(a[1]) - b[1];
  const double dz = static_cast<double>(a[2]) - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Point unit(const Point& p) {
  const double n = p.norm();
  // A zero vector comes back unchanged, so an edge of no length gives a zero axis and no division
  // by zero.
  return n > 0.0 ? p / n : p;
}

}  // namespace

CurvatureMatrix::CurvatureMatrix(Solid* m) : mesh(m) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new CurvatureMatrixVertexTrait());
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it)
    attachTrait(it.value()->trait(), new CurvatureMatrixFaceTrait());

  float parsed[3] = {0.0f, 0.0f, 0.0f};
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    mapPosition(v, parsed);
    // The neighbours below overwrite parsed, so the vertex's own position needs a copy.
    const float own[3] = {parsed[0], parsed[1], parsed[2]};
    double sum = 0.0;
    int counted = 0;
    for (VertexVertexIterator n(v); !n.end(); ++n) {
      mapPosition(n.value(), parsed);
      const float other[3] = {parsed[0], parsed[1], parsed[2]};
      // Mesh length over map length: neighbours at 2 and 3 in the mesh and 1 and 2 in the map give
      // 2 and 1.5, so area becomes 1.75.
      const double ratio = (v->point - n.value()->point).norm() / distance(own, other);
      // Two coinciding points in both mesh and map say nothing.
      if (std::isnan(ratio)) continue;
      sum += ratio;
      ++counted;
    }
    // With no usable neighbour, area keeps the value the trait was created with.
    if (counted > 0) trait<CurvatureMatrixVertexTrait>(v).area = sum / counted;
  }
  std::printf("Conformal Factor loading Done!\n");
}

CurvatureMatrix::~CurvatureMatrix() {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    if (auto* t = findTrait<CurvatureMatrixVertexTrait>(it.value()))
      detachTrait(it.value()->trait(), t);
  }
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    if (auto* t = findTrait<CurvatureMatrixFaceTrait>(it.value()))
      detachTrait(it.value()->trait(), t);
  }
  std::printf("Conformal Factor Deconstructor Done!\n");
}

// Fits a symmetric 2x2 matrix on each face around v, turns it into the axes of v and takes the
// weighted mean. During the sum ii_a, mean and gauss hold the matrix entries a, b and c, not
// curvatures.
void CurvatureMatrix::compute_II(Vertex* v) {
  CurvatureMatrixVertexTrait& vt = trait<CurvatureMatrixVertexTrait>(v);
  vt.ii_a = vt.mean = vt.gauss = 0.0;
  double total = 0.0;
  for (VertexOutHalfedgeIterator it(mesh, v); !it.end(); ++it) {
    Face* face = it.value()->face();
    const HalfEdge* h = face->halfedge();
    const Vertex* corner[3] = {h->target(), h->next()->target(), h->next()->next()->target()};
    Point p[3], n[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = corner[i]->point;
      n[i] = trait<CurvatureMatrixVertexTrait>(const_cast<Vertex*>(corner[i])).frame_normal;
    }
    // Orthonormal face frame: u along p0 -> p1, v in the plane towards p2.
    const Point uf = unit(p[1] - p[0]);
    // For p0 = (0,0,0), p1 = (1,0,0), p2 = (0,1,0) the inner product is (0,0,1), and crossing it
    // with the edge gives (0,1,0), the side p2 is on.
    const Point vf = unit(((p[1] - p[0]) ^ (p[2] - p[1])) ^ (p[1] - p[0]));
    const Point d[3] = {p[1] - p[0], p[2] - p[0], p[2] - p[1]};
    const Point m[3] = {n[1] - n[0], n[2] - n[0], n[2] - n[1]};
    CurvatureMatrixFaceTrait& ft = trait<CurvatureMatrixFaceTrait>(face);
    Num_compute().leastsquare_sixrow(d[0] * uf, d[0] * vf, d[1] * uf, d[1] * vf, d[2] * uf,
                                     d[2] * vf, m[0] * uf, m[0] * vf, m[1] * uf, m[1] * vf,
                                     m[2] * uf, m[2] * vf, ft.ii_e, ft.ii_f, ft.ii_g);
    // R [[e f][f g]] R^T with R the vertex axes against the face axes.
    const double r00 = vt.axis_u * uf, r01 = vt.axis_u * vf;
    const double r10 = vt.axis_v * uf, r11 = vt.axis_v * vf;
    const double e = ft.ii_e, f = ft.ii_f, g = ft.ii_g;
    // With the vertex axes a quarter turn from the face axes (r01 = 1, r10 = -1, the others 0)
    // this gives a = g, b = -f and c = e.
    const double a = r00 * (r00 * e + r01 * f) + r01 * (r00 * f + r01 * g);
    const double b = r10 * (r00 * e + r01 * f) + r11 * (r00 * f + r01 * g);
    const double c = r10 * (r10 * e + r11 * f) + r11 * (r10 * f + r11 * g);
    // Weighted by the face weight over the squared lengths of the two
    // edges at the face's third corner.
    const double l0 = (p[0] - p[2]) * (p[0] - p[2]);
    const double l1 = (p[1] - p[2]) * (p[1] - p[2]);
    const double w = l0 * l1 > 0.0 ? ft.face_weight / (l0 * l1) : 0.0;
    total += w;
    vt.ii_a += w * a;
    vt.mean += w * b;
    vt.gauss += w * c;
  }
  // Without a weighted face the entries stay zero, and the zero matrix goes on to eigen.
  if (total != 0.0) {
    vt.ii_a /= total;
    vt.mean /= total;
    vt.gauss /= total;
  }
  Num_compute().eigen(vt.ii_a, vt.mean, vt.gauss, vt.k1, vt.k2, vt.dir1[0], vt.dir1[1], vt.dir2[0],
                      vt.dir2[1]);
}

void CurvatureMatrix::print() {
  OutputStream out("conformalfactor.m");
  if (!out) return;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const CurvatureMatrixVertexTrait& t = trait<CurvatureMatrixVertexTrait>(it.value());
    out << "Vertex " << it.value()->id << " 's Conformal factor is: " << t.area
        << " Principal: (l1 , x1 , y1) and (l2 , x2 , y2): "
        << "(" << t.k1 << " " << t.dir1[0] << " " << t.dir1[1] << ")"
        << "(" << t.k2 << " " << t.dir2[0] << " " << t.dir2[1] << ")"
        << "\n";
  }
  // Quiet as the opening is: a file that cannot be written is left as it was.
  out.commit();
}

}  // namespace Tessary
