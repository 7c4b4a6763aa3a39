// End-to-end tests of the words that take images, given images nibabel wrote
// (tests/data/images, made by make_images.py there): NIfTI pairs and .nii
// files read as their writer meant them, their first voxel at the origin,
// and nothing else taken for an image.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace foreignImageCommandsTest {

namespace {

using namespace clitest;

const std::string kImages = std::string(TEST_DATA_DIR) + "/images/";

void copyImage(const TempDir& dir, const std::string& name) {
  std::ifstream in(kImages + name, std::ios::binary);
  ASSERT_TRUE(in) << name;
  std::ofstream out(pathIn(dir, name), std::ios::binary);
  out << in.rdbuf();
}

// The fixture's voxels as nibabel reads them, x fastest over 5 x 4 x 3.
std::vector<double> nibabelVoxels(const std::string& base) {
  std::ifstream in(kImages + base + ".txt");
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Voxel centres (i, j, k) of the fixtures' grid (sizes 1.5, 2, 0.5), as the
// vertices of a mesh, in id order.
const std::vector<std::array<int, 3>> kCentres = {{0, 0, 0}, {4, 3, 2}, {2, 1, 1},
                                                  {1, 3, 0}, {3, 0, 2}, {4, 2, 1}};

std::string centresMesh() {
  std::vector<Tessary::Point> points;
  for (const auto& c : kCentres) points.push_back({1.5 * c[0], 2.0 * c[1], 0.5 * c[2]});
  return meshText(points, {{1, 1, 2, 3}, {2, 4, 5, 6}});
}

TEST(ForeignImageWords, VolSurfInterpSamplesANiftiImageAtItsVoxelCentres) {
  struct Case {
    std::vector<std::string> files;
    std::string given;
    std::string base;
  } cases[] = {
      {{"ni1_int16_le.hdr", "ni1_int16_le.img"}, "ni1_int16_le.img", "ni1_int16_le"},
      {{"ni1_uint16_be.hdr", "ni1_uint16_be.img"}, "ni1_uint16_be.hdr", "ni1_uint16_be"},
      {{"ni1_int8_le.hdr", "ni1_int8_le.img"}, "ni1_int8_le.img", "ni1_int8_le"},
      {{"ni1_int16_scaled_be.hdr", "ni1_int16_scaled_be.img"},
       "ni1_int16_scaled_be.img",
       "ni1_int16_scaled_be"},
      {{"spm_int16_scaled.hdr", "spm_int16_scaled.img"},
       "spm_int16_scaled.img",
       "spm_int16_scaled"},
      {{"analyze_float32_offset32.hdr", "analyze_float32_offset32.img"},
       "analyze_float32_offset32.img",
       "analyze_float32_offset32"},
      {{"n1_int16.nii"}, "n1_int16.nii", "n1_int16"},
      {{"n1_int16_glmin0.nii"}, "n1_int16_glmin0.nii", "n1_int16_glmin0"},
      {{"spm2_int16_inter100.hdr", "spm2_int16_inter100.img"},
       "spm2_int16_inter100.img",
       "spm2_int16_inter100"},
      {{"ni1_int16_le.hdr", "ni1_int16_le.img"}, "ni1_int16_le.HDR", "ni1_int16_le"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TempDir dir;
    for (const std::string& f : c.files) copyImage(dir, f);
    // The upper-case name is the same image, its partner in either case.
    if (c.given == "ni1_int16_le.HDR") {
      ASSERT_EQ(std::rename(pathIn(dir, "ni1_int16_le.hdr").c_str(), pathIn(dir, c.given).c_str()),
                0);
    }
    writeText(dir, "pts.m", centresMesh());
    const RunResult r = gyrant(dir, {"-vol_surf_interp", "pts.m", c.given, "v.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");  // no vertex outside
    const std::vector<double> voxels = nibabelVoxels(c.base);
    ASSERT_EQ(voxels.size(), 60u);
    const std::vector<float> got = readFloats(dir, "v.raw");
    ASSERT_EQ(got.size(), kCentres.size());
    for (std::size_t v = 0; v < kCentres.size(); ++v) {
      const auto& p = kCentres[v];
      const double want = voxels[static_cast<std::size_t>(p[0] + 5 * p[1] + 20 * p[2])];
      EXPECT_NEAR(got[v], want, 1e-6 * std::max(1.0, std::fabs(want))) << v;
    }
  }
}

// The words that take a reference header lay their outputs on its grid from
// the origin, and record no start in the headers they write.
TEST(ForeignImageWords, OutputsOnANiftiGridStartAtTheOriginAndRecordNoStart) {
  TempDir dir;
  copyImage(dir, "ni1_int16_le.hdr");
  copyImage(dir, "ni1_int16_le.img");
  writeText(dir, "id.txt", matrixText({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // A box inside the grid's [0, 6] x [0, 6] x [0, 1].
  std::vector<Tessary::Point> box;
  for (const Tessary::Point& q : cubeCorners())
    box.push_back({1.0 + 4.0 * q.x, 1.0 + 4.0 * q.y, 0.2 + 0.6 * q.z});
  writeText(dir, "box.m", meshText(box, cubeFaces()));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  } cases[] = {
      {{"-xfm2field", "id.txt", "ni1_int16_le.hdr", "fx.img", "fy.img", "fz.img"},
       {"fx.hdr", "fy.hdr", "fz.hdr"}},
      {{"-mask2", "box.m", "ni1_int16_le.hdr", "mask.img"}, {"mask.hdr"}},
      {{"-signed_dist2", "box.m", "ni1_int16_le.img", "sd.img"}, {"sd.hdr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = gyrant(dir, c.args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& h : c.outputs) {
      const std::string bytes = readText(dir, h);
      ASSERT_EQ(bytes.size(), 348u) << h;
      EXPECT_EQ(at<std::int16_t>(bytes, 42), 5) << h;
      EXPECT_EQ(at<std::int16_t>(bytes, 44), 4) << h;
      EXPECT_EQ(at<std::int16_t>(bytes, 46), 3) << h;
      EXPECT_EQ(bytes.substr(253, 10), std::string(10, '\0')) << h;
    }
  }
  // The mask is 1 inside the box and 0 outside: voxel (2, 1, 1) lies at
  // (3, 2, 0.5), voxel (0, 0, 0) at the origin.
  const std::string mask = readText(dir, "mask.img");
  ASSERT_EQ(mask.size(), 60u);
  EXPECT_EQ(mask[2 + 5 * 1 + 20 * 1], 1);
  EXPECT_EQ(mask[0], 0);
  // The identity moves nothing.
  const std::string fx = readText(dir, "fx.img");
  EXPECT_EQ(fx, std::string(120, '\0'));
}

void writeMeshesAndNotImages(const TempDir& dir) {
  writeText(dir, "shape8.m", cubeText());
  writeText(dir, "pts.m", centresMesh());
  writeText(dir, "box.m", cubeText());
  writeText(dir, "id.txt", matrixText({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 1, 1}});
  // An image without its header.
  writeText(dir, "only.img", std::string(60, '\0'));
}

TEST(ForeignImageWords, AMeshWhereAnImageBelongsIsRefusedNamingIt) {
  const std::vector<std::vector<std::string>> calls = {
      {"-vol_surf_interp", "pts.m", "shape8.m", "v.raw"},
      {"-xfm2field", "id.txt", "shape8.m", "fx.img", "fy.img", "fz.img"},
      {"-apply_field", "pts.m", "shape8.m", "shape8.m", "shape8.m", "o.m"},
      {"-apply_field_ucf", "c.ucf", "shape8.m", "shape8.m", "shape8.m", "o.ucf"},
      {"-project_volume_from_curve", "pts.m", "c.ucf", "shape8.m", "o.raw"},
      {"-mask2", "box.m", "shape8.m", "o.img"},
      {"-signed_dist2", "box.m", "shape8.m", "o.img"},
      {"-keep_biggest_piece_mask", "shape8.m", "1", "o.img"},
      {"-xfm2air", "id.txt", "shape8.m", "shape8.m", "o.air"},
      {"-average_edge_weight", "shape8.m", "pts.m", "pts.m", "o.m"},
      {"-align_ROIs", "shape8.m", "pts.m", "pts.m", "pts.m", "pts.m", "1", "2", "3", "4", "o.txt"},
      {"-reflect_x", "pts.m", "o.m", "shape8.m"},
  };
  for (const auto& call : calls) {
    std::vector<std::string> args = call;
    expectRefusedWithLastLine(
        writeMeshesAndNotImages, args,
        "shape8.m is not an Analyze image (an image is given as its .img or .hdr)");
  }
}

// A statistical map (nibabel's float .nii: 2i + 3j - k inside a mask of
// voxels 1..3 x 1..2 x 0..2, NaN outside it). A vertex inside the grid is
// never called outside: one whose cell has a NaN voxel gets 0 and is counted
// as such; a vertex on a voxel of the mask, or in a cell wholly inside it,
// gets the map's value (trilinear of an affine map: the map itself).
TEST(ForeignImageWords, VolSurfInterpCountsVerticesBesideNanVoxelsApartFromThoseOutside) {
  TempDir dir;
  copyImage(dir, "n1_float32_nan_outside_mask.nii");
  // Voxel (i, j, k) lies at (1.5 i, 2 j, 0.5 k).
  struct Vertex {
    Tessary::Point at;
    float want;
  } vertices[] = {
      {{3.0, 2.0, 0.5}, 6.0f},    // voxel (2, 1, 1)
      {{2.25, 3.0, 0.25}, 7.0f},  // the cell (1..2, 1..2, 0..1), all inside the mask
      {{4.5, 4.0, 0.0}, 12.0f},   // voxel (3, 2, 0), on the mask's edge
      {{0.75, 3.0, 0.25}, 0.0f},  // a cell reaching voxels i = 0, NaN
      {{0.0, 0.0, 0.0}, 0.0f},    // voxel (0, 0, 0), NaN
      {{10.0, 0.0, 0.0}, 0.0f},   // beyond the grid
  };
  std::vector<Tessary::Point> points;
  for (const Vertex& v : vertices) points.push_back(v.at);
  writeText(dir, "stat.m", meshText(points, {{1, 1, 2, 3}, {2, 4, 5, 6}}));
  const RunResult r =
      gyrant(dir, {"-vol_surf_interp", "stat.m", "n1_float32_nan_outside_mask.nii", "v.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err,
            "1 of the 6 vertices of stat.m lie outside the image n1_float32_nan_outside_mask.nii\n"
            "gyrant -vol_surf_interp: 2 of the 6 vertices of stat.m are sampled from voxels of "
            "n1_float32_nan_outside_mask.nii that are not finite (NaN or infinite): they get 0\n");
  const std::vector<float> got = readFloats(dir, "v.raw");
  ASSERT_EQ(got.size(), std::size(vertices));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], vertices[i].want) << i;
}

// A pair whose .img was compressed in place beside its plain header (gzip or
// bzip2 of nibabel's noise, as long as the voxels the header asks for) is
// refused by every word that reads an image's voxels, naming the image file
// and the compression on standard error, before anything is written.
TEST(ForeignImageWords, CompressedImageDataBesideAPlainHeaderAreRefusedByEveryReader) {
  const std::vector<std::vector<std::string>> calls = {
      {"-vol_surf_interp", "pts.m", "@.img", "v.raw"},
      {"-vol_surf_interp", "pts.m", "@.hdr", "v.raw"},
      {"-xfm2field", "id.txt", "@.hdr", "fx.img", "fy.img", "fz.img"},
      {"-apply_field", "pts.m", "@.img", "@.img", "@.img", "o.m"},
      {"-apply_inverse_field_ucf", "c.ucf", "@.img", "@.img", "@.img", "o.ucf"},
      {"-project_volume_from_curve", "pts.m", "c.ucf", "@.img", "o.raw"},
      {"-keep_biggest_piece_mask", "@.img", "1", "o.img"},
      {"-xfm2air", "id.txt", "@.img", "@.img", "o.air"},
      {"-average_edge_weight", "@.img", "pts.m", "pts.m", "o.m"},
      {"-align_ROIs", "@.img", "pts.m", "pts.m", "pts.m", "pts.m", "1", "2", "3", "4", "o.txt"},
  };
  for (const char* how : {"gzip", "bzip2"}) {
    const std::string base = std::string(how == std::string("gzip") ? "gz" : "bz") + "data_float32";
    for (const auto& call : calls) {
      std::vector<std::string> args = call;
      for (std::string& a : args)
        if (a[0] == '@') a = base + a.substr(1);
      SCOPED_TRACE(join(args));
      TempDir dir;
      writeMeshesAndNotImages(dir);
      copyImage(dir, base + ".hdr");
      copyImage(dir, base + ".img");
      const std::vector<std::string> before = entries(dir);
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      const std::string said = "gyrant " + args[0] + ": " + base + ".img is compressed (" + how +
                               "): decompress it first\n";
      ASSERT_GE(r.err.size(), said.size()) << r.out << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said);
      EXPECT_EQ(entries(dir), before);
    }
  }
}

TEST(ForeignImageWords, AMissingHeaderIsNamedAsDerivedFromTheNameGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-mask2", "box.m", "only.img", "o.img"},
       "gyrant -mask2: header file: only.hdr: No such file or directory\n"},
      {{"-vol_surf_interp", "pts.m", "only.img", "v.raw"},
       "gyrant -vol_surf_interp: source header file: only.hdr: No such file or directory\n"},
      {{"-xfm2field", "id.txt", "only.img", "fx.img", "fy.img", "fz.img"},
       "gyrant -xfm2field: source header file: only.hdr: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    writeMeshesAndNotImages(dir);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(entries(dir), before);
  }
}

}  // namespace

namespace {

// An image of more than three dimensions, and a compressed one, are refused
// where an image is read, naming the file and why, before anything is
// written.
TEST(ForeignImageWords, ImagesOfMoreDimensionsAndCompressedImagesAreRefused) {
  struct Case {
    std::vector<std::string> files;
    std::string given;
    std::string said;
  } cases[] = {
      {{"ni1_int16_4d.hdr", "ni1_int16_4d.img"},
       "ni1_int16_4d.img",
       "ni1_int16_4d.hdr: a 4-D image (5 x 4 x 3 x 2), where a 3-D image is read"},
      {{"n1_float32_5d.nii"},
       "n1_float32_5d.nii",
       "n1_float32_5d.nii: a 5-D image (5 x 4 x 3 x 1 x 3), where a 3-D image is read"},
      {{"n1_int16.nii.gz"},
       "n1_int16.nii.gz",
       "n1_int16.nii.gz is compressed (gzip): decompress it first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    TempDir dir;
    for (const std::string& f : c.files) copyImage(dir, f);
    writeText(dir, "pts.m", centresMesh());
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, {"-vol_surf_interp", "pts.m", c.given, "v.raw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(entries(dir), before);
  }
}

}  // namespace

}  // namespace foreignImageCommandsTest
