/*
 * Runs the point-set search of alignROIs directly on two equal sets with flips switched off, and
 * expects the first pair to be chosen, no mirror, and a transform that hardly moves the points.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Point.h"
#include "core/Vector4.h"
#include "volume/alignROIs.h"

namespace alignPointSetsTest {

using namespace Tessary;

TEST(AlignPointSets, EqualSetsAlignAtTheIdentity) {
  std::vector<Point> P = {Point(1, 0.2, 0.1), Point(-0.3, 1, 0.4), Point(0.1, -0.5, 1),
                          Point(-1, -0.4, -0.6)};
  std::vector<Point> Q = P;
  alignROIs aligner;
  aligner.m_allow_flip = false;
  testing::internal::CaptureStdout();
  aligner.align_point_sets(P.data(), Q.data(), static_cast<int>(P.size()), 32);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("on point pair 0\n"), std::string::npos);
  EXPECT_EQ(out.find("x FLIPPED"), std::string::npos);
  EXPECT_FALSE(aligner.m_flipped);
  for (int r = 0; r < 3; ++r) {
    // Turning each point by the transform must leave it near itself.
    const Point p = P[r];
    const Vector4 h(p, 1.0f);
    const Point turned(aligner.m_transform[0] * h, aligner.m_transform[1] * h,
                       aligner.m_transform[2] * h);
    // For a pure turn, a shift of a quarter of the point's length is an angle of about 14 degrees,
    // so the result need only be near the identity.
    EXPECT_LT((turned - p).norm() / p.norm(), 0.25) << r;
  }
}

}  // namespace alignPointSetsTest
