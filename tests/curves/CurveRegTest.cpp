// Groupwise re-timing of curve functions: shifted bumps come into register,
// the ends of every map stay put, and the guards hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "core/Matrix.h"
#include "curves/CurveFunctions.h"
#include "curves/CurveReg.h"

namespace curveRegTest {

namespace {

using curvetest::capturingStdout;
using curvetest::tempPath;
using Tessary::CurveReg;
using Tessary::Matrix;

// P samples of N bumps exp(-((t - c_i) / 0.1)^2), function i in column i.
Matrix bumps(int P, const std::vector<double>& centres) {
  Matrix M(P, static_cast<int>(centres.size()));
  for (int j = 0; j < P; ++j)
    for (size_t i = 0; i < centres.size(); ++i) {
      const double d = (static_cast<double>(j) / (P - 1) - centres[i]) / 0.1;
      M.m_data[j][i] = std::exp(-d * d);
    }
  return M;
}

// The "energy = fidelity elastic total" lines of a run.
std::vector<std::vector<double>> energies(const std::string& printed) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(printed);
  std::string line;
  while (std::getline(in, line)) {
    double f, e, t;
    if (std::sscanf(line.c_str(), "energy = %lf %lf %lf", &f, &e, &t) == 3)
      rows.push_back({f, e, t});
  }
  return rows;
}

// Parameter of the largest value of the re-timed function i.
double retimedPeak(const CurveReg& reg, int i) {
  int best = 0;
  for (int j = 1; j < reg.m_npts; ++j)
    if (reg.m_M_C->m_data[j][i] > reg.m_M_C->m_data[best][i]) best = j;
  return static_cast<double>(best) / (reg.m_npts - 1);
}

TEST(CurveReg, ShiftedBumpsComeIntoRegister) {
  const int P = 101;
  Matrix M = bumps(P, {0.42, 0.5, 0.58});
  CurveReg reg(&M, 0.01);
  EXPECT_EQ(reg.m_nfun, 3);
  EXPECT_EQ(reg.m_npts, P);
  EXPECT_DOUBLE_EQ(reg.m_min_spacing, 0.001 / P);
  const std::string printed =
      capturingStdout(tempPath("out.txt"), [&] { reg.iterate(300, 0.005); });
  const auto rows = energies(printed);
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_LT(rows.back()[0], 0.2 * rows.front()[0]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reg.m_C->m_data[0][i], 0.0);
    EXPECT_EQ(reg.m_C->m_data[P - 1][i], 0.0);
  }
  // The outer bumps moved toward the middle one: 0.16 apart before.
  EXPECT_LT(std::fabs(retimedPeak(reg, 0) - retimedPeak(reg, 2)), 0.08);
  // The first bump lies early, so its map re-times forward (C > 0) at the peak.
  EXPECT_GT(reg.m_C->m_data[50][0], 0.0);
  EXPECT_LT(reg.m_C->m_data[50][2], 0.0);

  // Each map can be inverted: the parameters it re-times onto t_i.
  std::vector<float> map(P), t(P), s(P);
  for (int j = 0; j < P; ++j) {
    map[j] = static_cast<float>(reg.m_C->m_data[j][0]);
    t[j] = static_cast<float>(j) / (P - 1);
  }
  bool invertible = false;
  capturingStdout(tempPath("inv.txt"),
                  [&] { invertible = reorder_array(t.data(), map.data(), s.data(), P, P); });
  EXPECT_TRUE(invertible);
  for (int j = 0; j < P; ++j) {
    const double u = s[j] * (P - 1);
    const int lo = std::min(static_cast<int>(std::floor(u)), P - 2);
    const double c = map[lo] + (map[lo + 1] - map[lo]) * (u - lo);
    EXPECT_NEAR(s[j] - c, t[j], 1e-5) << j;
  }

  // A second registration starting from these offsets starts where this one ended.
  CurveReg again(&M, 0.01);
  again.initialize_C(reg.m_C.get());
  for (int j = 0; j < P; ++j) EXPECT_EQ(again.m_M_C->m_data[j][1], reg.m_M_C->m_data[j][1]);
  reg.release();
  EXPECT_EQ(reg.m_C, nullptr);
}

TEST(CurveReg, StiffMapsBarelyMove) {
  Matrix M = bumps(51, {0.4, 0.6});
  CurveReg reg(&M, 1e6);
  capturingStdout(tempPath("out.txt"), [&] { reg.iterate(50, 0.01); });
  for (int j = 0; j < 51; ++j)
    for (int i = 0; i < 2; ++i) EXPECT_LT(std::fabs(reg.m_C->m_data[j][i]), 0.01);
}

TEST(CurveReg, EqualFunctionsGiveNoStepAndNoNaN) {
  // Two functions, so that the mean (halves summed) equals them exactly.
  Matrix M = bumps(21, {0.5, 0.5});
  CurveReg reg(&M, 0.1);
  const std::string printed = capturingStdout(tempPath("out.txt"), [&] { reg.iterate(3, 0.1); });
  EXPECT_EQ(printed.find("step ratio"), std::string::npos);
  EXPECT_EQ(printed,
            "energy = 0.000000 0.000000 0.000000\n"
            "energy = 0.000000 0.000000 0.000000\n"
            "energy = 0.000000 0.000000 0.000000\n");
  for (int j = 0; j < 21; ++j) EXPECT_EQ(reg.m_C->m_data[j][1], 0.0);
}

TEST(CurveReg, ReTimedPositionsStayInsideTheInterval) {
  const int P = 11;
  Matrix M = bumps(P, {0.3, 0.7});
  CurveReg reg(&M, 0.0);
  // Offsets that put sample 1 of function 0 before 0 and sample 9 of
  // function 1 after 1.
  Matrix C(P, 2);
  C.m_data[1][0] = 0.5;
  C.m_data[9][1] = -0.5;
  reg.initialize_C(&C);
  const std::string printed = capturingStdout(tempPath("out.txt"), [&] { reg.update_C(1e-6); });
  EXPECT_NE(printed.find("point i,j = 0,1 adjusted to be above 0\n"), std::string::npos);
  EXPECT_NE(printed.find("point i,j = 1,9 adjusted to be below 1\n"), std::string::npos);
  EXPECT_EQ(printed.rfind("step ratio = ", 0), 0u);
  EXPECT_NEAR(0.1 - reg.m_C->m_data[1][0], 1 * 0.001 / P, 1e-15);
  EXPECT_NEAR(0.9 - reg.m_C->m_data[9][1], 1 - 1 * 0.001 / P, 1e-15);
}

TEST(CurveReg, StepIsCutOnlyFromTheEleventhIteration) {
  // A step far too large makes the total climb from the start.
  Matrix M = bumps(41, {0.3, 0.5, 0.7});
  CurveReg reg(&M, 1.0);
  const std::string printed = capturingStdout(tempPath("out.txt"), [&] { reg.iterate(30, 50.0); });
  const size_t cut = printed.find("\n\n decreasing step size\n\n");
  ASSERT_NE(cut, std::string::npos);
  // Ten energy lines come before the first cut.
  EXPECT_GE(energies(printed.substr(0, cut)).size(), 11u);
}

TEST(CurveReg, RefusesTooLittleData) {
  Matrix oneFunction(10, 1), twoSamples(2, 4);
  EXPECT_THROW(CurveReg(&oneFunction, 1.0), std::invalid_argument);
  EXPECT_THROW(CurveReg(&twoSamples, 1.0), std::invalid_argument);
  Matrix M = bumps(11, {0.4, 0.6});
  CurveReg reg(&M, 1.0);
  Matrix wrong(10, 2);
  EXPECT_THROW(reg.initialize_C(&wrong), std::invalid_argument);
}

}  // namespace

}  // namespace curveRegTest
