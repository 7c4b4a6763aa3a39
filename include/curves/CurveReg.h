#ifndef GYRANT_CURVES_CURVEREG_H
#define GYRANT_CURVES_CURVEREG_H

#include <memory>
#include <vector>

#include "core/Matrix.h"

namespace Tessary {

// Groupwise re-timing of N curve functions sampled at the same P parameters
// t_j = j / (P - 1) (data: a P x N matrix, function i in column i). Finds per
// function a re-timing map C_i (column i of m_C; the re-timed position of t_j
// is t_j - C[j][i]) that brings the re-timed functions to their mean while
// keeping each map smooth (elastic weight lambda). The ends of every map stay
// at 0. Read the maps from m_C after iterate.
class CurveReg {
 public:
  // The data; the caller's, which must outlive the object.
  Matrix* m_M = nullptr;
  // The data sampled at the re-timed positions.
  std::unique_ptr<Matrix> m_M_C;
  std::unique_ptr<Matrix> m_C;
  // Descent direction for C.
  std::unique_ptr<Matrix> m_dCdt;
  // Derivative of the data along the samples, and that sampled at the
  // re-timed positions.
  std::unique_ptr<Matrix> m_dMdt;
  std::unique_ptr<Matrix> m_dMdt_C;
  std::vector<double> m_mean;
  std::vector<double> m_weights;
  int m_nfun = 0;
  int m_npts = 0;
  double m_elastic_wt = 0.0;
  double m_max_dCdt = 0.0;
  double m_min_spacing = 0.0;
  double m_E_elastic = 0.0;
  double m_E_fidelity = 0.0;

  // Everything set up for C = 0. std::invalid_argument for fewer than 2
  // functions or 3 samples.
  CurveReg(Matrix* M, double elastic_weight);

  // C := a copy of C0 (P x N), then the re-timed data and mean follow.
  // std::invalid_argument for another size.
  void initialize_C(Matrix* C0);
  // n descent steps; "energy = %lf %lf %lf\n" after each. From the eleventh
  // on, a total above that of ten steps before divides the step by 1.1.
  void iterate(int n, double step);
  // Seconds a descent step takes per sample of each function: a third of
  // the least measured, 56 ns for 4 functions of 200 and of 2,000 samples
  // (bench/estimates.cpp; core/TimeBudget.h).
  static constexpr double kStepSecondsPerSample = 1.8e-8;
  // One descent step in which no offset moves by more than step / N; none
  // when the gradient is 0.
  void update_C(double step);
  void Compute_dMdt();
  void Compute_M_dMdt_C();
  void Compute_M_C();
  void Compute_dMdt_C();
  void Compute_dCdt();
  void release();

 private:
  void retimedPosition(int j, int i, int& lo, int& hi, double& s) const;
  void computeMean();
};

}  // namespace Tessary

#endif
