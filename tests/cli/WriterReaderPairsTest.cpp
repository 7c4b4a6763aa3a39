// What one word writes, the next reads as written: for every kind of file the
// programs exchange (Analyze images have their own table), each writer runs on
// a small fixture and each reader of that kind reads what it wrote; the
// values a reader gives back must be those the writer meant, within the
// writer's rounding.
//
// A row of the table is a kind: the name its writers give their file, the
// writers (each with the values its file must carry) and the readers (each
// with the way to see the values it read). A word with a new output or input
// of a kind is one more line in that kind's row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CurveFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "support/SmallMeshes.h"

namespace {

using namespace clitest;
using Tessary::Point;

// What a file carries, as far as its readers can show it: points (vertices
// or curve points, in file order) and per-element values. A side left empty
// is not compared.
struct Data {
  std::vector<Point> points;
  std::vector<float> values;
};

struct Writer {
  std::vector<std::string> args;  // "W" stands for the written file
  std::function<Data(const TempDir&)> meant;
  double tolerance;  // the writer's rounding of a coordinate or value
};

struct Reader {
  std::vector<std::string> args;  // "W" stands for the file read
  std::function<Data(const TempDir&)> seen;
};

struct Kind {
  std::string name;
  std::string written;  // the written file's name, with the kind's extension
  std::vector<Writer> writers;
  std::vector<Reader> readers;
};

// ---- Fixtures ----

const Point kShift(1, 2, 3);

std::vector<Point> cubePoints(Point shift = kShift) {
  std::vector<Point> points;
  for (const Point& p : cubeCorners()) points.push_back(p + shift);
  return points;
}

const std::vector<float> kEight = {1.5f, -2.0f, 3.25f, 0.0f, 7.0f, 8.5f, -1.0f, 2.0f};

std::vector<float> sixteenValues() {
  std::vector<float> v;
  for (int i = 0; i < 16; ++i) v.push_back(0.25f * static_cast<float>(i * i) - 3.0f);
  return v;
}

// Two rings of four points: the 8 vertices of the tube they make.
std::vector<Level> rings() { return {{circle(4, 2.0, 0.0)}, {circle(4, 2.0, 1.0)}}; }

std::vector<Point> doubled(const std::vector<Point>& points) {
  std::vector<Point> out;
  for (const Point& p : points) out.push_back(p * 2.0);
  return out;
}

// The regular sphere of bandwidth 2 as a mesh file; its first 16 vertices in
// id order.
std::vector<Point> writeRegularSphere(const TempDir& dir) {
  Tessary::Solid sphere;
  sphere.generate_regular_sphere(2, 0, 0);
  sphere.write(pathIn(dir, "reg.m").c_str());
  std::vector<Point> points;
  for (int id = 1; id <= 16; ++id) points.push_back(sphere.idVertex(id)->point);
  return points;
}

void writeFixtures(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText(1.0, kShift));
  writeText(dir, "id.txt", matrixText({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  writeText(dir, "c8.ucf", curveText(cubePoints(), kEight));
  writeText(dir, "p8.ucf", curveText(cubePoints()));
  writeText(dir, "d8.ucf", curveText(doubled(cubePoints())));
  writeText(dir, "rings.ucf", ucfText(rings(), kEight));
  writeFloats(dir, "v8.raw", kEight);
  writeFloats(dir, "v16.raw", sixteenValues());
  writeRegularSphere(dir);
  Tessary::Solid skull;
  support::buildSphere(skull, 3, 10.0);
  skull.write(pathIn(dir, "skull.m").c_str());
  writeText(dir, "s.ucf", curveText(segment(5, Point(-6, 0, 6), Point(0, 0, 0))));
  // Inputs in the other mesh formats, as their own writers make them.
  EXPECT_EQ(gyrant(dir, {"-mesh2byu", "cube.m", "cube.byu"}).status, 0);
  EXPECT_EQ(gyrant(dir, {"-mesh2obj", "cube.m", "cube.obj"}).status, 0);
}

// ---- What the outputs show ----

Data meshPoints(const TempDir& dir, const std::string& name) {
  Data d;
  for (const auto& [id, p] : vertexPoints(dir, name)) d.points.push_back(p);
  return d;
}

Data curveData(const TempDir& dir, const std::string& name) {
  const Curves c = readCurves(dir, name);
  return {c.points(), c.values};
}

Data rawValues(const TempDir& dir, const std::string& name) { return {{}, readFloats(dir, name)}; }

// The points and values of every contour of the file reversed back.
Data unreversedCurves(const TempDir& dir, const std::string& name) {
  Curves c = readCurves(dir, name);
  std::vector<float> values;
  std::size_t k = 0;
  for (Level& l : c.levels)
    for (Contour& contour : l) {
      std::reverse(contour.begin(), contour.end());
      const std::size_t n = contour.size();
      if (k + n <= c.values.size())
        values.insert(values.end(), c.values.rend() - static_cast<long>(k + n),
                      c.values.rend() - static_cast<long>(k));
      k += n;
    }
  return {c.points(), values};
}

// The map a matrix file stands for, shown on the cube's corners.
std::vector<Point> moved(const std::vector<Point>& points, Point by) {
  std::vector<Point> out;
  for (const Point& p : points) out.push_back(p + by);
  return out;
}

std::vector<Kind> pairsTable() {
  const auto given = [](Data d) { return [d](const TempDir&) { return d; }; };
  const std::vector<Point> cube = cubePoints();
  const std::vector<Point> ringPoints = allPoints(rings());
  std::vector<float> distances;
  for (const Point& p : cube) distances.push_back(static_cast<float>(p.norm()));
  const Point centre = kShift + Point(0.5, 0.5, 0.5);

  std::vector<Kind> kinds;
  kinds.push_back(
      {"mesh (.m)",
       "w.m",
       {
           {{"-transform", "cube.m", "id.txt", "W"}, given({cube, {}}), 1e-6},
           {{"-byu2mesh", "cube.byu", "W"}, given({cube, {}}), 1e-6},
           {{"-obj2mesh", "cube.obj", "W"}, given({cube, {}}), 1e-6},
           {{"-regular_ucf2mesh", "rings.ucf", "W"}, given({ringPoints, {}}), 1e-6},
           {{"-general_ucf2mesh", "c8.ucf", "cube.m", "W"}, given({cube, {}}), 1e-6},
       },
       {
           {{"-transform", "W", "id.txt", "o.m"},
            [](const TempDir& d) { return meshPoints(d, "o.m"); }},
           {{"-general2ucf", "W", "o.ucf"}, [](const TempDir& d) { return curveData(d, "o.ucf"); }},
       }});
  kinds.push_back(
      {"BYU",
       "w.byu",
       {{{"-mesh2byu", "cube.m", "W"}, given({cube, {}}), 1e-6}},
       {{{"-byu2mesh", "W", "o.m"}, [](const TempDir& d) { return meshPoints(d, "o.m"); }}}});
  kinds.push_back(
      {"polygon object",
       "w.obj",
       {{{"-mesh2obj", "cube.m", "W"}, given({cube, {}}), 1e-6}},
       {{{"-obj2mesh", "W", "o.m"}, [](const TempDir& d) { return meshPoints(d, "o.m"); }}}});
  kinds.push_back(
      {"raw float array",
       "w.raw",
       {
           {{"-ucf2raw", "c8.ucf", "W"}, given({{}, kEight}), 0.0},
           {{"-general_ucf2mesh", "c8.ucf", "cube.m", "o.m", "W"}, given({{}, kEight}), 0.0},
           {{"-regular_ucf2mesh", "rings.ucf", "o.m", "W"}, given({{}, kEight}), 0.0},
           {{"-store_disp_ucf", "p8.ucf", "d8.ucf", "W"}, given({{}, distances}), 1e-6},
       },
       {
           {{"-general2ucf", "cube.m", "o.ucf", "W"},
            [](const TempDir& d) {
              return Data{{}, readCurves(d, "o.ucf").values};
            }},
           {{"-ucf_set_attribute", "p8.ucf", "W", "o.ucf"},
            [](const TempDir& d) {
              return Data{{}, readCurves(d, "o.ucf").values};
            }},
       }});
  kinds.push_back(
      {"curve set (.ucf)",
       "w.ucf",
       {
           {{"-general2ucf", "cube.m", "W", "v8.raw"}, given({cube, kEight}), 1e-6},
           {{"-regular2ucf", "2", "reg.m", "W", "v16.raw"},
            [](const TempDir& d) {
              std::vector<Point> points = meshPoints(d, "reg.m").points;
              points.resize(16);
              return Data{points, sixteenValues()};
            },
            1e-6},
           {{"-ucf_set_attribute", "p8.ucf", "v8.raw", "W"}, given({cube, kEight}), 1e-6},
           {{"-store_disp_ucf", "p8.ucf", "d8.ucf", "o.raw", "W"}, given({cube, distances}), 1e-6},
           {{"-reverse_ucf", "c8.ucf", "W"},
            given({std::vector<Point>(cube.rbegin(), cube.rend()),
                   std::vector<float>(kEight.rbegin(), kEight.rend())}),
            1e-6},
       },
       {
           {{"-ucf2raw", "W", "o.raw"}, [](const TempDir& d) { return rawValues(d, "o.raw"); }},
           {{"-transform_ucf", "W", "id.txt", "o.ucf"},
            [](const TempDir& d) { return curveData(d, "o.ucf"); }},
           {{"-reverse_ucf", "W", "o.ucf"},
            [](const TempDir& d) { return unreversedCurves(d, "o.ucf"); }},
       }});
  kinds.push_back(
      {"matrix text",
       "w.txt",
       {
           {{"-mass_center_translation", "cube.m", "W"}, given({moved(cube, centre), {}}), 3e-6},
           {{"-mass_center_inv_trans", "cube.m", "W"},
            given({moved(cube, centre * -1.0), {}}),
            3e-6},
           // The matrix moves the input curve onto the curve written beside it.
           {{"-skull_curve_match2", "skull.m", "s.ucf", "1", "o.ucf", "W"},
            [cube](const TempDir& d) {
              const std::vector<Point> before = readCurves(d, "s.ucf").points();
              const std::vector<Point> after = readCurves(d, "o.ucf").points();
              return Data{moved(cube, after.at(0) - before.at(0)), {}};
            },
            3e-6},
       },
       {
           {{"-transform", "cube.m", "W", "o.m"},
            [](const TempDir& d) { return meshPoints(d, "o.m"); }},
           {{"-transform_ucf", "p8.ucf", "W", "o.ucf"},
            [](const TempDir& d) { return curveData(d, "o.ucf"); }},
       }});
  return kinds;
}

std::vector<std::string> withFile(std::vector<std::string> args, const std::string& file) {
  for (std::string& a : args)
    if (a == "W") a = file;
  return args;
}

// One kind a test, so that the kinds run side by side.
class WriterReaderPairs : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WriterReaderPairs, EveryReaderOfTheKindReadsWhatEveryWriterOfItWrote) {
  const std::vector<Kind> kinds = pairsTable();
  ASSERT_LT(GetParam(), kinds.size());
  {
    const Kind& kind = kinds[GetParam()];
    for (const Writer& w : kind.writers) {
      const std::vector<std::string> writeArgs = withFile(w.args, kind.written);
      SCOPED_TRACE(kind.name + ": " + join(writeArgs));
      TempDir dir;
      writeFixtures(dir);
      const RunResult written = gyrant(dir, writeArgs);
      EXPECT_EQ(written.status, 0) << written.out << written.err;
      if (written.status != 0) continue;
      const Data meant = w.meant(dir);
      // Each reader leaves the written file as it was for the next.
      for (const Reader& r : kind.readers) {
        const std::vector<std::string> readArgs = withFile(r.args, kind.written);
        SCOPED_TRACE("read by " + join(readArgs));
        const RunResult read = gyrant(dir, readArgs);
        EXPECT_EQ(read.status, 0) << read.out << read.err;
        if (read.status != 0) continue;
        const Data seen = r.seen(dir);
        if (!meant.points.empty() && !seen.points.empty())
          expectSamePoints(seen.points, meant.points, w.tolerance);
        // Values meant reach every reader that can show them.
        if (!meant.values.empty() && !seen.values.empty()) {
          EXPECT_EQ(seen.values.size(), meant.values.size());
          if (seen.values.size() != meant.values.size()) continue;
          for (std::size_t i = 0; i < meant.values.size(); ++i)
            EXPECT_NEAR(seen.values[i], meant.values[i],
                        w.tolerance * (1 + std::fabs(meant.values[i])))
                << "value " << i;
        } else if (!meant.values.empty() && seen.values.empty()) {
          ADD_FAILURE() << "the values written did not reach the reader";
        }
      }
    }
  }
}

// Each kind named by the letters and digits of its name.
INSTANTIATE_TEST_SUITE_P(Kinds, WriterReaderPairs,
                         ::testing::Range<std::size_t>(0, pairsTable().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           const std::vector<Kind> kinds = pairsTable();
                           std::string name;
                           for (char c : kinds.at(info.param).name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
