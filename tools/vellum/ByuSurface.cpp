/*
 * Holds one triangle surface in global arrays, reads it from BYU text, writes it back and derives
 * a unit normal for each vertex. The reader sets the counts and fills the faces and the caller's
 * vertex vector; the writer and the normal computation then take vertices from their argument but
 * faces and counts from the globals, so these must describe the same surface. Unusable input or
 * output ends the process with status 1, while counts larger than the arrays throw.
 */
#include "ByuSurface.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ByuText.h"
#include "core/FileMessages.h"
#include "core/OutputFile.h"

std::vector<point> vert;
std::vector<point> n;
std::vector<point> nn;
std::vector<triangle> face;
// dim holds the first header number, which ByuScanner calls parts.
int dim = 0, numpoints = 0, numfaces = 0, numedges = 0;

namespace {

[[noreturn]] void endRun(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::exit(1);
}

// A refusal of the input begins with the run's name.
[[noreturn]] void refuseInput(const std::string& message) {
  std::fputs(Tessary::inputRefusalLead(), stderr);
  endRun(message);
}

}  // namespace

// The parameter hides the global vert, so the global is filled only when the caller passes it.
void readbyu(const char* name, std::vector<point>& vert) {
  ByuScanner in;
  if (!in.load(name)) {
    std::fprintf(stderr, "%sCould not open file %s: %s\n", Tessary::inputRefusalLead(), name,
                 std::strerror(in.loadError()));
    std::exit(1);
  }
  std::string message = in.readHeader(dim, numpoints, numfaces, numedges);
  if (!message.empty()) refuseInput(message);
  std::fprintf(stderr, "reading %s: numpoints = %d numfaces = %d ", name, numpoints, numfaces);
  std::fflush(stderr);

  vert.clear();
  for (int i = 0; i < numpoints; ++i) {
    point p;
    // False means either too few vertices or a bad field; shortOfVertices() returns the scanner's
    // specific message if there is one.
    if (!in.readVertex(p.x, p.y, p.z)) refuseInput(in.shortOfVertices());
    vert.push_back(p);
  }
  n.assign(vert.size(), point{0.0, 0.0, 0.0});
  nn.assign(vert.size(), point{0.0, 0.0, 0.0});
  std::fprintf(stderr, ".");

  face.clear();
  for (int j = 0; j < numfaces; ++j) {
    int k1, k2, k3;
    message = in.readTriangle(numpoints, j + 1, k1, k2, k3);
    if (!message.empty()) refuseInput(message);
    // The file counts from 1 and negates the last corner: "1 2 -3" is stored as {0, 1, 2}, and
    // writesurface undoes this.
    face.push_back(triangle{k1 - 1, k2 - 1, -k3 - 1});
  }
  message = in.readEnd();
  if (!message.empty()) refuseInput(message);
  std::fprintf(stderr, ". done\n");
}

void writesurface(const char* name, const std::vector<point>& vert) {
  // The sign tests come first because a negative count cast to size_t would become huge. Arrays
  // longer than the counts are accepted, and the excess is ignored.
  if (numpoints < 0 || numfaces < 0 || vert.size() < static_cast<std::size_t>(numpoints) ||
      face.size() < static_cast<std::size_t>(numfaces))
    throw std::invalid_argument("writesurface: counts exceed the arrays");
  Tessary::OutputFile output;
  std::FILE* f = output.open(name, "w") ? output.get() : nullptr;
  if (!f) {
    std::fprintf(stderr, "Could not open file %s to write to: %s\n", name, std::strerror(errno));
    std::exit(1);
  }
  std::fprintf(stderr, "writing to %s at %p ", name, static_cast<const void*>(vert.data()));
  std::fflush(stderr);
  std::fprintf(f, "   %d   %d   %d   %d\n", dim, numpoints, numfaces, numedges);
  std::fprintf(f, "   %d   %d\n", dim, numfaces);
  for (int i = 0; i < numpoints; ++i)
    std::fprintf(f, "%2.10e %2.10e %2.10e\n", vert[i].x, vert[i].y, vert[i].z);
  std::fprintf(stderr, ".");
  for (int j = 0; j < numfaces; ++j)
    std::fprintf(f, "%d %d %d\n", face[j].a + 1, face[j].b + 1, -face[j].c - 1);
  if (!output.commit())
    endRun(std::string("Could not write file ") + name + ": " + std::strerror(errno) + "\n");
  std::fprintf(stderr, ". done\n");
}

void cross(const point* u1, const point* u2, point* u) {
  const point a = *u1, b = *u2;  // u may alias either operand
  u->x = a.y * b.z - a.z * b.y;
  u->y = a.z * b.x - a.x * b.z;
  u->z = a.x * b.y - a.y * b.x;
}

double norm(point* u) {
  const double length = std::sqrt(u->x * u->x + u->y * u->y + u->z * u->z);
  // Also false for a NaN length, so such a vector is left undivided.
  if (length > 0.0) {
    u->x /= length;
    u->y /= length;
    u->z /= length;
  }
  return length;
}

void computenormals(const std::vector<point>& vert) {
  if (numpoints < 0 || numfaces < 0 || vert.size() < static_cast<std::size_t>(numpoints) ||
      face.size() < static_cast<std::size_t>(numfaces))
    throw std::invalid_argument("computenormals: counts exceed the arrays");
  std::fprintf(stderr, "Computing normals ");
  std::fflush(stderr);
  n.assign(static_cast<std::size_t>(numpoints), point{0.0, 0.0, 0.0});
  nn.assign(static_cast<std::size_t>(numpoints), point{0.0, 0.0, 0.0});
  std::fprintf(stderr, ".");

  auto diff = [](const point& p, const point& q) { return point{p.x - q.x, p.y - q.y, p.z - q.z}; };
  // Subtracts despite its name, so n ends up pointing opposite to nn; the negation in the last
  // loop restores the direction.
  auto addHalf = [](point& to, const point& c) {
    to.x -= 0.5 * c.x;
    to.y -= 0.5 * c.y;
    to.z -= 0.5 * c.z;
  };
  for (int j = 0; j < numfaces; ++j) {
    const triangle& t = face[j];
    for (int k : {t.a, t.b, t.c})
      if (k < 0 || k >= numpoints)
        throw std::out_of_range("computenormals: triangle corner outside the vertices");
    const point p1 = diff(vert[t.c], vert[t.a]);
    const point p2 = diff(vert[t.a], vert[t.b]);
    const point p3 = diff(vert[t.b], vert[t.c]);
    point c;
    // The three edges sum to zero, so each corner gets the same product apart from rounding, twice
    // the triangle's area long. Corners (0,0,0), (1,0,0), (0,1,0) give c = (0,0,1), n = (0,0,-0.5)
    // and finally nn = (0,0,1).
    cross(&p1, &p2, &c);
    addHalf(n[t.a], c);
    cross(&p2, &p3, &c);
    addHalf(n[t.b], c);
    cross(&p3, &p1, &c);
    addHalf(n[t.c], c);
  }
  std::fprintf(stderr, ".");

  for (int i = 0; i < numpoints; ++i) {
    point u{-n[i].x, -n[i].y, -n[i].z};
    if (norm(&u) > 0.0)  // a zero sum has no direction: nn[i] stays zero
      nn[i] = u;
  }
  std::fprintf(stderr, ". done\n");
}
