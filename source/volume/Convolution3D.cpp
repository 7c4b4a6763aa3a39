#include "volume/Convolution3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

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

}  // namespace

floatArray3D Gaussian3D(const Grid3D& grid, float sigma) {
  floatArray3D kernel(std::max(0L, grid.m), std::max(0L, grid.n), std::max(0L, grid.p));
  const std::size_t count = valueCount(kernel);
  const long cx = kernelCentre(grid.m), cy = kernelCentre(grid.n), cz = kernelCentre(grid.p);
  float sum = 0.0f;
  if (count > 0 && !(sigma > 0.0f)) {
    // The limit of the Gaussian as sigma goes to 0, where the formula gives 0/0.
    if (cx < grid.m && cy < grid.n && cz < grid.p) kernel(cx, cy, cz) = 1.0f;
    sum = 1.0f;
  } else if (count > 0) {
    const float s = std::fmin(grid.dx, std::fmin(grid.dy, grid.dz));
    GYRANT_CHECK(s > 0.0f);
    const float ux = grid.dx / s, uy = grid.dy / s, uz = grid.dz / s;
    const float twoSigma2 = 2.0f * sigma * sigma;
    const double factor = std::pow(2.0 * M_PI * sigma * sigma, -1.5);
    // Beyond this argument the product stored as float is 0: below half the
    // smallest float (2^-150) with a margin of a factor 4. The exponential is
    // then not computed, which saves it for nearly every voxel of a large grid.
    const double negligible = std::fmin(800.0, std::log(factor) + 152.0 * std::log(2.0));
    float* v = kernel.data;
    for (long i = 0; i < grid.m; ++i) {
      const float X = ux * static_cast<float>(i) - ux * static_cast<float>(cx);
      for (long j = 0; j < grid.n; ++j) {
        const float Y = uy * static_cast<float>(j) - uy * static_cast<float>(cy);
        const float XY = X * X + Y * Y;
        for (long k = 0; k < grid.p; ++k, ++v) {
          const float Z = uz * static_cast<float>(k) - uz * static_cast<float>(cz);
          const float arg = (XY + Z * Z) / twoSigma2;
          *v = arg > negligible ? 0.0f
                                : static_cast<float>(std::exp(static_cast<double>(-arg)) * factor);
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) sum += kernel.data[i];
  }
  std::ostringstream line;
  line << sum << "\n\n";
  std::fputs(line.str().c_str(), stdout);
  if (sum > 0.0f && std::isfinite(sum))
    for (std::size_t i = 0; i < count; ++i) kernel.data[i] /= sum;
  return kernel;
}

floatArray3D fftshift3D(const floatArray3D& volume) {
  const long s0 = volume.extent[0], s1 = volume.extent[1], s2 = volume.extent[2];
  if (valueCount(volume) == 0) return floatArray3D(s0, s1, s2);
  // Every element is written below.
  floatArray3D out = transfer::unfilledVolume(s0, s1, s2);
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
