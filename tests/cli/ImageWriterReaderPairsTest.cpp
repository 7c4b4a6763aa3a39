// Every word that writes an Analyze image, feeding every word that reads one:
// each writer's output from a small fixture is handed to each reader of its
// kind, and what the writer put in (the values, and where in space they lie)
// must come out of the reader. The fixture lies away from the world origin,
// so a reader that loses an image's place finds the mesh outside it.
//
// Writers: -mask (16-bit 0/256), -signed_dist (signed 16-bit), -mask2 (8-bit
// 0/1 on a header's grid), -signed_dist2, -keep_biggest_piece_mask (16-bit,
// its label's value on the largest piece), -xfm2field and -air2field (three
// signed 16-bit field components).
// Readers: -vol_surf_interp (sampling), -mask2 and -signed_dist2 (a header's
// grid), -keep_biggest_piece_mask (mask images), -reflect_x (a header's
// box), -xfm2field (a reference image's grid), -apply_field and
// -apply_inverse_field (field images).

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/VolumeCommandFixtures.h"
#include "volume/AnalyzeHeader.h"

namespace imageWriterReaderPairsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// What a writer's image holds inside the mesh it was made from.
enum class Holds { Mask256, Mask1, InsidePositive, ConstantField };

struct Writer {
  const char* word;
  Holds holds;
  Point centre;  // of the mesh the image was made from
  // Writes the inputs and runs the word; its image is w.img (a field's other
  // components wy.img and wz.img).
  std::function<void(const TempDir&)> run;
};

void runOk(const TempDir& dir, const std::vector<std::string>& args) {
  const RunResult r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << args[0] << "\n" << r.out << r.err;
}

// The mesh (circumradius 4) and a probe inside it (circumradius 1), about c.
void writeMeshes(const TempDir& dir, Point c) {
  writeText(dir, "mesh.m", icosahedronText(4.0, c));
  writeText(dir, "probe.m", icosahedronText(1.0, c));
}

const Point kAway(30.0, -20.0, 10.0);  // far from the origin, on both sides of it
const Point kOnAirGrid(12.0, 12.0, 12.0);

// A reference grid fitted to the mesh, as -signed_dist lays it.
void writeReference(const TempDir& dir) { runOk(dir, {"-signed_dist", "mesh.m", "6", "ref.img"}); }

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"-mask", Holds::Mask256, kAway,
       [](const TempDir& dir) {
         runOk(dir, {"-mask", "mesh.m", "6", "w.img"});
       }},
      {"-signed_dist", Holds::InsidePositive, kAway,
       [](const TempDir& dir) {
         runOk(dir, {"-signed_dist", "mesh.m", "6", "w.img"});
       }},
      {"-mask2", Holds::Mask1, kAway,
       [](const TempDir& dir) {
         writeReference(dir);
         runOk(dir, {"-mask2", "mesh.m", "ref.hdr", "w.img"});
       }},
      {"-signed_dist2", Holds::InsidePositive, kAway,
       [](const TempDir& dir) {
         writeReference(dir);
         runOk(dir, {"-signed_dist2", "mesh.m", "ref.hdr", "w.img"});
       }},
      {"-keep_biggest_piece_mask", Holds::Mask256, kAway,
       [](const TempDir& dir) {
         runOk(dir, {"-mask", "mesh.m", "6", "m.img"});
         runOk(dir, {"-keep_biggest_piece_mask", "m.img", "256", "w.img"});
       }},
      {"-xfm2field", Holds::ConstantField, kAway,
       [](const TempDir& dir) {
         writeReference(dir);
         writeText(dir, "t.txt",
                   matrixText({1, 0, 0, 1.5, 0, 1, 0, -0.75, 0, 0, 1, 0.5, 0, 0, 0, 1}));
         runOk(dir, {"-xfm2field", "t.txt", "ref.img", "w.img", "wy.img", "wz.img"});
       }},
      {"-air2field", Holds::ConstantField, kOnAirGrid,
       [](const TempDir& dir) {
         // A translation on a standard image of 24^3 unit voxels from the origin.
         writeText(
             dir, "t.air",
             airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -1, 0.5, 1},
                       {"std.img", {24, 24, 24}, {1, 1, 1}}, {"res.img", {24, 24, 24}, {1, 1, 1}}));
         runOk(dir, {"-air2field", "t.air", "w.img", "wy.img", "wz.img"});
       }},
  };
  return all;
}

bool isMask(Holds h) { return h == Holds::Mask256 || h == Holds::Mask1; }

// The grid a header gives, read as the programs read it.
Tessary::Grid3D headerGrid(const TempDir& dir, const std::string& hdr) {
  const std::string bytes = readText(dir, hdr);
  Tessary::Grid3D g;
  EXPECT_EQ(bytes.size(), 348u) << hdr;
  if (bytes.size() != 348u) return g;
  const Tessary::dsr h =
      Tessary::decodeHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
  Tessary::gridFromHeader(h, g);
  return g;
}

void expectSameGrid(const TempDir& dir, const std::string& hdr, const std::string& want) {
  const Tessary::Grid3D a = headerGrid(dir, hdr), b = headerGrid(dir, want);
  EXPECT_EQ(a.m, b.m);
  EXPECT_EQ(a.n, b.n);
  EXPECT_EQ(a.p, b.p);
  EXPECT_EQ(a.dx, b.dx);
  EXPECT_EQ(a.xMin, b.xMin) << hdr << " " << want;
  EXPECT_EQ(a.yMin, b.yMin) << hdr << " " << want;
  EXPECT_EQ(a.zMin, b.zMin) << hdr << " " << want;
}

// The probe sampled in `image`: every vertex inside it, the values returned.
std::vector<float> sampleProbe(const TempDir& dir, const std::string& mesh,
                               const std::string& image) {
  const RunResult r = gyrant(dir, {"-vol_surf_interp", mesh, image, "probe.raw"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "") << image;
  return readFloats(dir, "probe.raw");
}

void expectHolds(const std::vector<float>& values, Holds holds, const std::string& what) {
  ASSERT_FALSE(values.empty()) << what;
  for (float v : values) {
    switch (holds) {
      case Holds::Mask256: EXPECT_EQ(v, 256.0f) << what; break;
      case Holds::Mask1: EXPECT_EQ(v, 1.0f) << what; break;
      case Holds::InsidePositive: EXPECT_GT(v, 0.0f) << what; break;
      case Holds::ConstantField:
        EXPECT_EQ(v, values[0]) << what;
        EXPECT_NE(v, 0.0f) << what;
        break;
    }
  }
}

// The displacement a field's three images hold (the same at every voxel),
// in lengths: stored values are 1/256 of the smallest voxel size.
Point fieldDisplacement(const TempDir& dir, const std::string& x, const std::string& y,
                        const std::string& z) {
  Point d;
  const std::string names[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    const ShortImage f = readShortImage(dir, names[a]);
    EXPECT_FALSE(f.voxels.empty()) << names[a];
    if (f.voxels.empty()) return d;
    for (std::int16_t v : f.voxels) EXPECT_EQ(v, f.voxels[0]) << names[a];
    const float unit = std::fmin(f.steps[0], std::fmin(f.steps[1], f.steps[2]));
    d[a] = f.voxels[0] * 0.00390625 * unit;
  }
  return d;
}

// Every vertex of `moved` is its vertex of `from` plus d.
void expectMovedBy(const TempDir& dir, const std::string& from, const std::string& moved, Point d,
                   double tol) {
  const auto a = vertexPoints(dir, from), b = vertexPoints(dir, moved);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [id, p] : a) expectNear(b.at(id), p + d, tol);
}

struct Reader {
  const char* word;
  bool (*reads)(Holds);
  std::function<void(const TempDir&, const Writer&)> check;
};

const std::vector<Reader>& readers() {
  static const std::vector<Reader> all = {
      {"-vol_surf_interp", [](Holds) { return true; },
       [](const TempDir& dir, const Writer& w) {
         expectHolds(sampleProbe(dir, "probe.m", "w.img"), w.holds, "probe");
       }},
      {"-mask2", [](Holds) { return true; },
       [](const TempDir& dir, const Writer&) {
         runOk(dir, {"-mask2", "mesh.m", "w.hdr", "r.img"});
         expectSameGrid(dir, "r.hdr", "w.hdr");
         expectHolds(sampleProbe(dir, "probe.m", "r.img"), Holds::Mask1, "mask on its grid");
       }},
      {"-signed_dist2", [](Holds) { return true; },
       [](const TempDir& dir, const Writer& w) {
         runOk(dir, {"-signed_dist2", "mesh.m", "w.hdr", "r.img"});
         expectSameGrid(dir, "r.hdr", "w.hdr");
         expectHolds(sampleProbe(dir, "probe.m", "r.img"), Holds::InsidePositive, "distance");
         // On the grid it was written on, the distance image is made again.
         if (w.holds == Holds::InsidePositive) {
           EXPECT_EQ(readText(dir, "r.img"), readText(dir, "w.img"));
         }
       }},
      {"-keep_biggest_piece_mask", isMask,
       [](const TempDir& dir, const Writer& w) {
         runOk(dir, {"-keep_biggest_piece_mask", "w.img", w.holds == Holds::Mask256 ? "256" : "1",
                     "r.img"});
         expectSameGrid(dir, "r.hdr", "w.hdr");
         // The piece keeps its label's value.
         expectHolds(sampleProbe(dir, "probe.m", "r.img"), w.holds, "largest piece");
       }},
      {"-reflect_x", [](Holds) { return true; },
       [](const TempDir& dir, const Writer&) {
         // Mirrored within the image's box, the probe stays in the image.
         runOk(dir, {"-reflect_x", "probe.m", "mirrored.m", "w.img"});
         const Tessary::Grid3D g = headerGrid(dir, "w.hdr");
         const auto before = vertexPoints(dir, "probe.m"), after = vertexPoints(dir, "mirrored.m");
         for (const auto& [id, p] : before)
           EXPECT_NEAR(after.at(id).x, static_cast<double>(g.xMin) + g.xMax - p.x, 1e-4) << id;
         sampleProbe(dir, "mirrored.m", "w.img");
       }},
      {"-xfm2field", [](Holds) { return true; },
       [](const TempDir& dir, const Writer&) {
         // A translation t gives the constant field t; a scaling S about the
         // world origin a field under which the inverse word takes each vertex
         // to S^-1 of it, only if the field's voxels lie where the image's do.
         writeText(dir, "t.txt",
                   matrixText({1, 0, 0, 0.5, 0, 1, 0, 0.25, 0, 0, 1, -1, 0, 0, 0, 1}));
         runOk(dir, {"-xfm2field", "t.txt", "w.img", "rx.img", "ry.img", "rz.img"});
         expectSameGrid(dir, "rx.hdr", "w.hdr");
         expectNear(fieldDisplacement(dir, "rx.img", "ry.img", "rz.img"), Point(0.5, 0.25, -1),
                    0.01);  // u = t
         writeText(dir, "s.txt",
                   matrixText({1.02, 0, 0, 0, 0, 0.98, 0, 0, 0, 0, 1.01, 0, 0, 0, 0, 1}));
         runOk(dir, {"-xfm2field", "s.txt", "w.img", "sx.img", "sy.img", "sz.img"});
         runOk(dir, {"-apply_inverse_field", "probe.m", "sx.img", "sy.img", "sz.img", "scaled.m"});
         const auto before = vertexPoints(dir, "probe.m"), after = vertexPoints(dir, "scaled.m");
         for (const auto& [id, p] : before)
           expectNear(after.at(id), Point(p.x / 1.02, p.y / 0.98, p.z / 1.01), 0.01);
       }},
      {"-apply_field", [](Holds h) { return h == Holds::ConstantField; },
       [](const TempDir& dir, const Writer&) {
         const Point d = fieldDisplacement(dir, "w.img", "wy.img", "wz.img");
         EXPECT_GT(d.norm(), 0.1);
         runOk(dir, {"-apply_field", "probe.m", "w.img", "wy.img", "wz.img", "moved.m"});
         expectMovedBy(dir, "probe.m", "moved.m", d, 0.02);
       }},
      {"-apply_inverse_field", [](Holds h) { return h == Holds::ConstantField; },
       [](const TempDir& dir, const Writer&) {
         const Point d = fieldDisplacement(dir, "w.img", "wy.img", "wz.img");
         runOk(dir, {"-apply_inverse_field", "probe.m", "w.img", "wy.img", "wz.img", "back.m"});
         expectMovedBy(dir, "probe.m", "back.m", d * -1.0, 1e-4);
       }},
  };
  return all;
}

// One writer per case, so that the writers run side by side.
class ImageWriterReaderPairs : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ImageWriterReaderPairs, EveryReaderOfItsKindFindsWhatTheWriterPutWhereItPutIt) {
  const Writer& w = writers().at(GetParam());
  // The readers take turns on the writer's files, each writing its own.
  TempDir dir;
  writeMeshes(dir, w.centre);
  w.run(dir);
  if (::testing::Test::HasFatalFailure()) return;
  int readersRun = 0;
  for (const Reader& r : readers()) {
    if (!r.reads(w.holds)) continue;
    SCOPED_TRACE(std::string(w.word) + " -> " + r.word);
    r.check(dir, w);
    ++readersRun;
  }
  // At least the sampling, header, mirror and reference readers.
  EXPECT_GE(readersRun, 5);
}

std::string writerName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (const char* c = writers().at(info.param).word; *c != 0; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllImageWriters, ImageWriterReaderPairs,
                         ::testing::Range<std::size_t>(0, writers().size()), writerName);

}  // namespace

}  // namespace imageWriterReaderPairsTest
