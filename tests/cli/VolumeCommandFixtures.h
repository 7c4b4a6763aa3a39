#ifndef GYRANT_TESTS_CLI_VOLUMECOMMANDFIXTURES_H
#define GYRANT_TESTS_CLI_VOLUMECOMMANDFIXTURES_H

// Inputs and outputs of the volume commands in their file layouts: Analyze
// images written through the volume library, AIR records assembled byte by
// byte, and the signed 16-bit field images read back byte by byte, so that
// the tests check the layouts rather than restate the code that writes them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "core/DenseArrays.h"
#include "volume/FileIO_3D.h"
#include "volume/Grid3D.h"

namespace clitest {

// The value of type T at `offset` of a byte string (machine byte order).
template <typename T>
T at(const std::string& bytes, std::size_t offset) {
  T value{};
  EXPECT_LE(offset + sizeof(T), bytes.size());
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

template <typename T>
void put(std::string& bytes, std::size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof(T));
}

// An Analyze pair `name` (.img) and its .hdr of 64-bit voxels f(i, j, k) on a
// grid of the given counts and voxel sizes.
inline void writeImage(const TempDir& dir, const std::string& name, std::array<long, 3> counts,
                       std::array<float, 3> steps,
                       const std::function<double(long, long, long)>& f) {
  Tessary::floatArray3D volume(counts[0], counts[1], counts[2]);
  for (long i = 0; i < counts[0]; ++i)
    for (long j = 0; j < counts[1]; ++j)
      for (long k = 0; k < counts[2]; ++k) volume(i, j, k) = static_cast<float>(f(i, j, k));
  Tessary::Grid3D grid;
  grid.m = counts[0];
  grid.n = counts[1];
  grid.p = counts[2];
  grid.dx = steps[0];
  grid.dy = steps[1];
  grid.dz = steps[2];
  const std::string path = pathIn(dir, name);
  Tessary::FileIO_3D::write_bin_double(volume, path, path.substr(0, path.size() - 3) + "hdr",
                                       &grid);
}

// One image's side of an AIR record.
struct AirImage {
  std::string name;
  std::array<std::uint32_t, 3> counts;
  std::array<double, 3> sizes;
};

constexpr std::size_t kAirStandard = 128, kAirReslice = 296;

inline void putAirImage(std::string& record, std::size_t block, const AirImage& image) {
  std::memcpy(&record[block], image.name.data(), image.name.size());
  put<std::uint32_t>(record, block + 128, 16);
  for (int a = 0; a < 3; ++a) {
    put(record, block + 132 + 4 * a, image.counts[a]);
    put(record, block + 144 + 8 * a, image.sizes[a]);
  }
}

// A 720-byte AIR record: the matrix e row after row, the two images, hashes 0
// and volume numbers 1; every other byte 0.
inline std::string airRecord(const std::array<double, 16>& e, const AirImage& standard,
                             const AirImage& reslice) {
  std::string record(720, '\0');
  for (int i = 0; i < 16; ++i) put(record, 8 * i, e[i]);
  putAirImage(record, kAirStandard, standard);
  putAirImage(record, kAirReslice, reslice);
  put<std::uint16_t>(record, 600, 1);
  put<std::uint16_t>(record, 602, 1);
  return record;
}

inline std::array<double, 16> airMatrix(const std::string& record) {
  std::array<double, 16> e{};
  for (int i = 0; i < 16; ++i) e[i] = at<double>(record, 8 * i);
  return e;
}

// A name field of a record, up to its first zero.
inline std::string airName(const std::string& record, std::size_t block) {
  return std::string(record.c_str() + block, strnlen(record.c_str() + block, 128));
}

// A signed 16-bit Analyze image as the field commands write it.
struct ShortImage {
  std::array<int, 3> counts{};
  std::array<float, 3> steps{};
  int datatype = 0;
  std::vector<std::int16_t> voxels;  // x fastest, then y, then z

  std::int16_t operator()(int i, int j, int k) const {
    return voxels[static_cast<std::size_t>(i + counts[0] * (j + counts[1] * k))];
  }
};

// The pair of `name` (an .img name).
inline ShortImage readShortImage(const TempDir& dir, const std::string& name) {
  ShortImage image;
  const std::string header = readText(dir, name.substr(0, name.size() - 3) + "hdr");
  EXPECT_EQ(header.size(), 348u) << name;
  if (header.size() != 348u) return image;
  for (int a = 0; a < 3; ++a) {
    image.counts[a] = at<std::int16_t>(header, 42 + 2 * a);
    image.steps[a] = at<float>(header, 80 + 4 * a);
  }
  image.datatype = at<std::int16_t>(header, 70);
  const std::string bytes = readText(dir, name);
  image.voxels.resize(bytes.size() / 2);
  std::memcpy(image.voxels.data(), bytes.data(), image.voxels.size() * 2);
  return image;
}

// The 4x4 matrix text file the commands read: rows of four numbers.
inline std::string matrixText(const std::array<double, 16>& m) {
  std::string text;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) text += number(m[4 * r + c]) + (c < 3 ? " " : "\n");
  }
  return text;
}

}  // namespace clitest

#endif
