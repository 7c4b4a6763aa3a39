// Volume images at the size users run (256^3 floats): reading a float
// Analyze pair and writing it as the signed 16-bit pair the commands write,
// Gaussian smoothing (sigma 2) by FFT convolution, and trilinear resampling
// onto a rotated grid of the same size. bench/run_volume_peer.sh runs the
// same work through nibabel and scipy and compares the results.
//
// Usage: bench_volume_images <folder> [rounds] [read_write]. Writes the input pair, the
// outputs (raw floats, first index slowest) and ours.txt, one line per case:
// "<case> <CPU seconds> <wall seconds>", each the median of the rounds (CPU
// time is user + system of this process: the figure that other work on the
// machine does not inflate). With "read_write" only that case runs, for
// profiling.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "volume/AnalyzeHeader.h"
#include "volume/Convolution3D.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

using namespace Tessary;

namespace {

constexpr long kSize = 256;

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

// CPU and wall times of the rounds of one case; medians reported.
struct Timings {
  std::vector<double> cpu, wall;
  double cpu0 = 0.0, wall0 = 0.0;
  void start() {
    cpu0 = cpuSeconds();
    wall0 = seconds();
  }
  void stop() {
    cpu.push_back(cpuSeconds() - cpu0);
    wall.push_back(seconds() - wall0);
  }
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }
  void report(std::FILE* f, const char* name) const {
    std::fprintf(f, "%s %.4f %.4f\n", name, median(cpu), median(wall));
  }
};

// Library progress lines go to a log file, not between the results.
struct QuietStdout {
  explicit QuietStdout(const std::string& log) {
    std::fflush(stdout);
    if (!std::freopen(log.c_str(), "a", stdout)) std::abort();
  }
};

void writeInput(const std::string& folder) {
  dsr h = blankHeader();
  h.dime.dim[1] = h.dime.dim[2] = h.dime.dim[3] = kSize;
  h.dime.datatype = 16;
  h.dime.bitpix = 32;
  h.dime.pixdim[1] = h.dime.pixdim[2] = h.dime.pixdim[3] = 1.0f;
  unsigned char bytes[kAnalyzeHeaderSize];
  encodeHeader(h, bytes);
  std::FILE* f = std::fopen((folder + "/input.hdr").c_str(), "wb");
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> values(static_cast<std::size_t>(kSize * kSize * kSize));
  std::size_t at = 0;
  for (long z = 0; z < kSize; ++z)  // file order: x fastest
    for (long y = 0; y < kSize; ++y)
      for (long x = 0; x < kSize; ++x)
        values[at++] =
            static_cast<float>(60.0 * std::sin(x / 20.0) * std::cos(y / 30.0) + 30.0 * z / kSize) +
            noise(rng);
  f = std::fopen((folder + "/input.img").c_str(), "wb");
  std::fwrite(values.data(), sizeof(float), values.size(), f);
  std::fclose(f);
}

void writeRaw(const std::string& path, const floatArray3D& v) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const std::size_t n = static_cast<std::size_t>(v.extent[0] * v.extent[1] * v.extent[2]);
  std::fwrite(v.data, sizeof(float), n, f);
  std::fclose(f);
}

// The rotation of the resampled grid about the volume's centre; the peer
// builds the same one.
void rotation(double R[3][3]) {
  const double a = 0.3, b = 0.2;  // about z, then about x
  const double Rz[3][3] = {
      {std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double Rx[3][3] = {
      {1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = 0.0;
      for (int k = 0; k < 3; ++k) R[i][j] += Rx[i][k] * Rz[k][j];
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [rounds] [read_write]\n", argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  writeInput(folder);
  std::FILE* results = std::fopen((folder + "/ours.txt").c_str(), "w");
  QuietStdout quiet(folder + "/ours.log");
  const std::string hdr = folder + "/input.hdr", img = folder + "/input.img";

  // The two halves are also timed on their own (read_only, write_only).
  Timings readWrite, readOnly, writeOnly, syncOnly;
  for (int r = 0; r < rounds; ++r) {
    readWrite.start();
    readOnly.start();
    Grid3D grid;
    floatArray3D v = INIT_img3D::read_img(hdr, img.c_str(), &grid, false);
    readOnly.stop();
    writeOnly.start();
    FileIO_3D::write_bin_ssi(v, folder + "/ours_ssi.img", folder + "/ours_ssi.hdr", 256, &grid);
    writeOnly.stop();
    readWrite.stop();
  }
  readWrite.report(results, "read_write");
  readOnly.report(results, "read_only");
  writeOnly.report(results, "write_only");
  if (argc > 3 && std::string(argv[3]) == "read_write") {
    std::fclose(results);
    return 0;
  }
  // The image writer syncs its file to the disk before it replaces the
  // target (outputs are written whole or not at all); the peer does not.
  // The share of that sync: the same 32 MB written plainly, then synced.
  for (int r = 0; r < rounds; ++r) {
    std::vector<char> bytes(static_cast<std::size_t>(kSize * kSize * kSize * 2), 1);
    std::FILE* f = std::fopen((folder + "/sync_probe.img").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    syncOnly.start();
    fsync(fileno(f));
    syncOnly.stop();
    std::fclose(f);
  }
  syncOnly.report(results, "fsync_32MB");

  Grid3D grid;
  const floatArray3D input = INIT_img3D::read_img(hdr, img.c_str(), &grid, false);

  Timings gaussian, steps;
  floatArray3D smoothed;
  for (int r = 0; r < rounds; ++r) {
    floatArray3D v = input;
    gaussian.start();
    smoothWithGaussian3D(grid, 2.0f, {&v});
    gaussian.stop();
    smoothed = v;
  }
  gaussian.report(results, "gaussian");
  writeRaw(folder + "/ours_gauss.raw", smoothed);
  // The same smoothing in the four separate steps (kernel, shift, spectrum,
  // convolution), for comparison.
  for (int r = 0; r < rounds; ++r) {
    floatArray3D v = input;
    steps.start();
    floatArray3D kernel = fftshift3D(Gaussian3D(grid, 2.0f));
    floatArray3D re(kSize, kSize, kSize), im(kSize, kSize, kSize);
    compute_fourier_transform(kernel, re, im);
    convolution3D(v, re, im, false);
    steps.stop();
    if (r == 0) writeRaw(folder + "/ours_gauss_steps.raw", v);
  }
  steps.report(results, "gaussian_steps");

  double R[3][3];
  rotation(R);
  const double c = (kSize - 1) / 2.0;
  Timings resample;
  floatArray3D resampled(kSize, kSize, kSize);
  for (int r = 0; r < rounds; ++r) {
    resample.start();
    for (long i = 0; i < kSize; ++i)
      for (long j = 0; j < kSize; ++j)
        for (long k = 0; k < kSize; ++k) {
          const double d[3] = {i - c, j - c, k - c};
          float p[3];
          for (int a = 0; a < 3; ++a)
            p[a] = static_cast<float>(R[a][0] * d[0] + R[a][1] * d[1] + R[a][2] * d[2] + c);
          const float s = INIT_img3D::interpolate_point(p, input, &grid, false, false);
          resampled(i, j, k) = s > kOutsideTest ? 0.0f : s;
        }
    resample.stop();
  }
  resample.report(results, "resample");
  writeRaw(folder + "/ours_resample.raw", resampled);
  std::fclose(results);
  return 0;
}
