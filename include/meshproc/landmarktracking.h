#ifndef GYRANT_MESHPROC_LANDMARKTRACKING_H
#define GYRANT_MESHPROC_LANDMARKTRACKING_H

// Landmark curves on a mesh whose vertices carry a direction field ("pd"), a
// second field ("pdmin"), parameter coordinates ("uv") and a colour ("rgb"):
// a curve bent to follow the direction field, landmark edges split at their
// midpoints, and landmark mesh text with painted or flattened vertices.
// Every vertex carries a landmarktrackingVertexTrait while the object lives.
//
// Files that cannot be opened, read or created end the run with a message
// naming the file and status 1; so do ids in a file that name no vertex.
//
// Landmark mesh text: one line "Vertex id x y z {rgb=(r g b)}" per vertex in
// id order, then "Face  id a b c" per face (corners in stored order), in
// the default stream number format; no header, Edge or Corner lines.

#include "mesh/Solid.h"

namespace Tessary {

class landmarktrackingVertexTrait : public Trait {
 public:
  // Each field keeps its value when the vertex's attribute lacks the key or
  // holds fewer numbers than the field has.
  Point pd;
  Point rgb;
  Point pdmin;
  double uv[2] = {0.0, 0.0};
};

class landmarktracking {
 public:
  // Attaches the traits and reads "pd".
  explicit landmarktracking(Solid* m);
  ~landmarktracking();
  landmarktracking(const landmarktracking&) = delete;
  landmarktracking& operator=(const landmarktracking&) = delete;

  void readuv();
  void read_rgb();
  void reading_pd();

  // Mean over the n - 1 segments of curve[0..n-1] of |dirs[i] - u_i|^2, u_i
  // the unit vector from point i to point i + 1. A segment of zero length
  // has no direction and is left out of the mean; 0 without a segment.
  static double Energy_tracking(int n, const Point* curve, const Point* dirs);

  // Reads a curve from `in` (a count n >= 2, then n vertex ids), bends its
  // inner points along the sampled direction field until the energy falls
  // by less than 0.5 (at most 100 rounds), and writes "n" and then one
  // "x y z" line per point of the last round's curve to `out`. The mesh
  // must lie in a plane that holds the new points (see pointlocator_2d);
  // std::domain_error otherwise.
  void tracking_fast(const char* in, const char* out);
  // reading_pd(); then tracking_fast(in, out) when n < 2. a and b play no part.
  void variational(const char* in, const char* out, const int* a, const int* b, int n);
  // Splits the edges of the second pair list of `in` (the first is read and
  // passed over) at their midpoints, with progress lines, and writes the mesh
  // to "brain_landmarksplit.m" in the working directory.
  void edgesplitvariational(const char* in);
  // Paints the ends of the pairs of `in` blue and writes landmark mesh text.
  void addinitiallandmark1(const char* in, const char* out);
  // Paints (a[i], b[i]), i < n, blue and writes landmark mesh text; `in` is
  // not opened.
  void addlandmark_blue(const char* in, const int* a, const int* b, int n, const char* out);
  // Landmark mesh text with each vertex at (u, v, 0) of its "uv".
  void meshtouv(const char* out);

  // The edge splitting of edgesplitvariational on any mesh.
  static void splitLandmarkEdges(Solid* mesh, const char* in);

  Solid* mesh;

 private:
  landmarktrackingVertexTrait& at(Vertex* v) const;
  void writeLandmarkMesh(const char* out, bool flat);
};

}  // namespace Tessary

#endif
