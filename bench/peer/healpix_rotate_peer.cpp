// Times rotate_alm of the HEALPix C++ library on a random real-signal
// coefficient set (orders m >= 0 of degrees 0..bw-1) for each bandwidth on
// the command line; prints "bw fastest_ms" per bandwidth.
#include <alm.h>
#include <alm_powspec_tools.h>
#include <xcomplex.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
  for (int a = 1; a < argc; ++a) {
    const int bw = std::atoi(argv[a]);
    const int lmax = bw - 1;
    Alm<xcomplex<double> > alm(lmax, lmax);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int m = 0; m <= lmax; ++m)
      for (int l = m; l <= lmax; ++l) alm(l, m) = xcomplex<double>(u(rng), m == 0 ? 0.0 : u(rng));
    double best = 1e300;
    const int reps = bw <= 64 ? 40 : 15;
    for (int r = 0; r < reps; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      rotate_alm(alm, 0.3, 1.1, 2.4);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms < best) best = ms;
    }
    std::printf("%d %.4f\n", bw, best);
  }
  return 0;
}
