#ifndef GYRANT_CORE_NUM_COMPUTE_H
#define GYRANT_CORE_NUM_COMPUTE_H

namespace Tessary {

// Closed-form numerics on very small systems. Stateless: callers make a local
// object and call its methods. A symmetric 2x2 matrix [[a, b], [b, c]] is
// passed as (a, b, c); a symmetric 3x3 one as (m00, m11, m22, m01, m02, m12).
class Num_compute {
 public:
  // Eigenvalues l1 >= l2 and unit eigenvectors u1, u2 = (u1y, -u1x). False for
  // a singular matrix (|l2| <= 1e-8) or when no eigenvector can be formed.
  bool eigen(double a, double b, double c, double& l1, double& l2, double& u1x, double& u1y,
             double& u2x, double& u2y);

  // Derivatives of the decomposition of eigen() in the direction [[da, db], [db, dc]].
  bool D_eigen(double a, double b, double c, double da, double db, double dc, double& dl1,
               double& dl2, double& du1x, double& du1y, double& du2x, double& du2y);

  // The decomposition and its derivatives together.
  bool D_eigen2(double a, double b, double c, double da, double db, double dc, double& l1,
                double& l2, double& u1x, double& u1y, double& u2x, double& u2y, double& dl1,
                double& dl2, double& du1x, double& du1y, double& du2x, double& du2y);

  // Inverse of a symmetric 3x3 matrix; a singular one gives infinities or NaN.
  void inverse(double m00, double m11, double m22, double m01, double m02, double m12, double& i00,
               double& i01, double& i02, double& i11, double& i12, double& i22);

  // x solving A^T A x = A^T y for the 3x3 matrix A given row by row.
  void least_square(double A00, double A01, double A02, double A10, double A11, double A12,
                    double A20, double A21, double A22, double y0, double y1, double y2, double& x0,
                    double& x1, double& x2);

  // The symmetric [[u, v], [v, w]] that best maps (a, b), (c, d), (e, f) to
  // (g, h), (i, j), (k, l) in the least-squares sense.
  void leastsquare_sixrow(double a, double b, double c, double d, double e, double f, double g,
                          double h, double i, double j, double k, double l, double& u, double& v,
                          double& w);
};

}  // namespace Tessary

#endif
