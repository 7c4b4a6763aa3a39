// Per-vertex attributes in trait strings, vertex colours and whole-mesh
// moves tied to attributes or per-vertex arrays.

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FormatText.h"
#include "core/BitMap.h"
#include "mesh/Solid.h"

namespace Tessary {

// ---- Vertex ----

bool Vertex::get_scalar_attribute(float* out, const char* key) const {
  const std::string value = Trait::getTraitValue(string, key);
  if (value.empty()) return false;
  float f;
  // Text after the first number is ignored, and *out is written only on success, which lets the
  // whole-mesh getter put its fallback there when this returns false.
  if (std::sscanf(value.c_str(), "%g ", &f) != 1) return false;
  *out = f;
  return true;
}

bool Vertex::get_vector_attribute(Point* out, const char* key) const {
  const std::string value = Trait::getTraitValue(string, key);
  if (value.empty()) return false;
  float c[3] = {0, 0, 0};
  // One number is enough: components that fail to parse keep their 0, so a value of 0.5 alone
  // gives (0.5, 0, 0).
  if (std::sscanf(value.c_str(), "%g %g %g", &c[0], &c[1], &c[2]) < 1) return false;
  *out = Point(c[0], c[1], c[2]);
  return true;
}

void Vertex::set_scalar_attribute(double value, const char* key) {
  // %g keeps six significant digits, so 0.123456789 is stored as 0.123457 and reads back as that.
  Trait::updateTraitString(string, key, formatText("%g", value));
}

void Vertex::color_vertex(double r, double g, double b) {
  Trait::updateTraitString(string, "rgb", formatText("%g %g %g", r, g, b));
}

// ---- Solid ----

void Solid::get_scalar_attribute(float* out, const char* key, double fallback) const {
  // out is filled by position in the tree walk, not by vertex id, so it needs numVertices() slots;
  // set_scalar_attribute reads its array in the same order.
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it, ++i)
    if (!it.value()->get_scalar_attribute(&out[i], key)) out[i] = static_cast<float>(fallback);
}

void Solid::get_vector_attribute(Point* out, const char* key, Point fallback) const {
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it, ++i)
    if (!it.value()->get_vector_attribute(&out[i], key)) out[i] = fallback;
}

void Solid::set_scalar_attribute(const float* values, const char* key) {
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it, ++i)
    it.value()->set_scalar_attribute(values[i], key);
}

void Solid::color_solid(double r, double g, double b) {
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) it.value()->color_vertex(r, g, b);
}

// Maps lo..hi onto a ramp from first through middle to last, and shifts the caller's array by -lo
// in place. With lo = 2 and hi = 6, the value 3 becomes h = 1 and gives (0.5, 0.5, 0), while 5
// becomes h = 3 and gives (0, 0.5, 0.5). Values outside the range take the colour of the nearer
// end, and swap exchanges the two ends.
void Solid::color_solid(float* values, double lo, double hi, bool swap) {
  const int n = numVertices();
  for (int i = 0; i < n; ++i) values[i] = static_cast<float>(values[i] - lo);
  const double g = hi - lo;
  const double half = g / 2;
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it, ++i) {
    const double h = values[i];
    // A vertex whose value is NaN keeps the string it had.
    if (std::isnan(h)) continue;
    double first, middle, last;
    if (h > g) {
      first = 0, middle = 0, last = 1;
    } else if (h < 0) {
      first = 1, middle = 0, last = 0;
    } else if (h > half) {
      middle = (h - half) / (-half) + 1;
      first = 0;
      last = 1 - middle;
    } else {
      // With hi = lo only h = 0 comes here: the middle colour.
      middle = half == 0 ? 1 : h / half;
      first = 1 - middle;
      last = 0;
    }
    // With an infinite bound, h and half can both be infinite, and their quotient is NaN; such a
    // vertex is left alone too.
    if (std::isnan(middle)) continue;
    if (swap) std::swap(first, last);
    // This assigns the whole string, so any other trait the vertex carried is dropped.
    it.value()->string = formatText("rgb=(%lf %lf %lf)", first, middle, last);
  }
}

void Solid::color_solid(float* values, bool swap) {
  const int n = numVertices();
  if (n == 0) return;
  // Bounds of the values that are numbers.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  // Comparisons with NaN are false, so NaN values leave the bounds alone; if all values are NaN,
  // the bounds stay infinite and the call below colours nothing.
  for (int i = 0; i < n; ++i) {
    if (values[i] < lo) lo = values[i];
    if (values[i] > hi) hi = values[i];
  }
  color_solid(values, lo, hi, swap);
}

bool Solid::add_texture(const char* path) {
  BitMap image;
  image.read(path);
  if (image.m_width < 1 || image.m_height < 1 || !image.m_pixel) return false;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    double u, w;
    if (std::sscanf(Trait::getTraitValue(v->string, "u_text").c_str(), "%lf", &u) != 1) continue;
    if (std::sscanf(Trait::getTraitValue(v->string, "v_text").c_str(), "%lf", &w) != 1) continue;
    // The second coordinate is flipped: a v_text of 0 samples the image at 1, and 1 samples it at
    // 0.
    const Point bgr = image.interpolate(u, 1 - w);
    // The sample carries blue in x and red in z, hence the reversed order; dividing by 255 brings
    // 0..255 into 0..1.
    v->color_vertex(bgr.z / 255, bgr.y / 255, bgr.x / 255);
  }
  return true;
}

// Mode 1 turns only the "conformal" trait, mode 2 only the point, and other values turn both.
void Solid::EulerRotate(double a, double b, double c, int mode) {
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (mode != 2) {
      const std::string value = Trait::getTraitValue(v->string, "conformal");
      float x, y, z;
      // A value without three numbers is left as it is.
      if (!value.empty() && std::sscanf(value.c_str(), "%g %g %g", &x, &y, &z) == 3) {
        Point p(x, y, z);
        p.EulerRotate(a, b, c);
        Trait::updateTraitString(v->string, "conformal", formatText("%g %g %g", p.x, p.y, p.z));
      }
      if (mode == 1) continue;
    }
    v->point.EulerRotate(a, b, c);
  }
}

// Scales each point by sqrt(1 - |e|^2) before adding e, so a unit vector displaced at a right
// angle to itself stays on the unit sphere: (0, 0, 1) with e = (0.6, 0, 0) becomes 0.8 * (0, 0, 1)
// + e = (0.6, 0, 0.8).
void Solid::warp_sphere_arcsin(const Point* d) {
  // d holds one displacement per vertex, indexed by id2 - 1: the numbering is
  // checked whole before anything moves.
  const int n = numVertices();
  std::vector<char> numbered(static_cast<size_t>(n), 0);
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    // The post-increment reads 0 on the first visit to a slot, so a repeated id2 throws; n
    // vertices that pass hold each of 1..n exactly once.
    if (v->id2 < 1 || v->id2 > n || numbered[static_cast<size_t>(v->id2 - 1)]++)
      throw std::out_of_range("warp_sphere_arcsin: vertex " + std::to_string(v->id) + " has id2 " +
                              std::to_string(v->id2) + ", not one of its own among 1.." +
                              std::to_string(n));
  }
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const Point& e = d[v->id2 - 1];
    const double radicand = 1 - e * e;
    // A displacement longer than 1 has no arcsin; the vertex stays.
    if (!(radicand >= 0)) continue;
    v->point = v->point * std::sqrt(radicand) + e;
  }
}

}  // namespace Tessary
