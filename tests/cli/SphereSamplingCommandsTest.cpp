// End-to-end tests of the commands that sample a surface on the regular
// sphere and carry grid data back to irregular spherical meshes. Expected
// values come from geometry: a surface that is a scaled copy of its
// spherical map is sampled along the grid directions; barycentric mixes of a
// linear function are that function at the mixed point.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace sphereSamplingCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// p is along d (both non-zero) to within tol of the angle.
void expectAlong(const Point& p, const Point& d, double tol = 1e-5) {
  EXPECT_NEAR(((p / p.norm()) ^ (d / d.norm())).norm(), 0.0, tol);
  EXPECT_GT(p * d, 0.0);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const Point kShift(0.5, -0.25, 1.0);

// ---- -regularsampling, -regularsampling_no_attributes, -cylindersampling ----

TEST(RegularSampling, SamplesASphericalSurfaceAlongTheGridDirections) {
  TempDir dir;
  // A closed faceted sphere of radius 2 about kShift (the poles moved out
  // from their ring means onto it): its star map is the same sphere at
  // radius 1, so each sample lies along its grid direction.
  writeSphere(dir, "surface.m", 4, true,
              [](int, Point p) { return p * (2.0 / p.norm()) + kShift; });
  const RunResult r = gyrant(dir, {"-regularsampling", "8", "surface.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("mesh read\nmesh copied\ncenter found\nregular sphere generated\n"
                        "star map done\nfast sampling instantiated\n",
                        0),
            0u);
  EXPECT_FALSE(contains(r.out, "lie in no face"));
  auto out = loadMesh(dir, "out.m");
  ASSERT_EQ(out->numVertices(), 4 * 8 * 8);
  EXPECT_EQ(out->numFaces(), 4 * 8 * 15);
  for (int i = 0; i < 4 * 8 * 8; ++i) {
    const Point q = out->idVertex(i + 1)->point - kShift;
    expectAlong(q, gridPoint(i, 8));
    EXPECT_LE(q.norm(), 2.0 + 1e-5);
    EXPECT_GE(q.norm(), 2.0 * std::cos(M_PI / 4) - 1e-5);
  }
  const std::map<int, std::string> strings = vertexStrings(dir, "out.m");
  EXPECT_TRUE(contains(strings.at(1), "center=("));
  for (const auto& s : strings) EXPECT_FALSE(contains(s.second, "fill()")) << s.first;
}

// The star map of a surface with a hole leaves grid points in no face: they
// were filled in on a sphere of the mean radius (or all at the centre when
// nothing was found) and written with status 0. They are refused, as
// -regularsample refuses them.
TEST(RegularSampling, PointsInNoFaceRefuseTheRun) {
  for (const char* word : {"-regularsampling", "-regularsampling_no_attributes"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    // Open at both poles: the grid rings nearest the poles see no face. The
    // bandwidth-4 ring nearest each pole (11.25 degrees from it) lies within
    // the bandwidth-2 rim (16.3 degrees at its narrowest).
    writeSphere(dir, "surface.m", 2, false, [](int, Point p) { return p * 2.0 + kShift; });
    const RunResult r = gyrant(dir, {word, "4", "surface.m", "out.m"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.err, "surface.m: 16 points lie in no face\n")) << r.out;
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

// The cylinder map of a surface open at both ends covers the colatitudes
// from 0.03 pi / 1.06 to 1.03 pi / 1.06 only: grid rings nearer the poles are
// filled in and marked, as that word has always done.
TEST(RegularSampling, CylinderMapFillsAndMarksThePolarCaps) {
  TempDir dir;
  writeSphere(dir, "surface.m", 2, false, [](int, Point p) { return Point(p.x, p.y, 3 * p.z); });
  const RunResult r = gyrant(dir, {"-cylindersampling", "16", "surface.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The ring nearest each pole, at pi / 64 from it, of 32 points each.
  EXPECT_TRUE(contains(r.out, "64 points lie in no face\n")) << r.out;
  int marked = 0;
  for (const auto& s : vertexStrings(dir, "out.m")) marked += contains(s.second, "fill()") ? 1 : 0;
  EXPECT_EQ(marked, 64);
}

TEST(RegularSampling, CylinderMapRunsAndRefusesAFlatSurface) {
  TempDir dir;
  writeSphere(dir, "surface.m", 4, true, [](int, Point p) { return Point(p.x, p.y, 3 * p.z); });
  const RunResult r = gyrant(dir, {"-cylindersampling", "4", "surface.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(counts(dir, "out.m").vertices, 64);
  EXPECT_TRUE(contains(vertexStrings(dir, "out.m").at(1), "center=("));

  writeSphere(dir, "flat.m", 4, true, [](int, Point p) { return Point(p.x, p.y, 0.0); });
  const RunResult flat = gyrant(dir, {"-cylindersampling", "4", "flat.m", "flat_out.m"});
  EXPECT_EQ(flat.status, 1);
  EXPECT_TRUE(contains(flat.err, "flat.m has no extent in z\n")) << flat.out;
  EXPECT_FALSE(exists(dir, "flat_out.m"));
}

// ---- -regularsample ----

TEST(RegularSample, SamplesTheSurfaceThroughItsMapAndSetsFill) {
  TempDir dir;
  writeSphere(dir, "map.m", 4, true);
  writeSphere(dir, "surface.m", 4, true, [](int, Point p) { return p * 2.0 + kShift; });
  // Every face of the surface marked "fill".
  std::string text = readText(dir, "surface.m"), marked;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Face ", 0) == 0 && line.find('{') == std::string::npos) line += " {fill=( )}";
    marked += line + "\n";
  }
  writeText(dir, "surface.m", marked);

  const RunResult plain = gyrant(dir, {"-regularsample", "8", "map.m", "surface.m", "plain.m"});
  ASSERT_EQ(plain.status, 0) << plain.out;
  const RunResult fill =
      gyrant(dir, {"-regularsample", "8", "map.m", "surface.m", "fill.m", "-set_fill"});
  ASSERT_EQ(fill.status, 0) << fill.out;
  auto out = loadMesh(dir, "plain.m");
  for (int i = 0; i < 4 * 8 * 8; ++i) {
    const Point q = out->idVertex(i + 1)->point - kShift;
    expectAlong(q, gridPoint(i, 8));
    EXPECT_LE(q.norm(), 2.0 + 1e-5);
  }
  for (const auto& s : vertexStrings(dir, "plain.m")) {
    EXPECT_FALSE(contains(s.second, "fill")) << s.first;
    EXPECT_FALSE(contains(s.second, "center=")) << s.first;
  }
  for (const auto& s : vertexStrings(dir, "fill.m"))
    EXPECT_TRUE(contains(s.second, "fill")) << s.first;
}

// ---- -regularsample2 ----

Point linearMap(Point p) { return Point(2 * p.x - p.z, 3 * p.y, p.z + 1); }
Point linearInverse(Point q) {
  const double z = q.z - 1;
  return Point((q.x + z) / 2, q.y / 3, z);
}

TEST(RegularSample2, CarriesASampledSurfaceToEachVertexThroughItsGridFace) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    TempDir dir;
    writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
    // A linear image of the grid: the barycentric mix in a grid face is the
    // image of the central projection onto that face.
    writeSphere(dir, "sampled.m", 4, closed, [](int, Point p) { return linearMap(p); });
    const RunResult r = gyrant(dir, {"-regularsample2", "4", "ico.m", "sampled.m", "out.m"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(contains(r.out, "lie in no face"));
    const std::vector<Point> ico = icosahedronPoints(1.0, Point(0, 0, 0));
    auto out = loadMesh(dir, "out.m");
    ASSERT_EQ(out->numVertices(), 12);
    for (int id = 1; id <= 12; ++id) {
      const Point back = linearInverse(out->idVertex(id)->point);
      expectAlong(back, ico[static_cast<size_t>(id - 1)]);
      EXPECT_LE(back.norm(), 1.0 + 1e-5);
      EXPECT_GE(back.norm(), std::cos(M_PI / 4));
    }
  }
}

// The grid's own points, poles included, take the sampled surface's own
// samples whichever form each file has: a surface closed by
// -close_spherical_shape numbers its pole fans otherwise than the grid
// closed here, and its rims and poles were read from the wrong faces.
TEST(RegularSample2, GivesEveryGridPointItsOwnSampleWithEitherForm) {
  const int bw = 4, n = 4 * bw * bw;
  for (bool gridClosed : {false, true})
    for (bool sampledClosed : {false, true}) {
      SCOPED_TRACE(std::string(gridClosed ? "closed" : "open") + " grid, " +
                   (sampledClosed ? "closed" : "open") + " sampled surface");
      TempDir dir;
      writeSphere(dir, "grid.m", bw, gridClosed);
      // A linear image of the grid: its pole vertices, the means of their
      // rings, are the images of the grid's poles.
      writeSphere(dir, "sampled.m", bw, sampledClosed, [](int, Point p) { return linearMap(p); });
      const RunResult r = gyrant(dir, {"-regularsample2", "4", "grid.m", "sampled.m", "out.m"});
      ASSERT_EQ(r.status, 0) << r.out;
      auto grid = loadMesh(dir, "grid.m");
      auto out = loadMesh(dir, "out.m");
      ASSERT_EQ(out->numVertices(), gridClosed ? n + 2 : n);
      for (AVL::TreeIterator<Tessary::Vertex> it(grid->vertices); !it.end(); ++it) {
        SCOPED_TRACE(it.value()->id);
        expectNear(out->idVertex(it.value()->id)->point, linearMap(it.value()->point), 1e-4);
      }
    }
}

// ---- -fastsampling ----

// The unit closed sphere of bandwidth 4 as the map, the same scaled by 2 as
// the surface, and the map's x coordinates as the attribute.
void writeFastSamplingInputs(const TempDir& dir) {
  writeSphere(dir, "map.m", 4, true);
  writeSphere(dir, "surface.m", 4, true, [](int, Point p) { return p * 2.0; });
  auto map = loadMesh(dir, "map.m");
  std::vector<float> x;
  for (AVL::TreeIterator<Tessary::Vertex> it(map->vertices); !it.end(); ++it)
    x.push_back(static_cast<float>(it.value()->point.x));
  writeFloats(dir, "x.raw", x);
}

TEST(FastSampling, SamplesPositionsAndALinearAttributeAtTheQueryVertices) {
  TempDir dir;
  writeFastSamplingInputs(dir);
  writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
  const RunResult r = gyrant(dir, {"-fastsampling", "map.m", "ico.m", "surface.m", "out.m",
                                   "-tmp_atts", "x.raw", "-tar_atts", "x_out.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "N_atts = 1\nN_atts 1\ninput atributes name: x.raw\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "total found = ")) << r.out;
  const std::vector<float> x = readFloats(dir, "x_out.raw");
  ASSERT_EQ(x.size(), 12u);
  const std::vector<Point> ico = icosahedronPoints(1.0, Point(0, 0, 0));
  auto out = loadMesh(dir, "out.m");
  for (int id = 1; id <= 12; ++id) {
    const Point p = out->idVertex(id)->point;
    // The surface point is twice the crossing with the map, whose x the
    // attribute gives.
    expectAlong(p, ico[static_cast<size_t>(id - 1)]);
    EXPECT_NEAR(x[static_cast<size_t>(id - 1)], p.x / 2, 1e-5);
    EXPECT_EQ(out->idVertex(id)->string, "");
  }

  // -nearest takes one corner's value.
  ASSERT_EQ(gyrant(dir, {"-fastsampling", "map.m", "ico.m", "surface.m", "near.m", "-tmp_atts",
                         "x.raw", "-tar_atts", "near.raw", "-nearest"})
                .status,
            0);
  auto map = loadMesh(dir, "map.m");
  for (float value : readFloats(dir, "near.raw")) {
    bool corner = false;
    for (AVL::TreeIterator<Tessary::Vertex> it(map->vertices); !it.end(); ++it)
      corner = corner || std::fabs(it.value()->point.x - value) < 1e-6;
    EXPECT_TRUE(corner) << value;
  }
}

// The input list names the arrays to sample, the output list the files to
// write them to, line by line; both are read and neither is written.
TEST(FastSampling, ListModeSamplesEachListedInputIntoTheListedOutput) {
  TempDir dir;
  writeFastSamplingInputs(dir);
  writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
  const std::string outList = pathIn(dir, "x_listed.raw") + "\n";
  writeText(dir, "in.txt", pathIn(dir, "x.raw") + "\n");
  writeText(dir, "out.txt", outList);
  const RunResult r = gyrant(dir, {"-fastsampling", "map.m", "ico.m", "surface.m", "out.m",
                                   "-tmp_atts_list", "in.txt", "-tar_atts_list", "out.txt"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "N_atts = 0\nN_atts 1\n")) << r.out;
  EXPECT_EQ(readText(dir, "out.txt"), outList);
  EXPECT_FALSE(exists(dir, "x.raw_sampled.raw"));
  // The same values as the array named on the command line gives.
  ASSERT_EQ(gyrant(dir, {"-fastsampling", "map.m", "ico.m", "surface.m", "o2.m", "-tmp_atts",
                         "x.raw", "-tar_atts", "x_named.raw"})
                .status,
            0);
  EXPECT_EQ(readFloats(dir, "x_listed.raw"), readFloats(dir, "x_named.raw"));
  EXPECT_EQ(readFloats(dir, "x_listed.raw").size(), 12u);

  const RunResult half = gyrant(
      dir, {"-fastsampling", "map.m", "ico.m", "surface.m", "o.m", "-tmp_atts_list", "in.txt"});
  EXPECT_EQ(half.status, 1);
  EXPECT_FALSE(exists(dir, "o.m"));
}

// Each input array needs the output it is sampled into, on the command line
// and in the lists alike: an input or an output without its partner is
// refused before anything is written. (A lone -tmp_atts sampled nothing,
// and a second input for one output was dropped.)
TEST(FastSampling, RefusesAnInputWithoutItsOutput) {
  struct Case {
    std::vector<std::string> options;
    const char* told;
  };
  const std::vector<Case> cases = {
      {{"-tmp_atts", "x.raw", "x.raw", "-tar_atts", "o.raw"},
       "-tar_atts gives 1 output attribute file and -tmp_atts 2 input attribute files: they "
       "pair one to one"},
      {{"-tmp_atts", "x.raw"}, "-tmp_atts needs -tar_atts"},
      {{"-tmp_atts", "x.raw", "-tar_atts", "o.raw", "p.raw"},
       "-tar_atts gives 2 output attribute files and -tmp_atts 1 input attribute file: they "
       "pair one to one"},
      {{"-tmp_atts_list", "in2.txt", "-tar_atts_list", "out.txt"},
       "in2.txt lists 2 arrays and out.txt 1: the two lists pair line by line"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-fastsampling", "map.m", "ico.m", "surface.m", "out.m"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(join(args));
    TempDir dir;
    writeFastSamplingInputs(dir);
    writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
    writeText(dir, "in2.txt", "x.raw\nx.raw\n");
    writeText(dir, "out.txt", "o.raw\n");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrant -fastsampling: " + std::string(c.told) + "\n");
    EXPECT_FALSE(exists(dir, "out.m"));
    EXPECT_FALSE(exists(dir, "o.raw"));
  }
}

// Query points in no face of the map were kept where they were, with values
// 0, and written with status 0.
TEST(FastSampling, QueryPointsInNoFaceRefuseTheRun) {
  TempDir dir;
  writeFastSamplingInputs(dir);
  // Open at both poles: the query rings nearest the poles lie in no face.
  writeSphere(dir, "open.m", 2, false);
  writeSphere(dir, "query.m", 4, false);
  const RunResult r = gyrant(dir, {"-fastsampling", "open.m", "query.m", "open.m", "out.m"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(contains(r.err, "open.m: 16 points lie in no face\n")) << r.out;
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(FastSampling, MissingAttributeFileEndsTheRun) {
  TempDir dir;
  writeFastSamplingInputs(dir);
  writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
  const RunResult r = gyrant(dir, {"-fastsampling", "map.m", "ico.m", "surface.m", "out.m",
                                   "-tmp_atts", "none.raw", "-tar_atts", "o.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "file none.raw does not exist\n")) << r.out;
  EXPECT_FALSE(exists(dir, "out.m"));
}

// ---- -attribute_interp, -rotation_interp ----

TEST(AttributeInterp, ReadsGridValuesBackAtGridPointsAndConstantsEverywhere) {
  TempDir dir;
  std::vector<float> z, constant(64, 2.5f);
  for (int i = 0; i < 64; ++i) z.push_back(static_cast<float>(gridPoint(i, 4).z + i));
  writeFloats(dir, "z.raw", z);
  writeFloats(dir, "c.raw", constant);
  writeSphere(dir, "grid.m", 4, true);
  RunResult r = gyrant(dir, {"-attribute_interp", "4", "z.raw", "grid.m", "z_out.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "count = 64\nmesh read\nalloc\narray read\nwriting.....done\n");
  const std::vector<float> back = readFloats(dir, "z_out.raw");
  ASSERT_EQ(back.size(), 66u);
  // The mesh file keeps six decimals of each grid point.
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(back[static_cast<size_t>(i)], z[static_cast<size_t>(i)], 1e-4);

  ASSERT_EQ(gyrant(dir, {"-attribute_interp", "4", "c.raw", "grid.m", "c_out.raw"}).status, 0);
  for (float v : readFloats(dir, "c_out.raw")) EXPECT_NEAR(v, 2.5f, 1e-6);

  writeFloats(dir, "short.raw", std::vector<float>(63, 1.0f));
  r = gyrant(dir, {"-attribute_interp", "4", "short.raw", "grid.m", "s_out.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "short.raw")) << r.out;
  EXPECT_FALSE(exists(dir, "s_out.raw"));
}

TEST(RotationInterp, AFieldOfTheGridItselfKeepsDirectionsAndAnOversizedFieldIsRefused) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    TempDir dir;
    writeSphere(dir, "field.m", 4, closed);
    writeText(dir, "ico.m", icosahedronText(3.0, Point(0, 0, 0)));
    const RunResult r = gyrant(dir, {"-rotation_interp", "4", "field.m", "ico.m", "out.m"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string("count = ") + (closed ? "66" : "64") + "\nmesh read\nalloc\n");
    const std::vector<Point> ico = icosahedronPoints(1.0, Point(0, 0, 0));
    auto out = loadMesh(dir, "out.m");
    for (int id = 1; id <= 12; ++id) {
      EXPECT_NEAR(out->idVertex(id)->point.norm(), 1.0, 1e-6);
      // Bilinear mixes of grid points stay close to the direction.
      expectAlong(out->idVertex(id)->point, ico[static_cast<size_t>(id - 1)], 0.05);
    }
  }
  TempDir dir;
  writeSphere(dir, "field.m", 4, true);
  writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
  const RunResult r = gyrant(dir, {"-rotation_interp", "2", "field.m", "ico.m", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      contains(r.err, "field.m holds 66 vertices, more than the 18 entries of bandwidth 2\n"))
      << r.out;
  EXPECT_FALSE(exists(dir, "out.m"));
}

}  // namespace

}  // namespace sphereSamplingCommandsTest
