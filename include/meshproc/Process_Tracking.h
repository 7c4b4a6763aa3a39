#ifndef GYRANT_MESHPROC_PROCESS_TRACKING_H
#define GYRANT_MESHPROC_PROCESS_TRACKING_H

// Runs one landmarktracking operation at a time on `mesh` (the tracker is
// built for the call and destroyed after it, also when the call throws), and
// the file-based landmark pipeline. Mesh files are .m text read and written
// with the stream forms of the .m reader and writer (no header line). File
// failures end the run with a message naming the file and status 1.

#include "mesh/Solid.h"

namespace Tessary {

class Process_Tracking {
 public:
  explicit Process_Tracking(Solid* m = nullptr) : mesh(m) {}

  void tracking_fast(const char* in, const char* out);
  void meshtouv(const char* out);
  void addlandmarkblue(const char* in, const int* a, const int* b, int n, const char* out);
  void variational(const char* in, const char* out, const int* a, const int* b, int n);
  void addinitiallandmark1(const char* in, const char* out);

  // The landmark pipeline: reads a mesh from meshIn and three pair lists
  // from `landmarks`; splits the second list's edges at their midpoints and
  // writes the mesh to meshOut; reads it back and, on that copy, runs
  // variational with the second list and then with the third (each tracks
  // the curve that `landmarks` begins with into meshOut when its list has
  // fewer than two pairs); paints the third list's ends blue and writes the
  // landmark mesh text to blueOut.
  void variationallandmark(const char* meshIn, const char* landmarks, const char* meshOut,
                           const char* blueOut);
  // landmarktracking::edgesplitvariational on `mesh` itself, without a tracker.
  void edgesplitvariational(const char* in);
  // addinitiallandmark1(in, out) on a mesh read from meshIn.
  void addinitiallandmark(const char* meshIn, const char* in, const char* out);

  Solid* mesh;
};

}  // namespace Tessary

#endif
