/*
 * Moves the vertices of a planar mesh by the Möbius map of the unit disc that carries z0 to z1,
 * and writes the moved mesh as text. Construction gives each vertex a trait for its image,
 * mainloop fills the traits and prints from them, and destruction takes them off again, so the
 * mesh must outlive the object. The mesh's own points are read but not changed.
 */
#include "spheremap/unitdisc.h"

#include <fstream>

namespace Tessary {

unitdisc::unitdisc(Solid* m) : mesh(m) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new unitdiscVertexTrait);
}

unitdisc::~unitdisc() {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    for (Trait* t = v->trait(); t; t = t->next) {
      if (dynamic_cast<unitdiscVertexTrait*>(t)) {
        detachTrait(v->trait(), t);
        // Leaves the loop at once, so that t->next is not read from a detached trait.
        break;
      }
    }
  }
}

void unitdisc::complex_product(double* a, double* b, double& re, double& im) {
  re = a[0] * b[0] - a[1] * b[1];
  im = a[0] * b[1] + a[1] * b[0];
}

void unitdisc::complex_quotient(double* a, double* b, double& re, double& im) {
  const double n = b[0] * b[0] + b[1] * b[1];
  re = (a[0] * b[0] + a[1] * b[1]) / n;
  im = (a[1] * b[0] - a[0] * b[1]) / n;
}

namespace {

// N / D as (N conj(D)) / |D|^2.
Point divide(double nr, double ni, double dr, double di) {
  const double n = dr * dr + di * di;
  return Point((nr * dr + ni * di) / n, (ni * dr - nr * di) / n, 0.0);
}

}  // namespace

Point unitdisc::f_z0_to_0(Point z, Point z0) {
  const double p = z0.x, q = z0.y;
  // This is (z - z0) / (1 - conj(z0) z). With |z0| < 1 and |z| <= 1 the denominator cannot vanish.
  // For z0 = 0.5, the point 0.5 goes to 0 and 0 goes to -0.5.
  return divide(z.x - p, z.y - q, 1.0 - (p * z.x + q * z.y), -(p * z.y - q * z.x));
}

Point unitdisc::g_0_to_z1(Point w, Point z1) {
  const double r = z1.x, s = z1.y;
  // This is (w + z1) / (1 + conj(z1) w), which undoes f_z0_to_0 for the same point and takes 0 to
  // z1.
  return divide(w.x + r, w.y + s, 1.0 + (r * w.x + s * w.y), r * w.y - s * w.x);
}

void unitdisc::mainloop(Point z0, Point z1, const char* path) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point z(v->point.x, v->point.y, 0.0);
    trait<unitdiscVertexTrait>(v).point = g_0_to_z1(f_z0_to_0(z, z0), z1);
  }
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point& p = trait<unitdiscVertexTrait>(v).point;
    out << "Vertex " << v->id << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    Face* f = it.value();
    HalfEdge* h = f->halfedge();
    out << "Face " << f->id;
    for (int c = 0; c < 3; ++c, h = h->next()) out << ' ' << h->target()->id;
    out << '\n';
  }
}

}  // namespace Tessary
