/*
 * Builds a sphere mesh on a grid of 2 bw rings of 2 bw vertices, from south to north, and closes
 * it with a pole at each end. Vertex ids run ring after ring, so a ring is found by arithmetic on
 * ids. generate_regular_sphere leaves both ends open; close_std_shape adds the poles and their
 * fans; reset_regular_poles moves existing poles to the means of their rings, on a mesh numbered
 * from 1.
 */
#include <cmath>
#include <cstdio>
#include <vector>

#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// Bandwidths for which every vertex and face id of the closed sphere (8 bw^2
// faces) fits an int; below 2 the last column pair wraps onto itself.
bool bandwidthUsable(int bw, const char* who) {
  if (bw < 2) {
    std::printf("%s: bandwidth %d is below 2\n", who, bw);
    return false;
  }
  // At 16383 the closed sphere has 2147221512 faces; 16384 would give 2^31, one past the largest
  // 32-bit int.
  if (bw > 16383) {
    std::printf("%s: bandwidth %d is too large\n", who, bw);
    return false;
  }
  return true;
}

// The vertices with ids first .. first + count - 1, or an empty list (with a
// message) when one of them is missing.
std::vector<Vertex*> ringVertices(const Solid& mesh, int first, int count, const char* who) {
  std::vector<Vertex*> ring(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    ring[k] = mesh.idVertex(first + k);
    if (!ring[k]) {
      std::printf("%s: vertex %d of the regular sphere is missing\n", who, first + k);
      return {};
    }
  }
  return ring;
}

Point meanPosition(const std::vector<Vertex*>& ring) {
  Point sum;
  for (Vertex* v : ring) sum += v->point;
  return sum / static_cast<double>(ring.size());
}

}  // namespace

Point Solid::point_on_sphere(int i, int bw) {
  const long long samples = 4LL * bw * bw;
  if (i == samples) return Point(0.0, 0.0, -1.0);
  if (i == samples + 1) return Point(0.0, 0.0, 1.0);
  // The index runs along a ring first: with bw 2, index 5 is column 1 of ring 1, at 3 pi/8 from
  // the south pole and longitude pi/2.
  const int column = i % (2 * bw);
  const double k = column;
  const double j = (i - k) / (2.0 * bw);
  const double c = std::cos(((2.0 * j + 1.0) / (4.0 * bw)) * M_PI);
  const double s = std::sqrt(1.0 - c * c);
  const double phi = (k / (2.0 * bw)) * 2.0 * M_PI;
  return Point(s * std::cos(phi), s * std::sin(phi), -c);
}

// Writes 1-based vertex numbers and returns the face count, 4 bw (2 bw - 1), or 0 for an unusable
// bandwidth; the caller must give each array that much room.
int Solid::sphere_faces(int bw, int* a, int* b, int* c) {
  if (bw < 2 || bw > 16383) return 0;
  const int n = 2 * bw;
  int f = 0;
  auto put = [&](int x, int y, int z) {
    a[f] = x;
    b[f] = y;
    c[f] = z;
    ++f;
  };
  for (int r = 0; r + 1 < n; ++r) {
    for (int col = 0; col < bw; ++col) {
      const int k0 = 2 * col, k1 = 2 * col + 1, k2 = (2 * col + 2) % n;
      const int L0 = n * r + k0 + 1, L1 = n * r + k1 + 1, L2 = n * r + k2 + 1;
      const int U0 = n * (r + 1) + k0 + 1, U1 = n * (r + 1) + k1 + 1, U2 = n * (r + 1) + k2 + 1;
      // The two diagonals of a column pair meet at U1 in an even strip and at L1 in an odd one.
      // That is the same vertex seen from below and above, so the pattern mirrors across each odd
      // ring.
      if (r % 2 == 0) {
        put(L0, L1, U1);
        put(L0, U1, U0);
        put(L1, L2, U1);
        put(L2, U2, U1);
      } else {
        put(L0, L1, U0);
        put(L1, U1, U0);
        put(L1, L2, U2);
        put(L1, U2, U1);
      }
    }
  }
  return f;
}

void Solid::generate_regular_sphere(int bw, int vertexOffset, int faceOffset) {
  if (!bandwidthUsable(bw, "generate_regular_sphere")) return;
  const int samples = 4 * bw * bw;
  const int count = 4 * bw * (2 * bw - 1);
  std::vector<int> a(static_cast<size_t>(count)), b(a.size()), c(a.size());
  sphere_faces(bw, a.data(), b.data(), c.data());

  std::vector<Vertex*> made(static_cast<size_t>(samples));
  {
    MeshBuilder builder(*this);
    for (int i = 0; i < samples; ++i)
      made[i] = builder.vertex(vertexOffset + 1 + i, point_on_sphere(i, bw));
    for (int f = 0; f < count; ++f)
      builder.face(made[a[f] - 1], made[b[f] - 1], made[c[f] - 1], faceOffset + 1 + f);
    builder.finish();
  }
  for (Vertex* v : made) v->id2 = v->id;
  labelBoundaryEdges();
}

void Solid::close_std_shape(int bw, int vertexOffset, int faceOffset) {
  static const char* const who = "close_std_shape";
  if (!bandwidthUsable(bw, who)) return;
  const int n = 2 * bw;
  // Both rings are looked up before anything is created, so a missing vertex leaves the mesh
  // unchanged.
  const std::vector<Vertex*> first = ringVertices(*this, vertexOffset + 1, n, who);
  if (first.empty()) return;
  const std::vector<Vertex*> last = ringVertices(*this, vertexOffset + n * (n - 1) + 1, n, who);
  if (last.empty()) return;

  Vertex* south = createVertex(vertexOffset + n * n + 1);
  south->point = meanPosition(first);
  south->id2 = south->id;
  Vertex* north = createVertex(vertexOffset + n * n + 2);
  north->point = meanPosition(last);
  north->id2 = north->id;

  // Taken once, because the count grows as the fans are made. With bw 2 and no offsets the grid
  // has 24 faces, so the south fan gets 25 to 28 and the north 29 to 32.
  const int existing = numFaces();
  // The south fan runs its ring backwards and the north fan forwards, so the two faces at a rim
  // edge cross it in opposite directions.
  for (int k = 0; k < n; ++k)
    createFace(south, first[(k + 1) % n], first[k], faceOffset + existing + 1 + k);
  for (int k = 0; k < n; ++k)
    createFace(north, last[k], last[(k + 1) % n], faceOffset + existing + n + 1 + k);

  // The rims are interior now; a stale flag would send the fan walks round
  // a closed fan looking for its open end.
  for (Vertex* v : first) v->boundary = false;
  for (Vertex* v : last) v->boundary = false;
}

void Solid::reset_regular_poles(int bw) {
  static const char* const who = "reset_regular_poles";
  if (!bandwidthUsable(bw, who)) return;
  const int n = 2 * bw;
  const std::vector<Vertex*> first = ringVertices(*this, 1, n, who);
  const std::vector<Vertex*> last = ringVertices(*this, n * (n - 1) + 1, n, who);
  const std::vector<Vertex*> poles = ringVertices(*this, n * n + 1, 2, who);
  if (first.empty() || last.empty() || poles.empty()) return;
  const Point southMean = meanPosition(first);
  const Point northMean = meanPosition(last);
  poles[0]->point = southMean;
  poles[1]->point = northMean;
}

}  // namespace Tessary
