// Gaussian kernels and FFT convolution against direct sums.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "VolumeFixtures.h"
#include "volume/Convolution3D.h"

namespace convolutionTest {

using namespace Tessary;

namespace {

floatArray3D randomVolume(long a, long b, long c, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  return volfix::volumeOf(a, b, c, [&](long, long, long) { return u(rng); });
}

long wrap(long i, long n) { return ((i % n) + n) % n; }

// sum_z a(x - z) b(z), or with correlate sum_z a(z + x) b(z), all circular.
floatArray3D direct(const floatArray3D& a, const floatArray3D& b, bool correlate) {
  const long n0 = a.extent[0], n1 = a.extent[1], n2 = a.extent[2];
  floatArray3D out(n0, n1, n2);
  for (long x0 = 0; x0 < n0; ++x0)
    for (long x1 = 0; x1 < n1; ++x1)
      for (long x2 = 0; x2 < n2; ++x2) {
        double s = 0.0;
        for (long z0 = 0; z0 < n0; ++z0)
          for (long z1 = 0; z1 < n1; ++z1)
            for (long z2 = 0; z2 < n2; ++z2) {
              const long y0 = correlate ? z0 + x0 : x0 - z0, y1 = correlate ? z1 + x1 : x1 - z1,
                         y2 = correlate ? z2 + x2 : x2 - z2;
              s += static_cast<double>(a(wrap(y0, n0), wrap(y1, n1), wrap(y2, n2))) * b(z0, z1, z2);
            }
        out(x0, x1, x2) = static_cast<float>(s);
      }
  return out;
}

void spectrum(floatArray3D& v, floatArray3D& re, floatArray3D& im) {
  re.resize(v.extent[0], v.extent[1], v.extent[2]);
  im.resize(v.extent[0], v.extent[1], v.extent[2]);
  compute_fourier_transform(v, re, im);
}

}  // namespace

TEST(Convolution, GaussianIsCentredAndSumsToOne) {
  struct Case {
    long m, n, p;
    float dx, dy, dz, sigma;
    long cx, cy, cz;
  } cases[] = {{5, 4, 6, 1, 1, 1, 1.0f, 3, 2, 3},
               {8, 7, 7, 2, 1, 1, 1.5f, 4, 4, 4},
               {9, 9, 3, 1, 1, 1, 0.3f, 5, 5, 2}};
  for (const Case& c : cases) {
    const Grid3D g = volfix::grid(c.m, c.n, c.p, c.dx, c.dy, c.dz);
    floatArray3D k;
    volfix::printed([&] { k = Gaussian3D(g, c.sigma); });
    double sum = 0.0;
    long best = 0;
    const std::size_t count = static_cast<std::size_t>(c.m * c.n * c.p);
    for (std::size_t i = 0; i < count; ++i) {
      sum += k.data[i];
      if (k.data[i] > k.data[best]) best = static_cast<long>(i);
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_EQ(best, (c.cx * c.n + c.cy) * c.p + c.cz);
    const floatArray3D shifted = fftshift3D(k);
    long peak = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (shifted.data[i] > shifted.data[peak]) peak = static_cast<long>(i);
    EXPECT_EQ(peak, 0);
  }
  // With dx = 2 the kernel falls off twice as fast per voxel along x.
  const Grid3D g = volfix::grid(9, 9, 9, 2, 1, 1);
  floatArray3D k;
  volfix::printed([&] { k = Gaussian3D(g, 1.5f); });
  EXPECT_NEAR(k(6, 5, 5) / k(5, 5, 5), std::exp(-4.0 / (2 * 1.5 * 1.5)), 1e-6);
  EXPECT_NEAR(k(5, 6, 5) / k(5, 5, 5), std::exp(-1.0 / (2 * 1.5 * 1.5)), 1e-6);
}

TEST(Convolution, GaussianPrintsItsSumAndHandlesDegenerateCases) {
  floatArray3D k;
  const std::string said = volfix::printed([&] { k = Gaussian3D(volfix::grid(0, 0, 0), 2.0f); });
  EXPECT_EQ(said, "0\n\n");
  volfix::printed([&] { k = Gaussian3D(volfix::grid(4, 4, 4), 0.0f); });
  EXPECT_EQ(k(2, 2, 2), 1.0f);
  EXPECT_EQ(k(2, 2, 3), 0.0f);
}

TEST(Convolution, FourierTransformMatchesTheDefinition) {
  floatArray3D v = randomVolume(3, 4, 5, 3);
  floatArray3D re, im;
  spectrum(v, re, im);
  const double pi = std::acos(-1.0);
  for (long u0 = 0; u0 < 3; ++u0)
    for (long u1 = 0; u1 < 4; ++u1)
      for (long u2 = 0; u2 < 5; ++u2) {
        std::complex<double> s = 0.0;
        for (long r0 = 0; r0 < 3; ++r0)
          for (long r1 = 0; r1 < 4; ++r1)
            for (long r2 = 0; r2 < 5; ++r2) {
              const double phase = -2.0 * pi * (u0 * r0 / 3.0 + u1 * r1 / 4.0 + u2 * r2 / 5.0);
              s += static_cast<double>(v(r0, r1, r2)) * std::polar(1.0, phase);
            }
        EXPECT_NEAR(re(u0, u1, u2), s.real(), 1e-5) << u0 << u1 << u2;
        EXPECT_NEAR(im(u0, u1, u2), s.imag(), 1e-5) << u0 << u1 << u2;
      }
}

TEST(Convolution, ConvolutionAndCorrelationMatchDirectSums) {
  struct Case {
    long a, b, c;
  } cases[] = {{4, 4, 4}, {3, 5, 6}, {5, 2, 7}, {1, 6, 5}, {2, 3, 1}};
  for (const Case& s : cases)
    for (bool correlate : {false, true}) {
      floatArray3D a = randomVolume(s.a, s.b, s.c, 11), b = randomVolume(s.a, s.b, s.c, 12);
      const floatArray3D want = direct(a, b, correlate);
      floatArray3D re, im;
      spectrum(b, re, im);
      convolution3D(a, re, im, correlate);
      for (long i = 0; i < s.a; ++i)
        for (long j = 0; j < s.b; ++j)
          for (long k = 0; k < s.c; ++k)
            EXPECT_NEAR(a(i, j, k), want(i, j, k), 1e-5)
                << s.a << "x" << s.b << "x" << s.c << (correlate ? " corr " : " conv ") << i << j
                << k;
    }
}

TEST(Convolution, ImpulsesKeepOrShiftTheVolume) {
  const floatArray3D v = randomVolume(4, 3, 5, 5);
  for (long shift : {0L, 1L}) {
    floatArray3D impulse(4, 3, 5);
    impulse(shift, 0, 0) = 1.0f;
    floatArray3D re, im, io = v;
    spectrum(impulse, re, im);
    convolution3D(io, re, im, false);
    for (long i = 0; i < 4; ++i)
      for (long j = 0; j < 3; ++j)
        for (long k = 0; k < 5; ++k) EXPECT_NEAR(io((i + shift) % 4, j, k), v(i, j, k), 1e-6);
  }
}

TEST(Convolution, CorrelationPeaksAtTheShift) {
  const floatArray3D a = randomVolume(6, 5, 4, 9);
  floatArray3D b(6, 5, 4);
  for (long i = 0; i < 6; ++i)
    for (long j = 0; j < 5; ++j)
      for (long k = 0; k < 4; ++k) b((i + 2) % 6, (j + 1) % 5, (k + 3) % 4) = a(i, j, k);
  floatArray3D re, im, io = a;
  spectrum(b, re, im);
  convolution3D(io, re, im, true);
  long best = 0;
  for (long i = 0; i < 120; ++i)
    if (io.data[i] > io.data[best]) best = i;
  EXPECT_EQ(best, ((6 - 2) * 5 + (5 - 1)) * 4 + (4 - 3));
}

TEST(Convolution, GaussianSmoothingMatchesDirectConvolution) {
  const Grid3D g = volfix::grid(8, 6, 7);
  floatArray3D kernel;
  volfix::printed([&] { kernel = Gaussian3D(g, 1.2f); });
  floatArray3D shifted = fftshift3D(kernel);
  floatArray3D re, im;
  spectrum(shifted, re, im);
  floatArray3D v = randomVolume(8, 6, 7, 21);
  const floatArray3D want = direct(v, shifted, false);
  convolution3D(v, re, im, false);
  double total = 0.0;
  for (long i = 0; i < 8 * 6 * 7; ++i) {
    EXPECT_NEAR(v.data[i], want.data[i], 1e-5);
    total += v.data[i];
  }
  // Smoothing keeps the total (the kernel sums to 1).
  double before = 0.0;
  const floatArray3D orig = randomVolume(8, 6, 7, 21);
  for (long i = 0; i < 8 * 6 * 7; ++i) before += orig.data[i];
  EXPECT_NEAR(total, before, 1e-4);
}

TEST(Convolution, OneCallSmoothingEqualsTheSteps) {
  // The one-call smoothing against the direct circular sum with the shifted
  // kernel of Gaussian3D, and its printed line against Gaussian3D's. The
  // 40-voxel axis is longer than the kernel's reach at sigma 1, the 1- and
  // 2-voxel axes are shorter than its centre offset, sigma 4 wraps the kernel
  // round the faces, and sigma 0 and the empty grid keep the step-by-step
  // results.
  struct Case {
    long m, n, p;
    float dx, dy, dz, sigma;
  } cases[] = {{5, 4, 6, 1, 1, 1, 1.0f}, {8, 7, 7, 2, 1, 1, 1.5f}, {40, 3, 33, 1, 1, 1, 1.0f},
               {1, 6, 5, 1, 1, 1, 0.8f}, {2, 3, 1, 1, 3, 1, 1.0f}, {6, 5, 9, 1, 1, 0.5f, 4.0f},
               {9, 9, 3, 1, 1, 1, 0.3f}, {5, 4, 6, 1, 1, 1, 0.0f}, {4, 4, 4, 1, 1, 1, 0.0f},
               {0, 0, 0, 1, 1, 1, 2.0f}};
  for (const Case& c : cases) {
    const Grid3D g = volfix::grid(c.m, c.n, c.p, c.dx, c.dy, c.dz);
    floatArray3D kernel;
    const std::string kernelSaid = volfix::printed([&] { kernel = Gaussian3D(g, c.sigma); });
    const floatArray3D shifted = fftshift3D(kernel);
    floatArray3D v = randomVolume(c.m, c.n, c.p, 31), w = randomVolume(c.m, c.n, c.p, 32);
    const floatArray3D wantV = direct(v, shifted, false), wantW = direct(w, shifted, false);
    const std::string said = volfix::printed([&] { smoothWithGaussian3D(g, c.sigma, {&v, &w}); });
    EXPECT_EQ(said, kernelSaid) << c.m << "x" << c.n << "x" << c.p << " sigma " << c.sigma;
    for (long i = 0; i < c.m * c.n * c.p; ++i) {
      EXPECT_NEAR(v.data[i], wantV.data[i], 1e-5) << c.m << "x" << c.n << "x" << c.p << " " << i;
      EXPECT_NEAR(w.data[i], wantW.data[i], 1e-5) << c.m << "x" << c.n << "x" << c.p << " " << i;
    }
  }
}

TEST(Convolution, OneCallSmoothingScalesConstantsAndTotalsByTheKernelSum) {
  // Convolving with K multiplies a constant, and any volume's total, by the
  // sum of K: Gaussian3D's kernel, 1 up to its float-summed normalisation.
  const Grid3D g = volfix::grid(24, 17, 30, 1.0f, 1.5f, 1.0f);
  floatArray3D kernel;
  volfix::printed([&] { kernel = Gaussian3D(g, 2.0f); });
  const long count = 24 * 17 * 30;
  double kernelSum = 0.0;
  for (long i = 0; i < count; ++i) kernelSum += kernel.data[i];
  floatArray3D flat = volfix::volumeOf(24, 17, 30, [](long, long, long) { return 3.25f; });
  floatArray3D v = randomVolume(24, 17, 30, 41);
  double before = 0.0;
  for (long i = 0; i < count; ++i) before += v.data[i];
  volfix::printed([&] { smoothWithGaussian3D(g, 2.0f, {&flat, &v}); });
  double after = 0.0;
  for (long i = 0; i < count; ++i) {
    EXPECT_NEAR(flat.data[i], 3.25 * kernelSum, 3.25 * 1e-6) << i;
    after += v.data[i];
  }
  EXPECT_NEAR(after, before * kernelSum, 1e-3);
}

}  // namespace convolutionTest

namespace convolutionTest {

// Smoothing with the border carried on: a constant stays, a linear ramp is
// a fixed point of every symmetric kernel away from the ends, and a step
// between two halves of an even axis takes the mean of its two values in
// its middle; an axis of longer voxels has a narrower kernel in them.
TEST(Convolution, SmoothingBeyondTheBorderKeepsConstantsRampsAndSteps) {
  const Grid3D g = volfix::grid(40, 6, 5, 1.0f, 1.0f, 1.0f);
  floatArray3D flat = volfix::volumeOf(40, 6, 5, [](long, long, long) { return -2.5f; });
  smoothWithGaussian3DBeyondBorder(g, 3.0f, flat);
  for (long i = 0; i < 40 * 6 * 5; ++i) EXPECT_NEAR(flat.data[i], -2.5, 1e-6) << i;

  floatArray3D ramp = volfix::volumeOf(40, 6, 5, [](long i, long, long) { return 0.5f * i; });
  smoothWithGaussian3DBeyondBorder(g, 2.0f, ramp);
  for (long i = 8; i < 32; ++i) EXPECT_NEAR(ramp(i, 3, 2), 0.5 * i, 1e-5) << i;
  // Near an end the ramp bends towards the end value carried beyond it.
  EXPECT_GT(ramp(0, 3, 2), 0.0);

  floatArray3D step =
      volfix::volumeOf(40, 6, 5, [](long i, long, long) { return i < 20 ? 1.0f : 3.0f; });
  smoothWithGaussian3DBeyondBorder(g, 2.0f, step);
  EXPECT_NEAR(step(19, 0, 0) + step(20, 0, 0), 4.0, 1e-5);
  EXPECT_NEAR(step(0, 0, 0), 1.0, 1e-6);
  EXPECT_NEAR(step(39, 5, 4), 3.0, 1e-6);

  // Voxels twice as long along x: the same sigma spans half as many of them.
  const Grid3D wide = volfix::grid(40, 6, 5, 2.0f, 1.0f, 1.0f);
  floatArray3D a =
      volfix::volumeOf(40, 6, 5, [](long i, long, long) { return i == 20 ? 1.0f : 0.0f; });
  floatArray3D b = a;
  smoothWithGaussian3DBeyondBorder(wide, 2.0f, a);
  smoothWithGaussian3DBeyondBorder(g, 1.0f, b);
  for (long i = 0; i < 40; ++i) EXPECT_NEAR(a(i, 2, 2), b(i, 2, 2), 1e-7) << i;
}

}  // namespace convolutionTest
