#ifndef GYRANT_TESTS_HARMONICS_CORRELATIONFIXTURES_H
#define GYRANT_TESTS_HARMONICS_CORRELATIONFIXTURES_H

// The signal and the correlation engine that the rotation, correlation and
// patch tests share.

#include <gtest/gtest.h>

#include <memory>

#include "core/Point.h"
#include "harmonics/CrossCor.h"

namespace fixtures {

// Band-limited (degree <= 4), with no rotational symmetry.
inline double bumpy(const Tessary::Point& p) {
  return 0.4 + p.x - 0.7 * p.y + 0.3 * p.z + 1.2 * p.x * p.y - 0.8 * p.y * p.z * p.z +
         0.5 * p.x * p.x * p.z + 0.9 * p.x * p.y * p.z * p.z - 0.6 * p.z * p.z * p.z * p.x;
}

// The engine prints its set-up lines; tests don't want them.
inline std::unique_ptr<Tessary::CrossCor> quietEngine(int bw, int n) {
  testing::internal::CaptureStdout();
  auto cc = std::make_unique<Tessary::CrossCor>(bw, n);
  testing::internal::GetCapturedStdout();
  return cc;
}

}  // namespace fixtures

#endif
