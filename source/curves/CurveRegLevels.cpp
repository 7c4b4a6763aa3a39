#include "curves/CurveRegLevels.h"

#include <cstdio>

#include "core/MeasureText.h"
#include "curves/CurveFunctions.h"
#include "curves/CurveReg.h"

namespace Tessary {

namespace {

// The extremes in subject-major order; a later value replaces one only when
// strictly beyond it.
void printExtremes(const Matrix& F) {
  // From the first value: fixed starting bounds would stand in for the
  // extremes of functions that never reach them (values in micrometres, or
  // all below zero).
  const bool any = F.m_rows > 0 && F.m_cols > 0;
  double largest = any ? F.m_data[0][0] : 0.0;
  double smallest = largest;
  int largestSubject = 1, largestPoint = 0, smallestSubject = 1, smallestPoint = 0;
  for (int j = 0; j < F.m_cols; ++j)
    for (int i = 0; i < F.m_rows; ++i) {
      const double v = F.m_data[i][j];
      if (v > largest) {
        largest = v;
        largestSubject = j + 1;
        largestPoint = i;
      }
      if (v < smallest) {
        smallest = v;
        smallestSubject = j + 1;
        smallestPoint = i;
      }
    }
  std::printf("max = %s\nmax_subj = %i\nmax_pt = %i\n", measureText(largest).c_str(),
              largestSubject, largestPoint);
  std::printf("min = %s\nmin_subj = %i\nmin_pt = %i\n", measureText(smallest).c_str(),
              smallestSubject, smallestPoint);
}

}  // namespace

CurveRegResult registerCurveFunctions(const Matrix& F, const CurveRegSettings& settings) {
  printExtremes(F);
  const int rows = F.m_rows;
  const int N = F.m_cols;
  const std::size_t P = static_cast<std::size_t>(rows);
  CurveRegResult result{Matrix(rows, N), false, {}};
  Matrix S(rows, N);
  std::vector<float> buffer(P), smoothed(P);
  for (std::size_t level = 0; level < settings.smoothingSigmas.size(); ++level) {
    std::puts("new smoothing level\n");
    for (int j = 0; j < N; ++j) {
      for (int i = 0; i < rows; ++i) buffer[i] = static_cast<float>(F.m_data[i][j]);
      smooth_1D(settings.smoothingSigmas[level], buffer.data(), smoothed.data(), rows);
      for (int i = 0; i < rows; ++i) S.m_data[i][j] = smoothed[i];
    }
    CurveReg reg(&S, settings.elasticWeight);
    // Each level starts where the previous one ended.
    if (level > 0) reg.initialize_C(&result.offsets);
    reg.iterate(settings.steps, settings.stepSize);
    result.offsets = *reg.m_C;
    reg.release();
  }

  // Whether the last map can be undone: every t must have a preimage.
  std::vector<float> last(P), t(P);
  for (int i = 0; i < rows; ++i) last[i] = static_cast<float>(result.offsets.m_data[i][N - 1]);
  for (int i = 0; i < rows; ++i) t[i] = static_cast<float>(i) / static_cast<float>(rows - 1);
  result.lastPreimages.assign(P, 0.0f);
  result.lastInvertible =
      reorder_array(t.data(), last.data(), result.lastPreimages.data(), rows, rows);
  return result;
}

}  // namespace Tessary
