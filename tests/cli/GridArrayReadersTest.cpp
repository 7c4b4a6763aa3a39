// End-to-end: the arrays the program writes on the regular grid (4 bw^2
// values on the open grid, the two pole values after them on the closed one)
// against every word that reads an array of the open grid's count. A reader
// given the closed grid's array reads its first 4 bw^2 values: whatever it
// writes equals what it writes from those values alone. Any other length is
// still refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace gridArrayReadersTest {

namespace {

using namespace clitest;
using Tessary::Point;

constexpr int kBw = 4;
constexpr int kGrid = 4 * kBw * kBw;

// The open and closed grids of bandwidth 4 as an ellipsoid (so that the
// radii the program writes differ from vertex to vertex, all below 1: an
// array of them is a GOF map too), the curve set of the open grid, Euler
// angles.
void writeGridInputs(const TempDir& dir) {
  const auto ellipsoid = [](int, Point p) { return Point(0.9 * p.x, 0.7 * p.y, 0.5 * p.z); };
  writeSphere(dir, "O.m", kBw, false, ellipsoid);
  writeSphere(dir, "C.m", kBw, true, ellipsoid);
  writeText(dir, "angles.txt", "0.1 0.2 0.3\n");
}

std::vector<std::string> replaced(std::vector<std::string> words, const std::string& array,
                                  const std::string& prefix) {
  for (std::string& w : words) {
    if (w == "X") w = array;
    if (w.rfind("OUT", 0) == 0) w = prefix + w;
    if (w == "LIST") w = prefix + "list.txt";
  }
  return words;
}

TEST(GridArrayReaders, TheClosedGridsArrayIsReadAsItsOpenGridValues) {
  TempDir dir;
  writeGridInputs(dir);
  // The program's own arrays: the closed grid's (with the poles) and the
  // open grid's (without), of the same surface.
  ASSERT_EQ(gyrant(dir, {"-store_att_rad", "C.m", "closed.raw"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-store_att_rad", "O.m", "open.raw"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-gausssmooth_attribute2", "4", "open.raw", "0.05", "smooth.raw"}).status,
            0);
  ASSERT_EQ(gyrant(dir, {"-regular2ucf", "4", "O.m", "grid.ucf"}).status, 0);
  const std::vector<float> closed = readFloats(dir, "closed.raw");
  const std::vector<float> open = readFloats(dir, "open.raw");
  ASSERT_EQ(closed.size(), static_cast<std::size_t>(kGrid + 2));
  ASSERT_EQ(open.size(), static_cast<std::size_t>(kGrid));
  ASSERT_EQ(readFloats(dir, "smooth.raw").size(), static_cast<std::size_t>(kGrid + 2));
  // The same vertices in the same order, both about the centre.
  for (int i = 0; i < kGrid; ++i) ASSERT_NEAR(closed[i], open[i], 1e-6) << i;

  struct Reader {
    std::vector<std::string> args;     // X: the array; OUT*: outputs; LIST: a list naming X
    std::vector<std::string> outputs;  // compared; X in a name is the array's name
  };
  const std::vector<Reader> readers = {
      {{"-regular2ucf", "4", "C.m", "OUT.ucf", "X"}, {"OUT.ucf"}},
      {{"-regular2ucf", "4", "O.m", "OUT.ucf", "X"}, {"OUT.ucf"}},
      {{"-ucf_set_attribute", "grid.ucf", "X", "OUT.ucf", "4"}, {"OUT.ucf"}},
      {{"-ucf_set_attribute", "grid.ucf", "X", "OUT.ucf"}, {"OUT.ucf"}},
      {{"-general2ucf", "O.m", "OUT.ucf", "X"}, {"OUT.ucf"}},
      {{"-set_scalar_attribute", "O.m", "X", "k", "OUT.m"}, {"OUT.m"}},
      {{"-color_attribute", "O.m", "X", "OUT.m"}, {"OUT.m"}},
      {{"-color_attribute2", "O.m", "X", "OUT.m"}, {"OUT.m"}},
      {{"-color_hot", "O.m", "X", "OUT.m", "0.6", "0.8"}, {"OUT.m"}},
      {{"-color_hot2", "O.m", "X", "OUT.m"}, {"OUT.m"}},
      {{"-color_hot_cold", "O.m", "X", "OUT.m"}, {"OUT.m"}},
      {{"-color_hot_cold", "O.m", "open.raw", "OUT.m", "-mask", "X"}, {"OUT.m"}},
      {{"-laplacian_smooth_attribute", "O.m", "X", "OUT.raw"}, {"OUT.raw"}},
      {{"-set_filler_verts", "O.m", "X", "0.7", "OUT.m"}, {"OUT.m"}},
      {{"-sculpt_out_filler", "O.m", "X", "0.7", "OUT.m"}, {"OUT.m"}},
      {{"-sculpt_out_filler2", "O.m", "X", "0.7", "OUT.m"}, {"OUT.m"}},
      {{"-project_to_regular_sphere", "4", "O.m", "O.m", "OUT.m", "-gof_in", "X"}, {"OUT.m"}},
      {{"-gausssmooth_attribute2", "4", "X", "0.1", "OUT.raw"}, {"OUT.raw"}},
      {{"-rotate_attribute", "4", "X", "angles.txt", "OUT.raw"}, {"OUT.raw"}},
      {{"-gausssmooth_attribute_list", "4", "LIST", "0.1", "OUT.txt"}, {"X_Gsmooth0.1.raw"}},
  };
  // Each reader is given a closed grid's array of the program's (the two
  // writers' in turn) and the open grid's values it holds.
  writeFloats(dir, "open_of_closed.raw", std::vector<float>(closed.begin(), closed.end() - 2));
  const std::vector<float> smooth = readFloats(dir, "smooth.raw");
  writeFloats(dir, "open_of_smooth.raw", std::vector<float>(smooth.begin(), smooth.end() - 2));
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"closed.raw", "open_of_closed.raw"}, {"smooth.raw", "open_of_smooth.raw"}};
  for (const Reader& reader : readers) {
    const auto& [withPoles, without] =
        pairs[static_cast<std::size_t>(&reader - readers.data()) % 2];
    SCOPED_TRACE(join(reader.args) + " with " + withPoles);
    for (const auto& [array, prefix] : {std::pair<std::string, std::string>{withPoles, "a_"},
                                        std::pair<std::string, std::string>{without, "b_"}}) {
      writeText(dir, prefix + "list.txt", array + "\n");
      const RunResult r = gyrant(dir, replaced(reader.args, array, prefix));
      ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    for (const std::string& output : reader.outputs) {
      std::string a = output, b = output;
      if (output.rfind("X", 0) == 0) {
        a = withPoles + output.substr(1);
        b = without + output.substr(1);
      } else {
        a = "a_" + output;
        b = "b_" + output;
      }
      ASSERT_TRUE(exists(dir, a)) << a;
      EXPECT_EQ(readText(dir, a), readText(dir, b)) << a << " and " << b;
    }
  }

  // The curve set's attributes are the grid values, the poles left out.
  ASSERT_EQ(gyrant(dir, {"-regular2ucf", "4", "C.m", "att.ucf", "closed.raw"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-ucf2raw", "att.ucf", "att.raw"}).status, 0);
  const std::vector<float> attributes = readFloats(dir, "att.raw");
  ASSERT_EQ(attributes.size(), static_cast<std::size_t>(kGrid));
  for (int i = 0; i < kGrid; ++i) EXPECT_NEAR(attributes[i], closed[i], 1e-5) << i;
}

// Only the two pole values are taken beyond the open grid's count: a file one
// value short of them or one past them, or a float64 copy, is refused naming
// both counts, before any output is written.
TEST(GridArrayReaders, AnyOtherLengthIsStillRefused) {
  const std::vector<std::vector<std::string>> readers = {
      {"-regular2ucf", "4", "C.m", "out.ucf", "X"},
      {"-set_scalar_attribute", "O.m", "X", "k", "out.m"},
      {"-gausssmooth_attribute_list", "4", "X.txt", "0.1", "out.txt"},
  };
  struct Length {
    std::string name;
    std::string message;
  };
  const std::vector<Length> lengths = {
      {"n65", "array file n65.raw holds 65 values, 64 needed"},
      {"n67", "array file n67.raw holds 67 values, 64 needed"},
      {"n132",
       "array file n132.raw holds 132 values, 64 needed: a file of 64-bit floats holds twice the "
       "values needed (raw files hold 32-bit floats)"},
  };
  for (const auto& args : readers) {
    for (const Length& length : lengths) {
      std::vector<std::string> line = args;
      for (std::string& w : line) {
        if (w == "X") w = length.name + ".raw";
        if (w == "X.txt") w = length.name + ".txt";
      }
      expectRefusedWithLastLine(
          [](const TempDir& dir) {
            writeGridInputs(dir);
            for (const int values : {kGrid + 1, kGrid + 3, 2 * (kGrid + 2)}) {
              const std::string name = "n" + std::to_string(values);
              writeFloats(dir, name + ".raw", std::vector<float>(values, 1.0f));
              writeText(dir, name + ".txt", name + ".raw\n");
            }
          },
          line, length.message);
    }
  }
}

// A count typed on the line is no grid's: the files hold exactly that many
// values, as a grid's array with its poles does not.
TEST(GridArrayReaders, ACountTypedOrMeasuredIsHeldExactly) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-combine_raw", "64", "n64.raw", "n66.raw", "out.raw"},
       "array file n66.raw holds 66 values, 64 needed"},
      {{"-combine_raw", "100", "n100.raw", "n102.raw", "out.raw"},
       "array file n102.raw holds 102 values, 100 needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    for (const int values : {64, 66, 100, 102}) {
      std::vector<float> v(static_cast<std::size_t>(values));
      for (int i = 0; i < values; ++i) v[static_cast<std::size_t>(i)] = 0.5f * i;
      writeFloats(dir, "n" + std::to_string(values) + ".raw", v);
    }
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(exists(dir, "out.raw"));
  }
  // With the count it needs, -combine_raw takes them.
  TempDir dir;
  writeFloats(dir, "a.raw", std::vector<float>(100, 1.0f));
  writeFloats(dir, "b.raw", std::vector<float>(100, 3.5f));
  const RunResult r = gyrant(dir, {"-combine_raw", "100", "a.raw", "b.raw", "d.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFloats(dir, "d.raw"), std::vector<float>(100, 2.5f));
}

}  // namespace

}  // namespace gridArrayReadersTest
