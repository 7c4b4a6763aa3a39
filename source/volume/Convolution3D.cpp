#include "volume/Convolution3D.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "LineConvolution.h"
#include "RealFFT3D.h"
#include "VoxelTransfer.h"
#include "core/Contract.h"

namespace Tessary {

namespace {

std::size_t valueCount(const floatArray3D& v) {
  return v.data == nullptr ? 0 : static_cast<std::size_t>(v.extent[0]) * v.extent[1] * v.extent[2];
}

bool sameSizes(const floatArray3D& a, const floatArray3D& b) {
  return a.extent[0] == b.extent[0] && a.extent[1] == b.extent[1] && a.extent[2] == b.extent[2];
}

// Centre of the kernel along an axis: ceil(size / 2).
long kernelCentre(long size) { return size % 2 == 0 ? size / 2 : (size + 1) / 2; }

void printKernelSum(float sum) {
  std::ostringstream line;
  line << sum << "\n\n";
  std::fputs(line.str().c_str(), stdout);
}

// Neighbouring lines convolved together: 16 floats fill one cache line
// along the two slower axes; 16 rows of the fastest are a few kilobytes.
constexpr long kLineBlock = 16;

}  // namespace

namespace {

// What Gaussian3D derives from the grid and sigma (sigma > 0), and its value
// at each voxel, computed one way for the kernel and for its sum alone.
struct GaussianShape {
  long size[3];
  long centre[3];
  float unit[3];  // voxel sides in units of the smallest
  float twoSigma2;
  double factor;
  // Beyond this argument the product stored as float is 0: below half the
  // smallest float (2^-150) with a margin of a factor 4. The exponential is
  // then not computed, which saves it for nearly every voxel of a large grid.
  double negligible;

  GaussianShape(const Grid3D& grid, float sigma) {
    size[0] = grid.m;
    size[1] = grid.n;
    size[2] = grid.p;
    for (int a = 0; a < 3; ++a) centre[a] = kernelCentre(size[a]);
    const float s = std::fmin(grid.dx, std::fmin(grid.dy, grid.dz));
    GYRANT_CHECK(s > 0.0f);
    unit[0] = grid.dx / s;
    unit[1] = grid.dy / s;
    unit[2] = grid.dz / s;
    twoSigma2 = 2.0f * sigma * sigma;
    factor = std::pow(2.0 * M_PI * sigma * sigma, -1.5);
    negligible = std::fmin(800.0, std::log(factor) + 152.0 * std::log(2.0));
  }

  // Coordinate of index i along axis a, relative to the centre.
  float coordinate(int a, long i) const {
    return unit[a] * static_cast<float>(i) - unit[a] * static_cast<float>(centre[a]);
  }

  // XY = X^2 + Y^2 of the voxel's first two coordinates.
  float value(float XY, float Z) const {
    const float arg = (XY + Z * Z) / twoSigma2;
    return arg > negligible ? 0.0f
                            : static_cast<float>(std::exp(static_cast<double>(-arg)) * factor);
  }

  // Indices [lo, hi] along axis a outside which every value is 0: there the
  // axis' own term of the argument alone is beyond `negligible` (with a
  // margin for the rounding of the float sum).
  void reach(int a, long& lo, long& hi) const {
    lo = size[a];
    hi = -1;
    for (long i = 0; i < size[a]; ++i) {
      const double X = coordinate(a, i);
      if (X * X / twoSigma2 <= negligible * (1.0 + 1e-3) + 1e-3) {
        lo = std::min(lo, i);
        hi = i;
      }
    }
  }
};

}  // namespace

floatArray3D Gaussian3D(const Grid3D& grid, float sigma) {
  floatArray3D kernel(std::max(0L, grid.m), std::max(0L, grid.n), std::max(0L, grid.p));
  const std::size_t count = valueCount(kernel);
  float sum = 0.0f;
  if (count > 0 && !(sigma > 0.0f)) {
    // The limit of the Gaussian as sigma goes to 0, where the formula gives 0/0.
    const long cx = kernelCentre(grid.m), cy = kernelCentre(grid.n), cz = kernelCentre(grid.p);
    if (cx < grid.m && cy < grid.n && cz < grid.p) kernel(cx, cy, cz) = 1.0f;
    sum = 1.0f;
  } else if (count > 0) {
    const GaussianShape shape(grid, sigma);
    float* v = kernel.data;
    for (long i = 0; i < grid.m; ++i) {
      const float X = shape.coordinate(0, i);
      for (long j = 0; j < grid.n; ++j) {
        const float Y = shape.coordinate(1, j);
        const float XY = X * X + Y * Y;
        for (long k = 0; k < grid.p; ++k, ++v) *v = shape.value(XY, shape.coordinate(2, k));
      }
    }
    for (std::size_t i = 0; i < count; ++i) sum += kernel.data[i];
  }
  printKernelSum(sum);
  if (sum > 0.0f && std::isfinite(sum))
    for (std::size_t i = 0; i < count; ++i) kernel.data[i] /= sum;
  return kernel;
}

void smoothWithGaussian3D(const Grid3D& grid, float sigma,
                          std::initializer_list<floatArray3D*> volumes) {
  for (const floatArray3D* v : volumes)
    GYRANT_CHECK(v->extent[0] == std::max(0L, grid.m) && v->extent[1] == std::max(0L, grid.n) &&
                 v->extent[2] == std::max(0L, grid.p));
  const bool empty = grid.m <= 0 || grid.n <= 0 || grid.p <= 0;
  float sum = 0.0f;
  std::unique_ptr<GaussianShape> shape;
  if (!empty && sigma > 0.0f) {
    shape = std::make_unique<GaussianShape>(grid, sigma);
    // The kernel's sum as Gaussian3D forms it (the same values added in the
    // same order; the zeros left out change no float sum).
    long lo[3], hi[3];
    for (int a = 0; a < 3; ++a) shape->reach(a, lo[a], hi[a]);
    for (long i = lo[0]; i <= hi[0]; ++i) {
      const float X = shape->coordinate(0, i);
      for (long j = lo[1]; j <= hi[1]; ++j) {
        const float Y = shape->coordinate(1, j);
        const float XY = X * X + Y * Y;
        for (long k = lo[2]; k <= hi[2]; ++k) sum += shape->value(XY, shape->coordinate(2, k));
      }
    }
  }
  if (!shape || !(sum > 0.0f) || !std::isfinite(sum)) {
    // The impulse, the empty grid and kernels that cannot be normalised keep
    // the behaviour of the steps done one by one.
    floatArray3D kernel = fftshift3D(Gaussian3D(grid, sigma));
    floatArray3D re(kernel.extent[0], kernel.extent[1], kernel.extent[2]);
    floatArray3D im(kernel.extent[0], kernel.extent[1], kernel.extent[2]);
    compute_fourier_transform(kernel, re, im);
    for (floatArray3D* v : volumes) convolution3D(*v, re, im, false);
    return;
  }
  printKernelSum(sum);
  // The kernel is factor x gx(i) gy(j) gz(k) / sum, one Gaussian per axis,
  // so its spectrum is the product of the three 1-D spectra, and convolving
  // with it is convolving along each axis in turn. The 1 / n of each inverse
  // transform and factor / sum go into the 1-D spectra.
  std::vector<std::complex<double>> spectra[3];
  for (int a = 0; a < 3; ++a) {
    const long n = shape->size[a], h = n / 2;
    std::vector<double> line(static_cast<std::size_t>(n));
    for (long t = 0; t < n; ++t) {
      // fftshift3D moves index i to (i + h) mod n.
      const double X = shape->coordinate(a, (t + n - h) % n);
      line[static_cast<std::size_t>(t)] = std::exp(-X * X / shape->twoSigma2);
    }
    spectra[a] = LineConvolution::halfSpectrum(line);
    double scale = 1.0 / static_cast<double>(n);
    if (a == 0) scale *= shape->factor / static_cast<double>(sum);
    for (auto& c : spectra[a]) c *= scale;
  }
  for (floatArray3D* v : volumes)
    for (int a = 2; a >= 0; --a) {
      const long inner = a == 2 ? 1 : (a == 1 ? v->extent[2] : v->extent[1] * v->extent[2]);
      const long lines = inner == 1 ? v->extent[0] * v->extent[1] : inner;
      LineConvolution::workspace(v->extent[a], std::min(kLineBlock, lines), inner == 1)
          .apply(*v, a, spectra[a]);
    }
}

void smoothWithGaussian3DBeyondBorder(const Grid3D& grid, float sigma, floatArray3D& volume) {
  if (!(sigma > 0.0f) || valueCount(volume) == 0) return;
  GYRANT_CHECK(volume.extent[0] == grid.m && volume.extent[1] == grid.n &&
               volume.extent[2] == grid.p);
  const double side = std::fmin(grid.dx, std::fmin(grid.dy, grid.dz));
  GYRANT_CHECK(side > 0.0);
  const double steps[3] = {grid.dx, grid.dy, grid.dz};
  const long size[3] = {volume.extent[0], volume.extent[1], volume.extent[2]};
  // Voxel (i, j, k) is data[(i n + j) p + k]: the stride of each axis.
  const long stride[3] = {size[1] * size[2], size[2], 1};
  std::vector<double> line, out;
  for (int a = 0; a < 3; ++a) {
    // The axis' sigma in its own voxels, the kernel cut at four of them and
    // normalised to sum 1; what lies beyond the line's ends is its end value.
    const double s = sigma * side / steps[a];
    const long r = static_cast<long>(4.0 * s + 0.5);
    std::vector<double> kernel(static_cast<std::size_t>(2 * r + 1));
    double sum = 0.0;
    for (long t = -r; t <= r; ++t)
      sum += kernel[static_cast<std::size_t>(t + r)] = std::exp(-0.5 * (t * t) / (s * s));
    for (double& w : kernel) w /= sum;
    const long n = size[a];
    // The line with r copies of each end value beyond it.
    line.assign(static_cast<std::size_t>(n + 2 * r), 0.0);
    out.assign(static_cast<std::size_t>(n), 0.0);
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    for (long u = 0; u < size[b]; ++u)
      for (long v = 0; v < size[c]; ++v) {
        float* first = volume.data + u * stride[b] + v * stride[c];
        for (long i = 0; i < n + 2 * r; ++i)
          line[static_cast<std::size_t>(i)] =
              first[std::min(std::max(i - r, 0L), n - 1) * stride[a]];
        for (long i = 0; i < n; ++i) {
          const double* x = line.data() + i;
          double value = 0.0;
          for (std::size_t t = 0; t < kernel.size(); ++t) value += kernel[t] * x[t];
          out[static_cast<std::size_t>(i)] = value;
        }
        for (long i = 0; i < n; ++i)
          first[i * stride[a]] = static_cast<float>(out[static_cast<std::size_t>(i)]);
      }
  }
}

floatArray3D fftshift3D(const floatArray3D& volume) {
  const long s0 = volume.extent[0], s1 = volume.extent[1], s2 = volume.extent[2];
  floatArray3D out;
  if (valueCount(volume) == 0) {
    out.resize(s0, s1, s2);
    return out;
  }
  // Every element is written below.
  transfer::makeUnfilled(out, s0, s1, s2);
  const long h0 = s0 / 2, h1 = s1 / 2, h2 = s2 / 2;
  for (long i = 0; i < s0; ++i)
    for (long j = 0; j < s1; ++j) {
      const float* from = volume.data + (i * s1 + j) * s2;
      float* to = out.data + (((i + h0) % s0) * s1 + (j + h1) % s1) * s2;
      // Row element k goes to (k + h2) mod s2.
      std::memcpy(to + h2, from, sizeof(float) * static_cast<std::size_t>(s2 - h2));
      std::memcpy(to, from + (s2 - h2), sizeof(float) * static_cast<std::size_t>(h2));
    }
  return out;
}

void compute_fourier_transform(floatArray3D& in, floatArray3D& re, floatArray3D& im) {
  GYRANT_CHECK(sameSizes(in, re) && sameSizes(in, im));
  const std::size_t count = valueCount(in);
  if (count == 0) return;
  const long n0 = in.extent[0], n1 = in.extent[1], n2 = in.extent[2];
  RealFFT3D& fft = RealFFT3D::workspace(n0, n1, n2);
  // Planes of zeros (most of a shifted Gaussian kernel) transform to zeros.
  std::vector<char> zeroPlane(static_cast<std::size_t>(n0), 1);
  for (long i = 0; i < n0; ++i)
    for (long j = 0; j < n1; ++j) {
      const float* row = in.data + (i * n1 + j) * n2;
      if (zeroPlane[static_cast<std::size_t>(i)])
        zeroPlane[static_cast<std::size_t>(i)] =
            std::all_of(row, row + n2, [](float v) { return v == 0.0f; });
      std::copy(row, row + n2, fft.realRow(i, j));
    }
  fft.forward(zeroPlane);
  const long h2 = fft.halfLength();
  const fftw_complex* half = fft.half();
  // The coefficients past the half spectrum are the conjugates of their
  // mirrors, as for every real volume.
  for (long i = 0; i < n0; ++i)
    for (long j = 0; j < n1; ++j) {
      float* r = re.data + (i * n1 + j) * n2;
      float* m = im.data + (i * n1 + j) * n2;
      const fftw_complex* row = half + (i * n1 + j) * h2;
      for (long k = 0; k < h2; ++k) {
        r[k] = static_cast<float>(row[k][0]);
        m[k] = static_cast<float>(row[k][1]);
      }
      const fftw_complex* mirror = half + (((n0 - i) % n0) * n1 + (n1 - j) % n1) * h2;
      for (long k = h2; k < n2; ++k) {
        r[k] = static_cast<float>(mirror[n2 - k][0]);
        m[k] = static_cast<float>(-mirror[n2 - k][1]);
      }
    }
}

void convolution3D(floatArray3D& io, const floatArray3D& re, const floatArray3D& im,
                   bool correlate) {
  GYRANT_CHECK(sameSizes(re, im) && sameSizes(re, io));
  const std::size_t count = valueCount(re);
  if (count == 0) return;
  const long n0 = re.extent[0], n1 = re.extent[1], n2 = re.extent[2];
  RealFFT3D& fft = RealFFT3D::workspace(n0, n1, n2);
  for (long i = 0; i < n0; ++i)
    for (long j = 0; j < n1; ++j) {
      const float* row = io.data + (i * n1 + j) * n2;
      std::copy(row, row + n2, fft.realRow(i, j));
    }
  fft.forward();
  const long h2 = fft.halfLength();
  fftw_complex* half = fft.half();
  // The real part of the product's inverse depends only on the Hermitian
  // part of K, (K(u) + conj K(-u)) / 2, which is K itself for the spectrum
  // of a real volume; the half spectrum then carries the whole product.
  const double sign = correlate ? -1.0 : 1.0;
  for (long i = 0; i < n0; ++i)
    for (long j = 0; j < n1; ++j) {
      const long at = (i * n1 + j) * n2;
      const long mirror = (((n0 - i) % n0) * n1 + (n1 - j) % n1) * n2;
      fftw_complex* s = half + (i * n1 + j) * h2;
      for (long k = 0; k < h2; ++k) {
        const long mk = mirror + (n2 - k) % n2;
        const double kr = 0.5 * (static_cast<double>(re.data[at + k]) + re.data[mk]);
        const double ki = sign * 0.5 * (static_cast<double>(im.data[at + k]) - im.data[mk]);
        const double sr = s[k][0], si = s[k][1];
        s[k][0] = kr * sr - ki * si;
        s[k][1] = kr * si + ki * sr;
      }
    }
  fft.backward();
  for (long i = 0; i < n0; ++i)
    for (long j = 0; j < n1; ++j) {
      const double* row = fft.realRow(i, j);
      float* out = io.data + (i * n1 + j) * n2;
      for (long k = 0; k < n2; ++k)
        out[k] = static_cast<float>(row[k] / static_cast<double>(n0) / static_cast<double>(n1) /
                                    static_cast<double>(n2));
    }
}

}  // namespace Tessary
