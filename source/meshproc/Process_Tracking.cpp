/*
 * Runs landmark operations on a mesh by passing file names and index arrays to landmarktracking,
 * mostly through a temporary object that lasts for one call. Two entry points read their own mesh
 * from a file instead of using the held one. The longest splits, writes and rereads a mesh before
 * running two variational passes.
 */
#include "meshproc/Process_Tracking.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "LandmarkSupport.h"
#include "meshproc/landmarktracking.h"

namespace Tessary {

namespace {

// Both vectors are emptied first, so they can be reused: pairs (1,4), (2,5) give a = 1, 2 and b =
// 4, 5.
void unzip(std::vector<int>& a, std::vector<int>& b,
           const std::vector<std::pair<int, int>>& pairs) {
  a.clear();
  b.clear();
  for (const auto& pq : pairs) {
    a.push_back(pq.first);
    b.push_back(pq.second);
  }
}

}  // namespace

void Process_Tracking::tracking_fast(const char* in, const char* out) {
  landmarktracking(mesh).tracking_fast(in, out);
}

void Process_Tracking::meshtouv(const char* out) { landmarktracking(mesh).meshtouv(out); }

void Process_Tracking::addlandmarkblue(const char* in, const int* a, const int* b, int n,
                                       const char* out) {
  landmarktracking(mesh).addlandmark_blue(in, a, b, n, out);
}

void Process_Tracking::variational(const char* in, const char* out, const int* a, const int* b,
                                   int n) {
  landmarktracking(mesh).variational(in, out, a, b, n);
}

void Process_Tracking::addinitiallandmark1(const char* in, const char* out) {
  landmarktracking(mesh).addinitiallandmark1(in, out);
}

void Process_Tracking::variationallandmark(const char* meshIn, const char* landmarks,
                                           const char* meshOut, const char* blueOut) {
  Solid first;
  landmarks::readMesh(first, meshIn);
  landmarks::NumberFile list(landmarks);
  list.pairList();  // replaced by the second list
  const std::vector<std::pair<int, int>> pairs = list.pairList();
  landmarks::splitMidpoints(&first, pairs);
  {
    landmarks::TextOut file(meshOut);
    first.write(file.stream());
    // Closed before the read below, which could otherwise miss text still buffered.
    file.close();
  }

  Solid second;
  landmarks::readMesh(second, meshOut);
  Process_Tracking tracking(&second);
  std::vector<int> a, b;
  unzip(a, b, pairs);
  tracking.variational(landmarks, meshOut, a.data(), b.data(), static_cast<int>(a.size()));
  // The next list overwrites a and b, so this pass and the blue landmarks use its pairs, not those
  // given to splitMidpoints.
  unzip(a, b, list.pairList());
  tracking.variational(landmarks, meshOut, a.data(), b.data(), static_cast<int>(a.size()));
  tracking.addlandmarkblue(landmarks, a.data(), b.data(), static_cast<int>(a.size()), blueOut);
}

void Process_Tracking::edgesplitvariational(const char* in) {
  landmarktracking::splitLandmarkEdges(mesh, in);
}

// Works on a local mesh read from meshIn, not on the member mesh.
void Process_Tracking::addinitiallandmark(const char* meshIn, const char* in, const char* out) {
  Solid read;
  landmarks::readMesh(read, meshIn);
  Process_Tracking(&read).addinitiallandmark1(in, out);
}

}  // namespace Tessary
