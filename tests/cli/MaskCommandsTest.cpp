// End-to-end tests of the mask and signed-distance words. A box mesh whose
// faces lie between the voxels of a 0.5-step header grid gives every voxel a
// known signed distance (measured within its z slice, positive inside), so
// masks and scaled distances can be checked voxel by voxel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/VolumeCommandFixtures.h"
#include "support/SmallMeshes.h"

namespace maskCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The box [1.2, 4.3] x [0.9, 3.8] x [1.1, 4.6].
const Point kLo(1.2, 0.9, 1.1), kHi(4.3, 3.8, 4.6);

void writeBox(const TempDir& dir, const std::string& name) {
  Tessary::Solid mesh;
  support::buildBox(mesh, kHi - kLo, (kLo + kHi) * 0.5);
  mesh.write(pathIn(dir, name).c_str());
}

// The header grid: 12^3 voxels of 0.5 from the origin.
constexpr int kCount = 12;
constexpr float kStep = 0.5f;

void writeInputs(const TempDir& dir) {
  writeBox(dir, "box.m");
  writeImage(dir, "ref.img", {kCount, kCount, kCount}, {kStep, kStep, kStep},
             [](long, long, long) { return 0.0; });
  writeText(dir, "empty.m", "");
  writeText(dir, "bare.m", kBareMesh);
}

bool inSlice(double z) { return z > kLo.z && z < kHi.z; }

// Distance to the box's cross-section within the slice, for a point inside it.
double insideDistance(double x, double y) {
  return std::min({x - kLo.x, kHi.x - x, y - kLo.y, kHi.y - y});
}

bool inside(double x, double y, double z) {
  return inSlice(z) && x > kLo.x && x < kHi.x && y > kLo.y && y < kHi.y;
}

std::vector<std::uint8_t> readBytes(const TempDir& dir, const std::string& name) {
  const std::string bytes = readText(dir, name);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Header counts, voxel sizes and data type of an Analyze pair.
struct HeaderInfo {
  std::array<int, 3> counts;
  std::array<float, 3> steps;
  int datatype;
};

HeaderInfo readHeaderInfo(const TempDir& dir, const std::string& hdr) {
  const std::string h = readText(dir, hdr);
  HeaderInfo info{};
  EXPECT_EQ(h.size(), 348u) << hdr;
  if (h.size() != 348u) return info;
  for (int a = 0; a < 3; ++a) {
    info.counts[a] = at<std::int16_t>(h, 42 + 2 * a);
    info.steps[a] = at<float>(h, 80 + 4 * a);
  }
  info.datatype = at<std::int16_t>(h, 70);
  return info;
}

// Calls f(i, j, k, x, y, z) for every voxel of the header grid.
template <class F>
void forEachVoxel(F f) {
  for (int k = 0; k < kCount; ++k)
    for (int j = 0; j < kCount; ++j)
      for (int i = 0; i < kCount; ++i) f(i, j, k, kStep * i, kStep * j, kStep * k);
}

std::size_t at3(int i, int j, int k) {
  return static_cast<std::size_t>(i + kCount * (j + kCount * k));
}

TEST(MaskCommands, Mask2MarksTheVoxelsInsideTheMesh) {
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(dir, {"-mask2", "box.m", "ref.hdr", "mask.img"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const HeaderInfo info = readHeaderInfo(dir, "mask.hdr");
  EXPECT_EQ(info.counts, (std::array<int, 3>{kCount, kCount, kCount}));
  EXPECT_EQ(info.datatype, 2);  // unsigned char
  const std::vector<std::uint8_t> mask = readBytes(dir, "mask.img");
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(kCount * kCount * kCount));
  int ones = 0;
  forEachVoxel([&](int i, int j, int k, double x, double y, double z) {
    EXPECT_EQ(mask[at3(i, j, k)], inside(x, y, z) ? 1 : 0) << i << " " << j << " " << k;
    ones += mask[at3(i, j, k)];
  });
  EXPECT_EQ(ones, 6 * 6 * 7);
  // The grid comes from the header and is printed before the distances.
  EXPECT_NE(r.out.find("m,n,p = 12 12 12\ndx,dy,dz = 0.500000 0.500000 0.500000\n"),
            std::string::npos)
      << r.out;
}

TEST(MaskCommands, Mask2LevelKeepsTheVoxelsDeeperThanIt) {
  // No voxel lies at depth 0.7: the mask is exactly the voxels deeper than it.
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(dir, {"-mask2", "box.m", "ref.hdr", "deep.img", "0", "0.7"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::uint8_t> mask = readBytes(dir, "deep.img");
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(kCount * kCount * kCount));
  int ones = 0;
  forEachVoxel([&](int i, int j, int k, double x, double y, double z) {
    const bool deep = inside(x, y, z) && insideDistance(x, y) > 0.7;
    EXPECT_EQ(mask[at3(i, j, k)], deep ? 1 : 0) << i << " " << j << " " << k;
    ones += mask[at3(i, j, k)];
  });
  EXPECT_GT(ones, 0);
}

// A level past every voxel's distance makes a mask of one value, which is
// rarely what was meant: said on standard error, the mask written as asked.
// The distances run from the clamp at -2 dz (-1) to the deepest voxel's.
TEST(MaskCommands, ALevelThatLeavesTheMaskEmptyOrFullIsSaid) {
  double deepest = 0;
  forEachVoxel([&](int, int, int, double x, double y, double z) {
    if (inside(x, y, z)) deepest = std::max(deepest, insideDistance(x, y));
  });
  struct Case {
    const char* level;
    const char* said;  // "" for nothing
    int ones;
  };
  const Case cases[] = {
      {"5", "empty", 0},
      {"-5", "full", kCount * kCount * kCount},
      {"0.7", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, {"-mask2", "box.m", "ref.hdr", "m.img", "0", c.level});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::uint8_t> mask = readBytes(dir, "m.img");
    const long ones = std::count(mask.begin(), mask.end(), 1);
    if (*c.said == '\0') {
      EXPECT_EQ(r.err, "");
      EXPECT_GT(ones, 0);
      EXPECT_LT(ones, static_cast<long>(mask.size()));
      continue;
    }
    EXPECT_EQ(ones, c.ones);
    const std::string lead = "gyrant -mask2: level set " + std::string(c.level) +
                             " leaves the mask " + c.said +
                             ": the signed distances lie from -1 to ";
    ASSERT_EQ(r.err.rfind(lead, 0), 0u) << r.err;
    EXPECT_NEAR(std::stod(r.err.substr(lead.size())), deepest, 0.01) << r.err;
  }
}

TEST(MaskCommands, SignedDist2StoresScaledClampedDistances) {
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(dir, {"-signed_dist2", "box.m", "ref.hdr", "sd.img"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const ShortImage sd = readShortImage(dir, "sd.img");
  EXPECT_EQ(sd.counts, (std::array<int, 3>{kCount, kCount, kCount}));
  ASSERT_EQ(sd.voxels.size(), static_cast<std::size_t>(kCount * kCount * kCount));
  forEachVoxel([&](int i, int j, int k, double x, double y, double z) {
    const int v = sd(i, j, k);
    // Value x 256 / 0.5; nothing below -2 dz = -1.
    EXPECT_GE(v, -512);
    if (inside(x, y, z)) {
      EXPECT_NEAR(v, 512 * insideDistance(x, y), 1.0) << i << " " << j << " " << k;
    } else {
      EXPECT_LE(v, 0) << i << " " << j << " " << k;
    }
    // Slices the mesh does not meet hold -10 steps, clamped.
    if (!inSlice(z)) {
      EXPECT_EQ(v, -512) << i << " " << j << " " << k;
    }
  });
}

TEST(MaskCommands, OptionalArgumentsAndTheirLimits) {
  // A tiny sigma smooths with the limit kernel (the image is unchanged); a
  // sigma of 0 does not smooth; a level leaves signed distances alone.
  TempDir dir;
  writeInputs(dir);
  ASSERT_EQ(gyrant(dir, {"-mask2", "box.m", "ref.hdr", "plain.img"}).status, 0);
  const RunResult tiny = gyrant(dir, {"-mask2", "box.m", "ref.hdr", "tiny.img", "0.001"});
  ASSERT_EQ(tiny.status, 0) << tiny.out << tiny.err;
  EXPECT_EQ(readText(dir, "tiny.img"), readText(dir, "plain.img"));
  ASSERT_EQ(gyrant(dir, {"-mask2", "box.m", "ref.hdr", "zero.img", "0"}).status, 0);
  EXPECT_EQ(readText(dir, "zero.img"), readText(dir, "plain.img"));
  // A kernel far wider than the grid spreads the mean (mostly outside) over
  // every voxel: nothing is left inside.
  ASSERT_EQ(gyrant(dir, {"-mask2", "box.m", "ref.hdr", "wide.img", "100"}).status, 0);
  const std::vector<std::uint8_t> wide = readBytes(dir, "wide.img");
  EXPECT_EQ(std::count(wide.begin(), wide.end(), 1), 0);

  ASSERT_EQ(gyrant(dir, {"-signed_dist2", "box.m", "ref.hdr", "sd.img"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-signed_dist2", "box.m", "ref.hdr", "sdl.img", "0", "0.7"}).status, 0);
  EXPECT_EQ(readText(dir, "sdl.img"), readText(dir, "sd.img"));
  EXPECT_EQ(readText(dir, "sdl.hdr"), readText(dir, "sd.hdr"));
}

TEST(MaskCommands, ASmoothedMaskIsTheSmoothedSignedDistanceCutAtTheLevel) {
  // An ellipsoid 8 thick (semi-axes 10, 6, 4) on a grid of unit voxels:
  // the mask of sigma s and level l holds the voxels where the field
  // -signed_dist2 writes, smoothed by a Gaussian of s voxels (cut at four of
  // them, the field going on beyond the grid as its border), exceeds l.
  // Smoothing at sigma 3 keeps the thick middle of the ellipsoid.
  TempDir dir;
  support::SphereData d = support::sphereData(4);
  for (Point& p : d.points) p = Point(13 + 10 * p.x, 9 + 6 * p.y, 7 + 4 * p.z);
  Tessary::Solid mesh;
  support::buildMesh(mesh, d.points, d.tris);
  mesh.write(pathIn(dir, "ell.m").c_str());
  const std::array<long, 3> n = {26, 18, 14};
  writeImage(dir, "ref.img", n, {1, 1, 1}, [](long, long, long) { return 0.0; });
  ASSERT_EQ(gyrant(dir, {"-signed_dist2", "ell.m", "ref.hdr", "sd.img"}).status, 0);
  const ShortImage sd = readShortImage(dir, "sd.img");
  ASSERT_EQ(sd.voxels.size(), static_cast<std::size_t>(n[0] * n[1] * n[2]));
  auto clamp = [](long i, long size) { return std::min(std::max(i, 0L), size - 1); };
  struct Case {
    const char* sigma;
    const char* level;
  };
  for (const Case& c : {Case{"3", "0"}, Case{"1.5", "0.5"}, Case{"2", "-0.5"}}) {
    SCOPED_TRACE(std::string(c.sigma) + " " + c.level);
    ASSERT_EQ(gyrant(dir, {"-mask2", "ell.m", "ref.hdr", "m.img", c.sigma, c.level}).status, 0);
    const std::vector<std::uint8_t> mask = readBytes(dir, "m.img");
    ASSERT_EQ(mask.size(), sd.voxels.size());
    const double s = std::stod(c.sigma), level = std::stod(c.level);
    const long r = static_cast<long>(4 * s + 0.5);
    std::vector<double> g;
    double total = 0;
    for (long t = -r; t <= r; ++t) total += g.emplace_back(std::exp(-0.5 * t * t / (s * s)));
    // The product kernel, one axis at a time.
    std::vector<double> field(sd.voxels.begin(), sd.voxels.end());
    const long stride[3] = {1, n[0], n[0] * n[1]};
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<double> next(field.size(), 0.0);
      for (long k = 0; k < n[2]; ++k)
        for (long j = 0; j < n[1]; ++j)
          for (long i = 0; i < n[0]; ++i) {
            const long at[3] = {i, j, k};
            const long base = i + n[0] * (j + n[1] * k) - at[axis] * stride[axis];
            double sum = 0;
            for (long t = -r; t <= r; ++t)
              sum += g[t + r] * field[base + clamp(at[axis] + t, n[axis]) * stride[axis]];
            next[i + n[0] * (j + n[1] * k)] = sum / total;
          }
      field.swap(next);
    }
    int ones = 0, checked = 0;
    for (std::size_t v = 0; v < field.size(); ++v) {
      const double smoothed = field[v] / 256;
      ones += mask[v];
      // The field is stored to 1/256 of a voxel.
      if (std::fabs(smoothed - level) < 0.01) continue;
      ++checked;
      EXPECT_EQ(mask[v], smoothed > level ? 1 : 0) << v;
    }
    EXPECT_GT(ones, 100);
    EXPECT_GT(checked, n[0] * n[1] * n[2] - 50);
  }
}

TEST(MaskCommands, MaskFitsItsGridToTheMesh) {
  TempDir dir;
  writeInputs(dir);
  const RunResult r = gyrant(dir, {"-mask", "box.m", "2", "fit.img"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Voxel = mean edge / 2 on every axis. The first voxel lies a whole number
  // of voxels from the origin, the first such at least one step below the
  // mesh's minimum, which the header records (1-based voxel of the origin);
  // the last voxel is no lower than the fitted grid's, ceil(extent / voxel)
  // + 1 steps above the mesh's minimum less one step.
  auto mesh = loadMesh(dir, "box.m");
  const float step = static_cast<float>(mesh->average_edge_length() / 2);
  const HeaderInfo info = readHeaderInfo(dir, "fit.hdr");
  EXPECT_EQ(info.datatype, 4);  // 16-bit
  const std::string header = readText(dir, "fit.hdr");
  std::array<int, 3> counts{};
  std::array<double, 3> start{};
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(info.steps[a], step);
    const int first = static_cast<int>(std::floor((kLo[a] - step) / step));
    EXPECT_EQ(at<std::int16_t>(header, 253 + 2 * a), 1 - first) << a;
    start[a] = first * static_cast<double>(step);
    const double fittedLast = kLo[a] - step + (std::ceil((kHi[a] - kLo[a]) / step) + 1) * step;
    counts[a] = static_cast<int>(std::ceil((fittedLast - start[a]) / step - 1e-6)) + 1;
  }
  EXPECT_EQ(info.counts, counts);
  const std::string bytes = readText(dir, "fit.img");
  ASSERT_EQ(bytes.size(), 2u * counts[0] * counts[1] * counts[2]);
  int checked = 0;
  for (int k = 0; k < counts[2]; ++k)
    for (int j = 0; j < counts[1]; ++j)
      for (int i = 0; i < counts[0]; ++i) {
        const double x = start[0] + i * step, y = start[1] + j * step, z = start[2] + k * step;
        const std::uint16_t v = at<std::uint16_t>(
            bytes, 2 * static_cast<std::size_t>(i + counts[0] * (j + counts[1] * k)));
        // Voxels on or next to the surface may go either way.
        const double margin = 0.25 * step;
        const bool clearlyInside = z > kLo.z + margin && z < kHi.z - margin && x > kLo.x + margin &&
                                   x < kHi.x - margin && y > kLo.y + margin && y < kHi.y - margin;
        const bool clearlyOutside = z < kLo.z - margin || z > kHi.z + margin ||
                                    x < kLo.x - margin || x > kHi.x + margin ||
                                    y < kLo.y - margin || y > kHi.y + margin;
        if (clearlyInside) {
          EXPECT_EQ(v, 256) << i << " " << j << " " << k;
        }
        if (clearlyOutside) {
          EXPECT_EQ(v, 0) << i << " " << j << " " << k;
        }
        checked += clearlyInside || clearlyOutside;
      }
  EXPECT_GT(checked, counts[0] * counts[1] * counts[2] / 2);

  // -signed_dist on the same grid: 16-bit signed, the same counts.
  ASSERT_EQ(gyrant(dir, {"-signed_dist", "box.m", "2", "fitsd.img"}).status, 0);
  const ShortImage sd = readShortImage(dir, "fitsd.img");
  EXPECT_EQ(sd.counts, counts);
  EXPECT_EQ(*std::min_element(sd.voxels.begin(), sd.voxels.end()), static_cast<std::int16_t>(-512));
  EXPECT_GT(*std::max_element(sd.voxels.begin(), sd.voxels.end()), 0);
}

TEST(MaskCommands, RefusesWhatItCannotUse) {
  for (const char* word : {"-mask", "-signed_dist", "-mask2", "-signed_dist2"}) {
    SCOPED_TRACE(word);
    const bool header = std::string(word).back() == '2';
    const char* third = header ? "ref.hdr" : "2";
    expectUnreadableMeshRefused(writeInputs, {word, "missing.m", third, "out.img"});
    expectEmptyMeshRefused(writeInputs, {word, "empty.m", third, "out.img"});
    expectRefusedWithLastLine(writeInputs, {word, "bare.m", third, "out.img"},
                              "bare.m holds no faces");
  }
  for (const char* ratio : {"0", "-1"})
    expectRefusedWithLastLine(
        writeInputs, {"-mask", "box.m", ratio, "out.img"},
        std::string("gyrant -mask: argument 2 (edge ratio) '") + ratio + "' must be above 0");
  // A header that cannot be opened ends the run before anything is written.
  expectRefusedWithLastLine(writeInputs, {"-mask2", "box.m", "none.hdr", "out.img"}, "");
}

TEST(MaskCommands, TooFewArgumentsPrintALineForEachForm) {
  TempDir dir;
  const RunResult r = gyrant(dir, {"-signed_dist2", "box.m", "ref.hdr"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -mask [input mesh].m [edge ratio] [output mask].img "
            "(gaussian sigma) (level set)\n"
            "usage: gyrant -signed_dist [input mesh].m [edge ratio] [output mask].img "
            "(gaussian sigma) (level set)\n"
            "usage: gyrant -signed_dist2 [input mesh].m [analyze header].hdr [output "
            "mask].img (gaussian sigma) (level set)\n");
}

// ---- -keep_biggest_piece_mask ----

// 6 x 5 x 4 labels: label 2 in a piece of three voxels and one of five,
// label 7 in a bigger piece, 0 elsewhere.
double pieces(long i, long j, long k) {
  if (k == 1 && j == 1 && i <= 2) return 2;            // three voxels
  if (k == 3 && i == 4 && j >= 0 && j <= 4) return 2;  // five voxels
  if (k == 0) return 7;                                // thirty voxels
  return 0;
}

void writePieces(const TempDir& dir) {
  writeImage(dir, "labels.img", {6, 5, 4}, {1.0f, 1.0f, 2.0f}, pieces);
}

TEST(KeepBiggestPieceMask, KeepsTheLargestPieceOfTheLabel) {
  for (const char* label : {"2", "2.0"}) {
    SCOPED_TRACE(label);
    TempDir dir;
    writePieces(dir);
    const RunResult r = gyrant(dir, {"-keep_biggest_piece_mask", "labels.img", label, "big.img"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const HeaderInfo info = readHeaderInfo(dir, "big.hdr");
    EXPECT_EQ(info.counts, (std::array<int, 3>{6, 5, 4}));
    const std::string bytes = readText(dir, "big.img");
    ASSERT_EQ(bytes.size(), 2u * 6 * 5 * 4);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) {
          const bool kept = k == 3 && i == 4;
          EXPECT_EQ(at<std::uint16_t>(bytes, 2 * static_cast<std::size_t>(i + 6 * (j + 5 * k))),
                    kept ? 2 : 0)
              << i << " " << j << " " << k;
        }
  }
}

TEST(KeepBiggestPieceMask, RefusesAnImageWithoutHeader) {
  expectRefusedWithLastLine(writePieces, {"-keep_biggest_piece_mask", "none.img", "2", "big.img"},
                            "");
}

}  // namespace

}  // namespace maskCommandsTest
